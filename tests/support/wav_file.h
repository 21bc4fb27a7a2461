// WAV files written byte by byte, with no audio library, for tests that need
// an exact number of samples whatever reads the file: 16-bit PCM or 32-bit
// float, behind a canonical 44-byte header.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane::testing {

inline void PutWord(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The header of `samples` samples per channel; the data follows it.
inline std::string WavHeader(int rate, int channels, bool pcm16, std::int64_t samples) {
  const std::uint32_t width = pcm16 ? 2 : 4;
  const auto data = static_cast<std::uint32_t>(samples * channels * width);
  std::string bytes = "RIFF";
  PutWord(bytes, 36 + data, 4);
  bytes += "WAVEfmt ";
  PutWord(bytes, 16, 4);
  PutWord(bytes, pcm16 ? 1 : 3, 2);  // PCM, or IEEE float
  PutWord(bytes, static_cast<std::uint32_t>(channels), 2);
  PutWord(bytes, static_cast<std::uint32_t>(rate), 4);
  PutWord(bytes, static_cast<std::uint32_t>(rate) * channels * width, 4);
  PutWord(bytes, static_cast<std::uint32_t>(channels) * width, 2);
  PutWord(bytes, width * 8, 2);
  bytes += "data";
  PutWord(bytes, data, 4);
  return bytes;
}

inline void PutSample16(std::string& bytes, std::int16_t sample) {
  PutWord(bytes, static_cast<std::uint16_t>(sample), 2);
}

// Interleaved samples of full scale -1..1, as 16-bit PCM (rounded to
// nearest, clamped) or as the floats themselves.
inline std::string WavBytes(int rate, int channels, bool pcm16, const std::vector<float>& samples) {
  std::string bytes = WavHeader(rate, channels, pcm16, static_cast<std::int64_t>(samples.size()) / channels);
  for (const float sample : samples) {
    if (pcm16) {
      PutSample16(bytes, static_cast<std::int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f)));
    } else {
      std::uint32_t word = 0;
      std::memcpy(&word, &sample, 4);
      PutWord(bytes, word, 4);
    }
  }
  return bytes;
}

// Interleaved 16-bit samples as they are.
inline std::string WavBytes16(int rate, int channels, const std::vector<std::int16_t>& samples) {
  std::string bytes = WavHeader(rate, channels, true, static_cast<std::int64_t>(samples.size()) / channels);
  for (const std::int16_t sample : samples) PutSample16(bytes, sample);
  return bytes;
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

// One sample of each channel at time t seconds, full scale -1..1.
using WavSignal = std::function<void(double t, float* left, float* right)>;

// `samples` samples per channel at rate as 16-bit PCM, each rounded half
// away from zero; a mono file takes the left channel.
inline void WriteWav(const std::string& path, int rate, int channels, std::int64_t samples, const WavSignal& signal) {
  std::string bytes = WavHeader(rate, channels, true, samples);
  for (std::int64_t n = 0; n < samples; ++n) {
    float left = 0, right = 0;
    signal(static_cast<double>(n) / rate, &left, &right);
    for (int c = 0; c < channels; ++c) {
      const float value = std::clamp(c == 0 ? left : right, -1.0f, 1.0f);
      PutSample16(bytes, static_cast<std::int16_t>(std::lround(value * 32767.0f)));
    }
  }
  WriteBytes(path, bytes);
}

}  // namespace kelvane::testing
