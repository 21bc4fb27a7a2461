// web_fixtures: what the page tests hold the browser to, drawn by the native
// module loaded as a player loads it.
//
//   web_fixtures MODULE FOLDER
//
// Writes into FOLDER:
//   cases.json     the records a page draws: [{name, width, height, samples,
//                  kind, pixels}], kind "int8" (the module's own samples) or
//                  "float" (full-scale floats that kelvane converts first)
//   *.samples      1024 int8 or 1024 little-endian float32 values, the first
//                  channel's 512 then the second's
//   *.rgba         the native picture as an ImageData's bytes: R, G, B, 255
//   tone.wav, tone.json, tone.rgba
//                  four seconds of a 440 Hz tone in the first channel and a
//                  2,500 Hz tone in the second (16-bit, 44,100 Hz), and the
//                  native picture of one frame of them at 960x540
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/frame_samples.h"
#include "loader/module_library.h"
#include "suite_cases.h"

namespace {

using kelvane::HostFrame;
using kelvane::ModuleInfo;

constexpr double kPi = 3.14159265358979323846;

bool WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The module's 0x00RRGGBB words as R, G, B, A bytes, from the colour's parts.
std::vector<std::uint8_t> Render(const ModuleInfo& module, int width, int height, const HostFrame& frame) {
  std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
  module.render(words.data(), width, height, width, &frame);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (std::uint32_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w >> 16));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    bytes.push_back(static_cast<std::uint8_t>(w));
    bytes.push_back(255);
  }
  return bytes;
}

// Full-scale samples with every edge of the conversion: halves that round
// away from zero, the ends of the range and beyond, NaN, infinities, the
// smallest values, and a loud chord between them.
std::vector<float> EdgeSamples(int variant) {
  const float edges[] = {0.0f, -0.0f, 0.5f / 128, -0.5f / 128, 1.5f / 128, -1.5f / 128, 127.5f / 128,
                         -128.5f / 128, 1.0f, -1.0f, 1.25f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::denorm_min(), 0.99609375f, -0.99609375f};
  std::vector<float> samples(1024);
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(variant);
  for (int i = 0; i < 1024; ++i) {
    state = state * 1664525u + 1013904223u;
    const int n = i % 512;
    const double chord = 0.6 * std::sin(2 * kPi * (110.0 + 55 * variant) * n / 44100) +
                         0.5 * std::sin(2 * kPi * 1318.5 * n / 44100);
    samples[i] = (state >> 28) < 3 ? edges[(state >> 8) % std::size(edges)]
                                   : static_cast<float>(i < 512 ? chord : -0.8 * chord);
  }
  return samples;
}

// The channels, one after the other, converted as every host converts them.
HostFrame Converted(const std::vector<float>& samples) {
  std::vector<float> stereo(1024);
  for (int i = 0; i < 512; ++i) {
    stereo[2 * i] = samples[i];
    stereo[2 * i + 1] = samples[512 + i];
  }
  HostFrame frame{};
  kelvane::host::FillHostFrame(stereo.data(), 1.0f, &frame);
  return frame;
}

struct Case {
  std::string name;
  int width, height;
  std::string kind;
};

