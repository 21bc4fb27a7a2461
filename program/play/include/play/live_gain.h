// The picture's level while live: the gain given, or one that follows the
// short-term loudness of the sound as the feed hands it on.
#pragma once

#include <cstddef>
#include <memory>

#include "audio/gain.h"

namespace kelvane::program {

class LiveGain {
 public:
  explicit LiveGain(const Level& level);

  // Sound as it comes: what is queued to be heard, or what was captured.
  void Hear(const float* stereo, std::size_t samples);
  // The factor of the picture drawn at `now`, in seconds: a following gain
  // moves on by the time since the last picture.
  float Factor(double now);

 private:
  float fixed_;
  std::unique_ptr<FollowingGain> following_;  // for --auto-gain
  double lastPicture_ = 0.0;
};

}  // namespace kelvane::program
