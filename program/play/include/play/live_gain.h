// The picture's level while live: a gain set by hand, a decibel at a time,
// or one that follows the short-term loudness of the sound as the feed hands
// it on; either can be switched to while the sound goes on.
#pragma once

#include <cstddef>

#include "audio/gain.h"

namespace kelvane::program {

class LiveGain {
 public:
  explicit LiveGain(const Level& level);

  // Sound as it comes: what is queued to be heard, or what was captured.
  // The loudness is followed even while the gain is set by hand, so that
  // switching to it follows at once.
  void Hear(const float* stereo, std::size_t samples);
  // The factor of the picture drawn at `now`, in seconds: a following gain
  // moves on by the time since the last picture.
  float Factor(double now);

  // The gain by hand, `decibels` up from the one in force (following or
  // not), within kMaxGainDb either way; it stops following.
  void Step(double decibels);
  // Following on and off; off keeps the gain it had reached.
  void ToggleAutomatic();
  bool automatic() const { return automatic_; }
  // The gain in force, in decibels.
  double decibels() const { return automatic_ ? following_.decibels() : fixed_; }

 private:
  double fixed_;
  bool automatic_;
  FollowingGain following_;
  double lastPicture_ = 0.0;
};

}  // namespace kelvane::program