int Run(const std::string& modulePath, const std::string& folder) {
  kelvane::ModuleLibrary library(modulePath);
  if (!library.ok()) {
    std::fprintf(stderr, "web_fixtures: %s\n", library.error().c_str());
    return 1;
  }
  const ModuleInfo& module = library.info();
  module.init();
  bool ok = true;
  std::vector<Case> cases;

  const struct {
    int width, height;
  } sizes[] = {{320, 240}, {19, 5}, {641, 479}, {1920, 1080}};
  for (const auto& signal : kelvane::frame_suite::SuiteSignals()) {
    for (const auto& size : sizes) {
      if (size.width == 1920 && signal.name != "noise-loud" && signal.name != "chirp") continue;
      const std::string name = signal.name + "-" + std::to_string(size.width) + "x" + std::to_string(size.height);
      ok = ok && WriteFile(folder + "/" + name + ".samples", signal.hostFrame.samples, 1024);
      const auto pixels = Render(module, size.width, size.height, signal.hostFrame);
      ok = ok && WriteFile(folder + "/" + name + ".rgba", pixels.data(), pixels.size());
      cases.push_back({name, size.width, size.height, "int8"});
    }
  }
  for (int variant = 0; variant < 3; ++variant) {
    const std::string name = "floats-" + std::to_string(variant) + "-400x300";
    const std::vector<float> samples = EdgeSamples(variant);
    ok = ok && WriteFile(folder + "/" + name + ".samples", samples.data(), samples.size() * sizeof(float));
    const auto pixels = Render(module, 400, 300, Converted(samples));
    ok = ok && WriteFile(folder + "/" + name + ".rgba", pixels.data(), pixels.size());
    cases.push_back({name, 400, 300, "float"});
  }

  std::string json = "[\n";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    json += "  {\"name\": \"" + c.name + "\", \"width\": " + std::to_string(c.width) + ", \"height\": " +
            std::to_string(c.height) + ", \"kind\": \"" + c.kind + "\", \"samples\": \"" + c.name +
            ".samples\", \"pixels\": \"" + c.name + ".rgba\"}" + (i + 1 < cases.size() ? ",\n" : "\n");
  }
  json += "]\n";
  ok = ok && WriteFile(folder + "/cases.json", json.data(), json.size());

  // The tone: a file for the page to play, and one frame of it drawn here;
  // long enough that on a loaded machine it still plays when the page's
  // controls have faded, seconds after it began.
  constexpr int kRate = 44100, kSeconds = 20, kWidth = 960, kHeight = 540;
  constexpr double kFirst = 440.0, kSecond = 2500.0, kAmplitude = 0.15;
  const auto tone = [&](double frequency, int n) { return kAmplitude * std::sin(2 * kPi * frequency * n / kRate); };
  std::vector<std::uint8_t> wav(44 + static_cast<std::size_t>(kRate) * kSeconds * 4);
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int b = 0; b < bytes; ++b) wav[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
  };
  std::memcpy(&wav[0], "RIFF", 4);
  put(4, static_cast<std::uint32_t>(wav.size() - 8), 4);
  std::memcpy(&wav[8], "WAVEfmt ", 8);
  put(16, 16, 4);
  put(20, 1, 2);  // PCM
  put(22, 2, 2);
  put(24, kRate, 4);
  put(28, kRate * 4, 4);
  put(32, 4, 2);
  put(34, 16, 2);
  std::memcpy(&wav[36], "data", 4);
  put(40, static_cast<std::uint32_t>(wav.size() - 44), 4);
  for (int n = 0; n < kRate * kSeconds; ++n) {
    put(44 + 4 * static_cast<std::size_t>(n), static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767 * tone(kFirst, n)))), 2);
    put(46 + 4 * static_cast<std::size_t>(n), static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767 * tone(kSecond, n)))), 2);
  }
  ok = ok && WriteFile(folder + "/tone.wav", wav.data(), wav.size());
  std::vector<float> toneSamples(1024);
  for (int n = 0; n < 512; ++n) {
    toneSamples[n] = static_cast<float>(tone(kFirst, kRate + n));
    toneSamples[512 + n] = static_cast<float>(tone(kSecond, kRate + n));
  }
  const auto tonePixels = Render(module, kWidth, kHeight, Converted(toneSamples));
  ok = ok && WriteFile(folder + "/tone.rgba", tonePixels.data(), tonePixels.size());
  const std::string toneJson = "{\"width\": " + std::to_string(kWidth) + ", \"height\": " + std::to_string(kHeight) +
                               ", \"seconds\": " + std::to_string(kSeconds) + "}\n";
  ok = ok && WriteFile(folder + "/tone.json", toneJson.data(), toneJson.size());

  if (!ok) {
    std::fprintf(stderr, "web_fixtures: cannot write into %s\n", folder.c_str());
    return 1;
  }
  std::printf("web_fixtures: %zu records and a tone into %s\n", cases.size(), folder.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: web_fixtures MODULE FOLDER\n", stderr);
    return 2;
  }
  return Run(argv[1], argv[2]);
}
