// A 16-bit PCM WAV file written byte by byte, with no audio library, for
// tests that need an exact number of samples whatever reads the file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvane::testing {

// One sample of each channel at time t seconds, full scale -1..1.
using WavSignal = std::function<void(double t, float* left, float* right)>;

// `samples` samples per channel at rate; a mono file takes the left channel.
inline void WriteWav(const std::string& path, int rate, int channels, std::int64_t samples, const WavSignal& signal) {
  std::vector<char> bytes;
  const auto put = [&bytes](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const auto tag = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
  const auto data = static_cast<std::uint32_t>(samples * channels * 2);
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(static_cast<std::uint32_t>(channels), 2);
  put(static_cast<std::uint32_t>(rate), 4);
  put(static_cast<std::uint32_t>(rate * channels * 2), 4);
  put(static_cast<std::uint32_t>(channels * 2), 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  for (std::int64_t n = 0; n < samples; ++n) {
    float left = 0, right = 0;
    signal(static_cast<double>(n) / rate, &left, &right);
    for (int c = 0; c < channels; ++c) {
      const float value = std::clamp(c == 0 ? left : right, -1.0f, 1.0f);
      put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0f))), 2);
    }
  }
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace kelvane::testing
