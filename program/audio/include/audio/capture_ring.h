// The newest samples of a live capture, written by the capturing thread and
// read by the others: as a source whose streams read what was captured at
// their positions, and as the stretch that came since a reader last looked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/sample_source.h"

namespace kelvane::program {

class CaptureRing : public SampleSource {
 public:
  // Holds the newest `samples` stereo samples.
  explicit CaptureRing(std::size_t samples);

  // Appends count samples of interleaved stereo that came at `when`.
  void Write(const float* stereo, std::size_t count, double when);
  // Samples written so far: one past the newest.
  std::int64_t written() const;
  // Waits until more than `than` samples have been written, or until the
  // time `until` in SdlSeconds(); returns written().
  std::int64_t AwaitBeyond(std::int64_t than, double until) const;
  // Puts the samples written since `from` into fresh, as many of them as
  // are still held, and when the newest came (0 before any) into arrived;
  // returns written().
  std::int64_t TakeSince(std::int64_t from, std::vector<float>* fresh, double* arrived) const;

  // Live: no length.
  std::int64_t length() const override { return kUnknownLength; }
  // A stream that never ends: what was written at each of its positions,
  // and silence where nothing is held, before the start, past the newest
  // or overwritten since.
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;
  // The samples at first .. first + count - 1, read as a stream does.
  void Read(std::int64_t first, float* stereo, std::size_t count) const;

 private:
  std::size_t At(std::int64_t sample) const { return static_cast<std::size_t>(sample % size_); }

  const std::int64_t size_;
  mutable std::mutex mutex_;
  mutable std::condition_variable wrote_;
  std::vector<float> samples_;  // interleaved stereo, sample n at n % size_
  std::int64_t written_ = 0;
  double arrived_ = 0.0;  // when the newest block came
};

}  // namespace kelvane::program
