// From a host's times to sample positions: seconds, frames of a video and
// the stamps of a stream's clock, held to the same rules worked out in
// 128-bit integers, at the edges of every type and on the ties.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/sample_clock.h"
#include "support/seeded_random.h"

namespace kelvane::host {
namespace {

__extension__ typedef __int128 Int128;  // exact beyond every 64-bit product here
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kMaxUnsigned = std::numeric_limits<std::uint64_t>::max();

Int128 FloorDivide(Int128 a, Int128 b) {  // b > 0
  const Int128 q = a / b;
  return q * b > a ? q - 1 : q;
}

std::int64_t Saturated(Int128 v) { return v > kMax ? kMax : v < kMin ? kMin : static_cast<std::int64_t>(v); }

// round(ticks * 44100 / perSecond), halves up.
std::int64_t NearestSample(Int128 ticks, Int128 perSecond) {
  return Saturated(FloorDivide(ticks * 44100 * 2 + perSecond, 2 * perSecond));
}

// Values at the ends of the type, around every multiple of a second there,
// and seeded random ones of every magnitude.
std::vector<std::int64_t> SignedStamps() {
  std::vector<std::int64_t> stamps{0, 1, -1, kMax, kMax - 1, kMin, kMin + 1};
  for (const std::int64_t second : {std::int64_t{1'000'000'000}, std::int64_t{1'000'000}})
    for (const std::int64_t edge : {kMax / second * second, kMin / second * second, second, -second})
      for (std::int64_t d = -3; d <= 3; ++d)
        if ((d <= 0 || edge <= kMax - d) && (d >= 0 || edge >= kMin - d)) stamps.push_back(edge + d);
  testing::Seeded random(20);
  for (int i = 0; i < 20000; ++i)
    stamps.push_back(static_cast<std::int64_t>(random.Bits() >> (1 + i % 63)) * (i % 2 ? 1 : -1));
  return stamps;
}

TEST(SampleClock, StreamStampsBecomeTheNearestSampleForEveryValue) {
  for (const std::int64_t ns : SignedStamps()) {
    ASSERT_EQ(NanosecondsToSample(ns), NearestSample(ns, 1'000'000'000)) << ns;
    ASSERT_EQ(MicrosecondsToSample(ns), NearestSample(ns, 1'000'000)) << ns;
    const auto unsignedNs = static_cast<std::uint64_t>(ns);
    ASSERT_EQ(NanosecondsToSample(unsignedNs), NearestSample(unsignedNs, 1'000'000'000)) << unsignedNs;
  }
  EXPECT_EQ(NanosecondsToSample(kMaxUnsigned), 813501413650591);
  EXPECT_EQ(NanosecondsToSample(kMax), 406750706825296);
  EXPECT_EQ(NanosecondsToSample(kMin), -406750706825296);
  EXPECT_EQ(MicrosecondsToSample(kMin), -406750706825295613);
  EXPECT_EQ(MicrosecondsToSample(kMax), 406750706825295613);
}

TEST(SampleClock, StampsOnASampleAreThatSampleAndHalvesGoToTheLater) {
  for (const std::int64_t sample : {std::int64_t{0}, std::int64_t{1}, std::int64_t{441}, std::int64_t{44100},
                                    std::int64_t{123456789}, std::int64_t{813501413650591}}) {
    const std::uint64_t ns = SampleToNanoseconds(sample);
    EXPECT_EQ(NanosecondsToSample(ns), sample) << ns;
    if (ns <= static_cast<std::uint64_t>(kMax)) {
      EXPECT_EQ(NanosecondsToSample(static_cast<std::int64_t>(ns)), sample) << ns;
    }
  }
  // 10 ms is 441 samples exactly, on both clocks and either side of 0.
  EXPECT_EQ(NanosecondsToSample(std::uint64_t{10'000'000}), 441);
  EXPECT_EQ(NanosecondsToSample(std::int64_t{-10'000'000}), -441);
  EXPECT_EQ(MicrosecondsToSample(std::int64_t{-10'000}), -441);
  // 5 ms is 220.5 samples: halves go to the later sample, either side of 0.
  EXPECT_EQ(NanosecondsToSample(std::uint64_t{5'000'000}), 221);
  EXPECT_EQ(NanosecondsToSample(std::uint64_t{4'999'999}), 220);
  EXPECT_EQ(NanosecondsToSample(std::int64_t{5'000'000}), 221);
  EXPECT_EQ(NanosecondsToSample(std::int64_t{-5'000'000}), -220);
  EXPECT_EQ(NanosecondsToSample(std::int64_t{-5'000'001}), -221);
  EXPECT_EQ(MicrosecondsToSample(std::int64_t{5'000}), 221);
  EXPECT_EQ(MicrosecondsToSample(std::int64_t{-5'000}), -220);
  EXPECT_EQ(MicrosecondsToSample(std::int64_t{-5'001}), -221);
}

TEST(SampleClock, SamplesBecomeTheNearestNanosecondUpToTheTopOfTheRange) {
  // The first sample whose time lies beyond 64 bits, and a few either side.
  const auto exactNs = [](std::int64_t sample) {
    return sample <= 0 ? Int128{0} : (Int128{sample} * 1'000'000'000 * 2 + 44100) / (2 * 44100);
  };
  std::int64_t last = static_cast<std::int64_t>(Int128{kMaxUnsigned} * 44100 / 1'000'000'000);
  while (exactNs(last) > kMaxUnsigned) --last;
  while (exactNs(last + 1) <= kMaxUnsigned) ++last;
  std::vector<std::int64_t> samples{kMin, -1, 0, 1, 2, 22050, 44099, 44100, 44101, kMax};
  for (std::int64_t d = -3; d <= 3; ++d) samples.push_back(last + d);
  testing::Seeded random(7);
  for (int i = 0; i < 20000; ++i) samples.push_back(static_cast<std::int64_t>(random.Bits() >> (1 + i % 63)));
  for (const std::int64_t sample : samples) {
    const Int128 exact = exactNs(sample);
    const std::uint64_t expected = exact > kMaxUnsigned ? kMaxUnsigned : static_cast<std::uint64_t>(exact);
    ASSERT_EQ(SampleToNanoseconds(sample), expected) << sample;
  }
  EXPECT_EQ(SampleToNanoseconds(1), 22676u);
  EXPECT_EQ(SampleToNanoseconds(last + 1), kMaxUnsigned);
}

TEST(SampleClock, FrameNEndsAtTheFloorOfItsTimeInSamples) {
  // At 30000/1001 fps a frame is 1471.47 samples, and every 30000 frames
  // are 1001 seconds to the sample.
  EXPECT_EQ(FrameEndSample(1, 30000, 1001), 1471);
  EXPECT_EQ(FrameEndSample(2, 30000, 1001), 2942);
  for (const std::int64_t k : {1, 7, 1000, 1000000})
    EXPECT_EQ(FrameEndSample(30000 * k, 30000, 1001), 44100 * 1001 * k) << k;
  EXPECT_EQ(FrameEndSample(-1, 30000, 1001), -1472);
  EXPECT_EQ(FrameEndSample(kMax, 1, 1), kMax);
  EXPECT_EQ(FrameEndSample(kMin, 1, 1), kMin);
  // Terms that are no rate.
  for (const auto& [num, den] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 1}, {1, 0}, {-30, 1}, {30, -1}, {std::int64_t{1} << 32, 1}, {1, std::int64_t{1} << 32}})
    EXPECT_EQ(FrameEndSample(100, num, den), 0) << num << "/" << den;

  std::vector<std::int64_t> frames{0, 1, -1, kMax, kMin, kMax / 44100, kMin / 44100};
  std::vector<std::int64_t> terms{1, 2, 24, 1001, 30000, 44100, (std::int64_t{1} << 32) - 1};
  testing::Seeded random(30);
  for (int i = 0; i < 2000; ++i) {
    frames.push_back(static_cast<std::int64_t>(random.Bits() >> (1 + i % 63)) * (i % 2 ? 1 : -1));
    terms.push_back(1 + static_cast<std::int64_t>(random.Bits() >> (32 + i % 32)));
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    for (std::size_t j = 0; j < 7; ++j) {
      const std::int64_t n = frames[i], num = terms[(i + j) % terms.size()], den = terms[(3 * i + j) % terms.size()];
      ASSERT_EQ(FrameEndSample(n, num, den), Saturated(FloorDivide(Int128{n} * 44100 * den, num)))
          << n << " at " << num << "/" << den;
    }
  }
}

TEST(SampleClock, SecondsBecomeTheNearestSampleForEveryDouble) {
  EXPECT_EQ(SecondsToSamples(1.5), 66150);
  EXPECT_EQ(SecondsToSamples(1.0 / 44100 * 0.49), 0);
  EXPECT_EQ(SecondsToSamples(1.0 / 44100 * 0.51), 1);
  EXPECT_EQ(SecondsToSamples(-1.0 / 44100 * 0.51), -1);
  EXPECT_EQ(SecondsToSamples(0.5 / 44100 * 3), 2);  // 1.5 samples: away from zero
  EXPECT_EQ(SecondsToSamples(-0.5 / 44100 * 3), -2);
  EXPECT_EQ(SecondsToSamples(1000.0 * 3600), std::int64_t{3600000} * 44100);
  EXPECT_EQ(SecondsToSamples(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(SecondsToSamples(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(SecondsToSamples(-std::numeric_limits<double>::infinity()), kMin);
  EXPECT_EQ(SecondsToSamples(1e300), kMax);
  EXPECT_EQ(SecondsToSamples(-1e300), kMin);
  // Around 2^63 samples: the largest double below it is whole and kept.
  const double top = 9223372036854775808.0;
  EXPECT_EQ(SecondsToSamples(top / 44100), kMax);  // 2^63 itself, just out of range
  EXPECT_EQ(SecondsToSamples(std::nextafter(top / 44100, 0.0)),
            static_cast<std::int64_t>(std::nextafter(top / 44100, 0.0) * 44100));
  EXPECT_EQ(SecondsToSamples(-top / 44100), kMin);
  EXPECT_EQ(SecondsToSamples(9.2e18 / 44100), static_cast<std::int64_t>(9.2e18 / 44100 * 44100));
}

}  // namespace
}  // namespace kelvane::host
