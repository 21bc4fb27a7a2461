// Stereo audio at the module's rate, as the host feeds it: a source knows
// its length and opens streams that read it in order from any position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kelvane::host {

// Every source is served at this rate, so music looks the same whatever the
// rate of its file.
inline constexpr int kSampleRate = 44100;

// Longer audio, times and durations are refused; it keeps every count of
// samples and frames far inside 64 bits.
inline constexpr double kMaxSeconds = 1000.0 * 3600.0;

class SampleStream {
 public:
  virtual ~SampleStream() = default;
  // Reads the next count frames as interleaved stereo (left, right); fewer
  // only when the end of the source is reached, 0 after it. Positions before
  // the start read as silence. Throws Error when the audio cannot be decoded.
  virtual std::size_t Read(float* stereo, std::size_t count) = 0;
};

// The length of audio read once, until its end has been read.
inline constexpr std::int64_t kUnknownLength = -1;

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Frames at kSampleRate, or kUnknownLength.
  virtual std::int64_t length() const = 0;
  // A stream whose first frame is frame `first` (negative: silence first).
  // Each stream is independent of the others.
  virtual std::unique_ptr<SampleStream> Open(std::int64_t first) const = 0;
};

}  // namespace kelvane::host
