// Stereo audio at the module's rate, as the program feeds it: a source knows
// its length and opens streams that read it in order from any position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/sample_clock.h"

namespace kelvane::program {

// Every source is served at the module's one rate, so music looks the same
// whatever the rate of its file.
using host::kSampleRate;

class SampleStream {
 public:
  virtual ~SampleStream() = default;
  // Reads the next count samples as interleaved stereo (left, right); fewer
  // only when the end of the source is reached, 0 after it. Positions before
  // the start read as silence. Throws Error when the audio cannot be decoded.
  virtual std::size_t Read(float* stereo, std::size_t count) = 0;
};

// The length of audio read once, until its end has been read.
inline constexpr std::int64_t kUnknownLength = -1;

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Samples at kSampleRate, or kUnknownLength.
  virtual std::int64_t length() const = 0;
  // A stream whose first sample is sample `first` (negative: silence first).
  // Each stream is independent of the others.
  virtual std::unique_ptr<SampleStream> Open(std::int64_t first) const = 0;
};

}  // namespace kelvane::program
