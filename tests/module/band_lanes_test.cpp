// The analysis run lane by lane (plain, SSE2 and, where the processor has
// it, AVX2) against ResonatorLevel, one band and one channel at a time: every
// level bit for bit, for every coefficient of the table, in runs of every
// length a call takes and at every offset within the vector groups.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "band_lanes.h"
#include "module/module.h"
#include "module/power.h"
#include "support/lane_widths.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

using lanes::LaneWidth;

class BandLanes : public ::testing::Test {
 protected:
  void SetUp() override { ModuleInit(); }
};

// Loud and quiet noise, a tone near each end of the table, and silence.
std::vector<HostFrame> Frames() {
  std::vector<HostFrame> frames;
  testing::Seeded random(0xC0FFEEu);
  for (int kind = 0; kind < 5; ++kind) {
    HostFrame frame{};
    for (int channel = 0; channel < 2; ++channel)
      for (int n = 0; n < 512; ++n) {
        const std::uint32_t state = random.Word();
        const double tone = std::sin(n * (kind == 2 ? 0.01 : 1.4) + channel);
        const int value = kind == 0   ? static_cast<int>(state >> 24) - 128
                          : kind == 1 ? static_cast<int>(state >> 29) - 4
                          : kind == 4 ? 0
                                      : static_cast<int>(120 * tone);
        frame.samples[channel][n] = static_cast<std::int8_t>(value);
      }
    frames.push_back(frame);
  }
  return frames;
}

std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST_F(BandLanes, EveryLaneKindEqualsThePlainLevels) {
  int kindsRun = 0;
  for (const LaneWidth width : {LaneWidth::kPlain, LaneWidth::k128, LaneWidth::k256, LaneWidth::k512}) {
    LaneSamples probe;
    HostFrame silent{};
    PrepareLaneSamples(&silent, &probe);
    double a = 0, b = 0;
    if (!ResonatorLevelsOfBandsWith(width, probe, BandCoefficients, BandWeights, 1, &a, &b)) continue;
    ++kindsRun;
    for (const HostFrame& frame : Frames()) {
      LaneSamples samples;
      PrepareLaneSamples(&frame, &samples);
      // Runs of 1 to kMaxLaneBands bands, so that every group size and
      // every remainder occurs, over the whole table.
      int count = 1;
      for (int first = 0; first < kBandCount; first += count, count = count % kMaxLaneBands + 1) {
        const int n = std::min(count, kBandCount - first);
        double upper[kMaxLaneBands], lower[kMaxLaneBands];
        ASSERT_TRUE(ResonatorLevelsOfBandsWith(width, samples, BandCoefficients + first, BandWeights + first, n,
                                               upper, lower));
        for (int i = 0; i < n; ++i) {
          const double k = BandCoefficients[first + i];
          ASSERT_EQ(Bits(upper[i]), Bits(ResonatorLevel(frame.samples[0], k)))
              << testing::LaneWidthName(width) << " lanes, band " << first + i;
          ASSERT_EQ(Bits(lower[i]), Bits(ResonatorLevel(frame.samples[1], k)))
              << testing::LaneWidthName(width) << " lanes, band " << first + i;
        }
      }
    }
  }
  EXPECT_GE(kindsRun, 1);
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_GE(kindsRun, 2) << "SSE2 lanes must exist on every x86 build";
#endif
}

// What the renderer calls, at each lane width this build has; no steps at
// all for a silent frame. Coefficients that are not positive (an unfilled
// table) give level 0 in their own lanes and disturb no other lane.
class ChosenBandLanes : public testing::AtEachLaneWidth<BandLanes> {};

INSTANTIATE_TEST_SUITE_P(Lanes, ChosenBandLanes, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(ChosenBandLanes, EqualThePlainLevelsAndUnfilledBandsGiveZero) {
  double k[kMaxLaneBands], weight[kMaxLaneBands];
  for (int i = 0; i < kMaxLaneBands; ++i) {
    k[i] = i % 7 == 3 ? 0.0 : i % 11 == 5 ? std::nan("") : BandCoefficients[(i * 997) % kBandCount];
    weight[i] = Power(k[i], 0.7);
  }
  for (const HostFrame& frame : Frames()) {
    LaneSamples samples;
    PrepareLaneSamples(&frame, &samples);
    double upper[kMaxLaneBands], lower[kMaxLaneBands];
    ResonatorLevelsOfBands(samples, k, weight, kMaxLaneBands, upper, lower);
    for (int i = 0; i < kMaxLaneBands; ++i) {
      ASSERT_EQ(Bits(upper[i]), Bits(ResonatorLevel(frame.samples[0], k[i]))) << i;
      ASSERT_EQ(Bits(lower[i]), Bits(ResonatorLevel(frame.samples[1], k[i]))) << i;
    }
  }
}

// Sample 511 is never read: a frame silent but for it is silent.
TEST_F(BandLanes, OnlySamplesThatAreReadMakeAFrameSound) {
  HostFrame frame{};
  frame.samples[0][511] = 100;
  frame.samples[1][511] = -100;
  LaneSamples samples;
  PrepareLaneSamples(&frame, &samples);
  EXPECT_TRUE(samples.silent);
  frame.samples[1][510] = 1;
  PrepareLaneSamples(&frame, &samples);
  EXPECT_FALSE(samples.silent);
  double upper = -1, lower = -1;
  ResonatorLevelsOfBands(samples, BandCoefficients + 940, BandWeights + 940, 1, &upper, &lower);
  EXPECT_EQ(Bits(upper), Bits(0.0));
  EXPECT_EQ(Bits(lower), Bits(ResonatorLevel(frame.samples[1], BandCoefficients[940])));
  EXPECT_GT(lower, 0.0);
}

}  // namespace
}  // namespace kelvane
