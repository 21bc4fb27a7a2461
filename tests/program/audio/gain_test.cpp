// The picture's level from the loudness: the gain that reaches the target,
// within its limits, and the live gain that follows the last seconds with
// a time constant of two seconds.
#include "audio/gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace kelvane::program {
namespace {

// Seconds of a 1 kHz tone at `amplitude` on both channels.
std::vector<float> Tone(double seconds, double amplitude) {
  std::vector<float> stereo;
  for (int n = 0; n < static_cast<int>(seconds * kSampleRate); ++n) {
    const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * n / kSampleRate));
    stereo.push_back(value);
    stereo.push_back(value);
  }
  return stereo;
}

TEST(AutoGain, ReachesTheTargetWithinItsLimits) {
  EXPECT_EQ(GainFactor(0.0), 1.0f);
  EXPECT_NEAR(GainFactor(20.0), 10.0f, 1e-5f);
  EXPECT_NEAR(GainFactor(-6.0), 0.501187f, 1e-5f);
  EXPECT_DOUBLE_EQ(AutoGainDb(kTargetLoudness - 7.5), 7.5);
  EXPECT_DOUBLE_EQ(AutoGainDb(kTargetLoudness + 3.0), -3.0);
  EXPECT_DOUBLE_EQ(AutoGainDb(-200.0), kMaxAutoGainDb);
  EXPECT_DOUBLE_EQ(AutoGainDb(+40.0), kMinAutoGainDb);
  EXPECT_DOUBLE_EQ(AutoGainDb(-INFINITY), 0.0) << "silence has no loudness to follow";
  EXPECT_DOUBLE_EQ(AutoGainDb(NAN), 0.0);
}

TEST(FollowingGain, SettlesOnTheLoudnessAndFollowsAChangeSmoothly) {
  FollowingGain gain;
  EXPECT_EQ(gain.Advance(0.1), 0.0) << "nothing heard: no gain";
  // A 1 kHz sine of amplitude A on both channels measures 20 log10(A)
  // LUFS: the two channels' power, less 0.691 dB, which the K filter's
  // gain at 1 kHz makes up.
  const auto quiet = Tone(4.0, 0.01);
  gain.Add(quiet.data(), quiet.size() / 2);
  const double first = gain.Advance(0.0);
  EXPECT_NEAR(first, AutoGainDb(20 * std::log10(0.01)), 0.1) << "set at once, from the start";
  // 20 dB louder: after one time constant, about 63% of the way there.
  const auto loud = Tone(3.0, 0.1);
  gain.Add(loud.data(), loud.size() / 2);
  const double moved = gain.Advance(2.0);
  EXPECT_NEAR(first - moved, 20.0 * (1.0 - std::exp(-1.0)), 0.5);
  const double later = gain.Advance(20.0);
  EXPECT_NEAR(first - later, 20.0, 0.5) << "and then all of it";
}

}  // namespace
}  // namespace kelvane::program
