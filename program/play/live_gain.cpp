#include "play/live_gain.h"

#include <algorithm>
#include <cmath>

#include "common/limits.h"

namespace kelvane::program {

LiveGain::LiveGain(const Level& level) : fixed_(level.gainDb), automatic_(level.automatic) {}

void LiveGain::Hear(const float* stereo, std::size_t samples) { following_.Add(stereo, samples); }

float LiveGain::Factor(double now) {
  const double since = lastPicture_ > 0.0 ? now - lastPicture_ : 0.0;
  lastPicture_ = now;
  const double followed = following_.Advance(since);
  return GainFactor(automatic_ ? followed : fixed_);
}

void LiveGain::Step(double decibels) {
  // From a following gain, the whole decibel nearest to it: the steps then
  // land on the numbers shown.
  const double from = automatic_ ? std::round(following_.decibels()) : fixed_;
  automatic_ = false;
  fixed_ = std::clamp(from + decibels, -kMaxGainDb, kMaxGainDb);
}

void LiveGain::ToggleAutomatic() {
  if (automatic_) fixed_ = std::clamp(std::round(following_.decibels()), -kMaxGainDb, kMaxGainDb);
  automatic_ = !automatic_;
}

}  // namespace kelvane::program
