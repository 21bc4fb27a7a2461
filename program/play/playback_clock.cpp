#include "play/playback_clock.h"

#include <algorithm>

namespace kelvane::program {

std::int64_t PlaybackClock::Base() const { return start_ + taken_ - buffer_; }

void PlaybackClock::Restart(std::int64_t start, double now) {
  start_ = start;
  taken_ = 0;
  lead_ = 0;
  since_ = now;
  frozen_ = start;  // a seek while paused shows where it lands
}

void PlaybackClock::Rebase(std::int64_t origin) {
  start_ -= origin;
  frozen_ -= origin;
}

void PlaybackClock::Observe(std::int64_t taken, double now) {
  if (taken == taken_) return;
  // Never back: a hand-over seen late must not undo what the wall clock added.
  const std::int64_t before = Extrapolated(now);
  taken_ = taken;
  since_ = now;
  lead_ = std::clamp<std::int64_t>(before - Base(), 0, buffer_);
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
  since_ = now;
  lead_ = std::clamp<std::int64_t>(frozen_ - Base(), 0, buffer_);
}

std::int64_t PlaybackClock::Extrapolated(double now) const {
  const double ahead = std::clamp(static_cast<double>(lead_) + (now - since_) * rate_, 0.0,
                                  static_cast<double>(buffer_));
  return Base() + static_cast<std::int64_t>(ahead);
}

std::int64_t PlaybackClock::Position(double now) const { return paused_ ? frozen_ : Extrapolated(now); }

}  // namespace kelvane::program
