/*
 * Checks the coefficient table and the level functions that turn 512 signed samples into numbers.
 * The fixture calls ModuleInit before each of its tests, since they read tables indexed by band.
 * Expected levels come from closed forms, from a hand-run recurrence, or from ResonatorLevel
 * itself when the paired call is tested. Most comparisons are exact, so a change in rounding order
 * can fail them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "module/module.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

struct Channel {
  // Zeroed by default, so a test sets just the samples it needs and the rest is silence.
  std::int8_t samples[512] = {};
};

class BandAnalysis : public ::testing::Test {
 protected:
  void SetUp() override { ModuleInit(); }
};

TEST_F(BandAnalysis, TableFollowsTheLogarithmicScale) {
  for (int i = 0; i < kBandCount; ++i) {
    // Integer division gives neighbouring bands one exponent: 940 and 941 both yield 470 - 470 =
    // 0, hence 1.0, while 999 yields 29.
    EXPECT_EQ(BandCoefficients[i], std::pow(1.02, static_cast<double>(i / 2 - 470))) << i;
    EXPECT_GT(BandCoefficients[i], 0.0);
    EXPECT_LT(BandCoefficients[i], 4.0);
  }
  for (int j = 0; j < kBandCount / 2; ++j) EXPECT_EQ(BandCoefficients[2 * j], BandCoefficients[2 * j + 1]);
  EXPECT_EQ(BandCoefficients[940], 1.0);
  EXPECT_EQ(BandCoefficients[941], 1.0);
  EXPECT_NEAR(BandCoefficients[0], 9.0765e-5, 1e-8);
  EXPECT_NEAR(BandCoefficients[50], 1.4891e-4, 1e-8);
  EXPECT_NEAR(BandCoefficients[500], 0.012822, 1e-6);
  EXPECT_NEAR(BandCoefficients[999], 1.77584, 1e-5);
}

TEST_F(BandAnalysis, InitialisingTwiceLeavesTheSameTable) {
  double first[kBandCount];
  std::memcpy(first, BandCoefficients, sizeof first);
  ModuleInit();
  EXPECT_EQ(std::memcmp(first, BandCoefficients, sizeof first), 0);
}

TEST_F(BandAnalysis, SilenceHasNoLevel) {
  const Channel silence;
  for (int i = 0; i < kBandCount; i += 37) EXPECT_EQ(ResonatorLevel(silence.samples, BandCoefficients[i]), 0.0);
  EXPECT_EQ(MeanAbsLevel(silence.samples), 0.0);
}

// With k = 1 the state repeats every 6 steps; after 511 of them an impulse of
// 100 leaves (0, 100), the correction p = 50, so A = sqrt(12500).
TEST_F(BandAnalysis, ImpulseAtUnitCoefficient) {
  const double k = BandCoefficients[940];
  // The two positions are 510 = 85 * 6 steps apart, whole periods, so both end in the same state.
  for (int at : {0, 510}) {
    Channel c;
    c.samples[at] = 100;
    EXPECT_EQ(ResonatorLevel(c.samples, k), std::sqrt(12500.0)) << "impulse at " << at;
    EXPECT_NEAR(ResonatorLevel(c.samples, k), 111.8034, 1e-4);
  }
  Channel last;
  last.samples[511] = 100;  // never read
  EXPECT_EQ(ResonatorLevel(last.samples, k), 0.0);
}

// The weight k^0.7 and the half-step correction, on a low band where the
// impulse has not come round: checked against the algorithm run by hand.
TEST_F(BandAnalysis, LevelIsWeightedAmplitude) {
  Channel c;
  c.samples[505] = -128;
  const double k = BandCoefficients[500];
  // Steps 505..510 from rest: p and v evolve from the impulse alone.
  double p = 0, v = 0;
  for (int n = 505; n <= 510; ++n) {
    // Order matters: p moves by the old v, then the sample enters v, then the new p pulls v back.
    p = p + v;
    v = v + (n == 505 ? -128.0 : 0.0);
    v = v - p * k;
  }
  p = p + v / 2;
  EXPECT_EQ(ResonatorLevel(c.samples, k), std::pow(k, 0.7) * std::sqrt(v * v / k + p * p));
}

TEST_F(BandAnalysis, UnfilledCoefficientGivesNoLevel) {
  Channel loud;
  std::memset(loud.samples, 127, sizeof loud.samples);
  EXPECT_EQ(ResonatorLevel(loud.samples, 0.0), 0.0);
  EXPECT_EQ(ResonatorLevel(loud.samples, -1.0), 0.0);
  // NaN fails every ordered comparison, so a test for k <= 0 alone would let it through.
  EXPECT_EQ(ResonatorLevel(loud.samples, std::nan("")), 0.0);
}

// The renderer measures both channels together; that must change nothing.
TEST_F(BandAnalysis, PairedLevelsEqualSeparateCalls) {
  testing::Seeded random(99);
  HostFrame frame{};
  for (int round = 0; round < 20; ++round) {
    // Odd rounds keep the top 8 bits, -128 to 127; even rounds keep 4, giving quiet samples of 0
    // to 15.
    for (auto& channel : frame.samples)
      for (auto& sample : channel) sample = static_cast<std::int8_t>(random.Word() >> (round % 2 ? 24 : 28));
    for (int i = 0; i < kBandCount; i += 1 + round) {
      // No level is negative, so -1 exposes an output left unwritten.
      double first = -1, second = -1;
      ResonatorLevels(&frame, BandCoefficients[i], BandWeights[i], &first, &second);
      ASSERT_EQ(first, ResonatorLevel(frame.samples[0], BandCoefficients[i])) << i;
      ASSERT_EQ(second, ResonatorLevel(frame.samples[1], BandCoefficients[i])) << i;
    }
  }
  double first = -1, second = -1;
  ResonatorLevels(&frame, 0.0, 0.0, &first, &second);
  EXPECT_EQ(first, 0.0);
  EXPECT_EQ(second, 0.0);
}

TEST(MeanAbsLevel, ReadsAll512Samples) {
  Channel low;
  std::memset(low.samples, -128, sizeof low.samples);
  // The magnitude 128 does not fit in int8_t, so it must be taken in a wider type.
  EXPECT_EQ(MeanAbsLevel(low.samples), 128.0);
  Channel alternating;
  for (int n = 0; n < 512; ++n) alternating.samples[n] = n % 2 ? -1 : 1;
  EXPECT_EQ(MeanAbsLevel(alternating.samples), 1.0);
  Channel last;
  last.samples[511] = -64;
  // 64 / 512 = 0.125: unlike the resonator, the mean includes sample 511.
  EXPECT_EQ(MeanAbsLevel(last.samples), 0.125);
}

}  // namespace
}  // namespace kelvane
