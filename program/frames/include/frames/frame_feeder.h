// Serves the HostFrames of a run of video frames from one stream, in order,
// holding only the 512 samples a frame needs and the block being read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sample_source.h"
#include "kelvane/host_interface.h"

namespace kelvane::program {

class FrameFeeder {
 public:
  // firstEnd: the end sample of the first frame that will be asked for.
  FrameFeeder(const SampleSource& source, std::int64_t firstEnd);

  // Fills hostFrame with the 512 samples of each channel before sample `end`;
  // silence before the start and after the end of the source. Cheapest when
  // end never decreases; going back, or more than a second on where the
  // source is not read once, opens a stream there.
  void Fill(std::int64_t end, HostFrame* hostFrame);

  // Whether the source has a sample at `sample`, at or after the start of
  // the last frame filled: how audio read once shows its end.
  bool Reaches(std::int64_t sample);

  // The factor samples are multiplied by before their 8-bit conversion.
  void SetGain(float factor) { gain_ = factor; }

 private:
  void Skip(std::int64_t count);
  // Appends up to count samples to the window; false at the end.
  bool Extend(std::size_t count);

  const SampleSource& source_;
  std::unique_ptr<SampleStream> stream_;
  std::vector<float> window_;     // interleaved stereo, from windowStart_
  std::int64_t windowStart_ = 0;  // the sample at window_[0]
  std::int64_t end_ = -1;         // where the stream ended, once it has
  float gain_ = 1.0f;
  std::vector<float> block_;
};

}  // namespace kelvane::program
