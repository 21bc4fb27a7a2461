// The level of the picture: a gain in decibels applied to the samples the
// module draws (not to the sound heard or put in a video), set by hand or
// from the music's loudness measured as EBU R128 does, with libebur128.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "audio/sample_source.h"

namespace kelvane::program {

// The picture's level as the user asks for it: a gain in decibels, or one
// set from the loudness.
struct Level {
  double gainDb = 0.0;
  bool automatic = false;
};

// The loudness auto gain brings music to, in LUFS: where mastered songs
// fill about half the height at their loud moments without pinning.
inline constexpr double kTargetLoudness = -15.0;
// Auto gain stays within these, so silence or a lone click is not blown up.
inline constexpr double kMinAutoGainDb = -24.0, kMaxAutoGainDb = 36.0;

// The factor of a gain in decibels; 0 dB is exactly 1.
float GainFactor(double decibels);

// The gain that brings audio of `loudness` LUFS to kTargetLoudness, within
// the limits; 0 dB for silence, which has no loudness.
double AutoGainDb(double loudness);

// The integrated loudness of `samples` samples from `first`, read as a
// stream; -infinity for silence. Throws what the audio throws.
double MeasureLoudness(const SampleSource& audio, std::int64_t first, std::int64_t samples);

// For live pictures: the short-term loudness (the last three seconds) of
// the samples added, and a gain that follows it smoothly.
class FollowingGain {
 public:
  FollowingGain();
  ~FollowingGain();
  FollowingGain(const FollowingGain&) = delete;
  FollowingGain& operator=(const FollowingGain&) = delete;

  void Add(const float* stereo, std::size_t samples);
  // The gain after `seconds` more have passed: it moves toward the gain of
  // the short-term loudness with a time constant of two seconds.
  double Advance(double seconds);
  double decibels() const { return decibels_; }

 private:
  struct Meter;
  std::unique_ptr<Meter> meter_;
  double decibels_ = 0.0;
  bool settled_ = false;
};

}  // namespace kelvane::program
