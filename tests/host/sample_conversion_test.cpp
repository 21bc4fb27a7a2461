// A sample's way into the module: full scale -1..1 to signed 8 bits, for
// every 16-bit value and across the floats, and the record filled from a
// window of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/frame_samples.h"

namespace kelvane::host {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SampleConversion, SamplesAreScaledRoundedAndClamped) {
  struct Case {
    float value;
    int sample;
  };
  for (const Case& c : {Case{0.0f, 0}, Case{-0.0f, 0}, Case{1.0f, 127}, Case{-1.0f, -128}, Case{0.5f, 64},
                        Case{-0.5f, -64}, Case{0.5f / 128, 1}, Case{-0.5f / 128, -1}, Case{0.49f / 128, 0},
                        Case{std::nextafter(0.5f / 128, 0.0f), 0}, Case{std::nextafter(-0.5f / 128, 0.0f), 0},
                        Case{126.5f / 128, 127}, Case{126.6f / 128, 127}, Case{127.49f / 128, 127},
                        Case{-127.5f / 128, -128}, Case{-128.5f / 128, -128}, Case{2.0f, 127}, Case{-7.0f, -128},
                        Case{std::numeric_limits<float>::max(), 127}, Case{std::numeric_limits<float>::lowest(), -128},
                        Case{std::numeric_limits<float>::denorm_min(), 0}, Case{kInf, 127}, Case{-kInf, -128},
                        Case{kNaN, 0}, Case{-kNaN, 0}, Case{std::numeric_limits<float>::signaling_NaN(), 0}})
    EXPECT_EQ(ToSample8(c.value), c.sample) << c.value;
}

// The rule in integers: s / 256, rounded half away from zero, clamped.
int Sixteen(int s) {
  const int rounded = s >= 0 ? (s + 128) / 256 : -((128 - s) / 256);
  return rounded > 127 ? 127 : rounded;
}

TEST(SampleConversion, EverySixteenBitSampleIsItsValueOver256Rounded) {
  for (int s = -32768; s <= 32767; ++s)
    ASSERT_EQ(ToSample8(FullScale(static_cast<std::int16_t>(s))), Sixteen(s)) << s;
}

// The rule in doubles, written apart from the conversion: x * 128 is exact,
// and so is adding 0.5 to its magnitude below 128, for any float.
int FromDefinition(float x) {
  if (std::isnan(x)) return 0;
  const double scaled = static_cast<double>(x) * 128.0;
  if (scaled >= 127.0) return 127;
  if (scaled <= -128.0) return -128;
  const double magnitude = std::floor(std::fabs(scaled) + 0.5);
  return static_cast<int>(scaled < 0 ? -magnitude : magnitude);
}

TEST(SampleConversion, FloatsAcrossTheirWholeRangeFollowTheRule) {
  // One bit pattern in every 4,099: every sign, exponent and many payloads
  // of NaN; and every float near the steps between two 8-bit values.
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    ASSERT_EQ(ToSample8(x), FromDefinition(x)) << std::hex << bits;
  }
  for (int step = -129; step <= 128; ++step) {
    float x = (static_cast<float>(step) - 0.5f) / 128.0f;
    for (int k = 0; k < 8; ++k) x = std::nextafter(x, -kInf);
    for (int k = 0; k < 17; ++k, x = std::nextafter(x, kInf)) ASSERT_EQ(ToSample8(x), FromDefinition(x)) << x;
  }
}

TEST(HostFrameFill, EachChannelTimesTheGainIntoItsRowAndTheHostWordCleared) {
  std::vector<float> stereo(2 * kFrameSamples);
  for (int i = 0; i < kFrameSamples; ++i) {
    stereo[2 * i] = static_cast<float>(i - 256) / 256.0f;  // -1 to 1
    stereo[2 * i + 1] = i == 7 ? kNaN : static_cast<float>(i % 100) / -100.0f;
  }
  for (const float gain : {1.0f, 0.5f, 3.0f, 0.0f}) {
    HostFrame frame{};
    frame.hostWord = 0xDEADBEEFu;
    FillHostFrame(stereo.data(), gain, &frame);
    EXPECT_EQ(frame.hostWord, 0u);
    for (int i = 0; i < kFrameSamples; ++i) {
      ASSERT_EQ(frame.samples[0][i], FromDefinition(stereo[2 * i] * gain)) << gain << " left " << i;
      ASSERT_EQ(frame.samples[1][i], FromDefinition(stereo[2 * i + 1] * gain)) << gain << " right " << i;
    }
  }
}

}  // namespace
}  // namespace kelvane::host
