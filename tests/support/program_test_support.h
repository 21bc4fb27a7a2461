// What the program's tests share: a scratch folder, audio files made on the
// spot (by the ffmpeg program where they are not plain WAV), PNG pictures
// read back, and running a program (support/child_program.h).
#pragma once

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/column_walk.h"
#include "support/child_program.h"
#include "support/wav_file.h"

namespace kelvane::testing {

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }
  // Names of the entries in the folder, hidden ones included.
  std::vector<std::string> Entries() const { return EntriesOf(path_); }
  static std::vector<std::string> EntriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

// One sample of each channel at time t seconds, full scale -1..1.
using Signal = std::function<void(double t, float* left, float* right)>;

inline Signal Tones(double leftHz, double rightHz, double amplitude = 0.8) {
  return [=](double t, float* left, float* right) {
    *left = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * leftHz * t));
    *right = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * rightHz * t));
  };
}

// How a test file is encoded: options for the ffmpeg program, which makes
// it from a 32-bit float WAV; none for that WAV itself, written here.
struct AudioFormat {
  std::vector<std::string> ffmpeg;
  bool pcm16 = false;  // a 16-bit WAV, written here too
};
inline const AudioFormat kWav16{{}, true};
inline const AudioFormat kWavFloat{};
inline const AudioFormat kAiff16{{"-c:a", "pcm_s16be", "-f", "aiff"}};
inline const AudioFormat kAiff24{{"-c:a", "pcm_s24be", "-f", "aiff"}};
inline const AudioFormat kFlac16{{"-c:a", "flac", "-sample_fmt", "s16", "-f", "flac"}};
inline const AudioFormat kVorbis{{"-c:a", "libvorbis", "-f", "ogg"}};
inline const AudioFormat kOpus{{"-c:a", "libopus", "-f", "ogg"}};
inline const AudioFormat kMp3{{"-c:a", "libmp3lame", "-f", "mp3"}};

// Writes `count` samples of signal at rate in format; a mono file takes the
// left channel, channels past the second hold 0.5.
inline void WriteAudio(const std::string& path, const AudioFormat& format, int rate, int channels,
                       std::int64_t count, const Signal& signal) {
  std::vector<float> samples;
  samples.reserve(static_cast<std::size_t>(count * channels));
  for (std::int64_t n = 0; n < count; ++n) {
    float left = 0, right = 0;
    signal(static_cast<double>(n) / rate, &left, &right);
    for (int c = 0; c < channels; ++c) samples.push_back(c == 0 ? left : c == 1 ? right : 0.5f);
  }
  const std::string wav = WavBytes(rate, channels, format.pcm16, samples);
  const std::string source = format.ffmpeg.empty() ? path : path + ".source.wav";
  WriteBytes(source, wav);
  if (format.ffmpeg.empty()) return;
  std::vector<std::string> arguments = {"-nostdin", "-v", "error", "-y", "-i", source};
  arguments.insert(arguments.end(), format.ffmpeg.begin(), format.ffmpeg.end());
  arguments.push_back("file:" + path);
  const RunResult made = Run(Tool("ffmpeg"), arguments);
  fs::remove(source);
  if (made.status != 0) throw std::runtime_error("ffmpeg could not make " + path + ": " + made.err);
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows packed
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// 0x00RRGGBB words; with alpha, 0xAARRGGBB. *channels, when given, gets
// the file's own count (3 for RGB, 4 for RGBA).
inline Picture ReadPng(const std::string& path, bool alpha = false, int* channels = nullptr) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
  if (channels != nullptr) *channels = PNG_IMAGE_SAMPLE_CHANNELS(image.format);
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) throw std::runtime_error("bad PNG " + path);
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  const std::size_t step = alpha ? 4 : 3;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const png_byte* p = bytes.data() + step * i;
    picture.pixels[i] = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2] |
                        (alpha ? std::uint32_t{p[3]} << 24 : 0u);
  }
  return picture;
}

// The column of each frame's display whose resonator is tuned nearest to
// hz: the resonator of coefficient k rings at arccos(1 - k/2) / 2 pi cycles
// per sample, and column x uses entry x * 1000 / width of the table.
inline std::int64_t ColumnNearest(double hz, int width) {
  std::int64_t best = -1;
  double bestDistance = 1e300;
  for (std::int64_t x = FirstColumn(width); x < width; x = NextColumn(x, width)) {
    const double k = std::pow(1.02, static_cast<double>(ColumnBand(x, width) / 2 - 470));
    const double columnHz = std::acos(1.0 - k / 2.0) / (2.0 * std::numbers::pi) * 44100.0;
    const double distance = std::abs(std::log(columnHz / hz));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = x;
    }
  }
  return best;
}

// The column whose bar reaches furthest up (or down) in the picture, where
// a pixel counts when one of its channels is at least `lit`: above the faint
// haze that a lossy codec leaves around lines.
inline std::int64_t TallestColumn(const Picture& picture, bool up, int lit = 1) {
  std::int64_t best = -1;
  int bestReach = -1;
  for (std::int64_t x = FirstColumn(picture.width); x < picture.width; x = NextColumn(x, picture.width)) {
    int reach = 0;
    for (int y = 0; y < picture.height; ++y) {
      const std::uint32_t pixel = picture.at(static_cast<int>(x), y);
      if (std::max({pixel >> 16 & 0xFF, pixel >> 8 & 0xFF, pixel & 0xFF}) < static_cast<std::uint32_t>(lit)) continue;
      const int fromCentre = up ? picture.height / 2 - y : y - picture.height / 2;
      reach = std::max(reach, fromCentre);
    }
    if (reach > bestReach) {
      bestReach = reach;
      best = x;
    }
  }
  return best;
}

}  // namespace kelvane::testing
