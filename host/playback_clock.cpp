#include "host/playback_clock.h"

#include <algorithm>
#include <cmath>

namespace kelvane::host {

void PlaybackClock::Restart(std::int64_t start, double now) {
  start_ = start;
  taken_ = 0;
  since_ = now;
  frozen_ = start;  // a seek while paused shows where it lands
}

void PlaybackClock::Observe(std::int64_t taken, double now) {
  if (taken == taken_) return;
  // Never back: a hand-over seen late must not undo what the wall clock added.
  const std::int64_t before = Extrapolated(now);
  taken_ = taken;
  since_ = now;
  const std::int64_t after = Extrapolated(now);
  if (after < before) since_ = now - static_cast<double>(before - after) / rate_;
}

void PlaybackClock::Pause(double now) {
  if (paused_) return;
  frozen_ = Extrapolated(now);
  paused_ = true;
}

void PlaybackClock::Resume(double now) {
  if (!paused_) return;
  paused_ = false;
  // Go on from where the picture stopped.
  const std::int64_t base = start_ + taken_ - buffer_;
  since_ = now - static_cast<double>(std::max<std::int64_t>(0, frozen_ - base)) / rate_;
}

std::int64_t PlaybackClock::Extrapolated(double now) const {
  const double elapsed = std::clamp(now - since_, 0.0, static_cast<double>(buffer_) / rate_);
  return start_ + taken_ - buffer_ + static_cast<std::int64_t>(elapsed * rate_);
}

std::int64_t PlaybackClock::Position(double now) const { return paused_ ? frozen_ : Extrapolated(now); }

}  // namespace kelvane::host
