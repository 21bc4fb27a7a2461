#include "play/live_gain.h"

namespace kelvane::program {

LiveGain::LiveGain(const Level& level)
    : fixed_(GainFactor(level.gainDb)), following_(level.automatic ? std::make_unique<FollowingGain>() : nullptr) {}

void LiveGain::Hear(const float* stereo, std::size_t samples) {
  if (following_ != nullptr) following_->Add(stereo, samples);
}

float LiveGain::Factor(double now) {
  if (following_ == nullptr) return fixed_;
  const double decibels = following_->Advance(lastPicture_ > 0.0 ? now - lastPicture_ : 0.0);
  lastPicture_ = now;
  return GainFactor(decibels);
}

}  // namespace kelvane::program
