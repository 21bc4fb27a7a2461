// Every channel of every blend operation where its rounding, carry or wrap
// shows. The operations treat red, green and blue alike, so each case is also
// run with its channels turned round twice (red to blue, green to red, blue to
// green): a fault in any one channel's arithmetic meets every case.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/raster.h"

namespace kelvane {
namespace {

// Green goes to red, blue to green, red to blue; the top byte stays.
constexpr Colour TurnChannels(Colour c) {
  return (c & 0xFF000000u) | (c & 0x0000FFFFu) << 8 | (c >> 16 & 0xFFu);
}

struct WeightedCase {
  Colour a, b;
  std::int32_t weight;
  Colour expected;
};

struct PairCase {
  Colour a, b, expected;
};

template <typename Operation, typename Case>
void ExpectInEveryChannel(const char* name, Operation operation, const Case& c) {
  Colour a = c.a, b = c.b, expected = c.expected;
  for (int turn = 0; turn < 3; ++turn) {
    EXPECT_EQ(operation(a, b), expected)
        << name << std::hex << "(0x" << a << ", 0x" << b << ") turned " << turn << " times from (0x" << c.a
        << ", 0x" << c.b << ")";
    a = TurnChannels(a);
    b = TurnChannels(b);
    expected = TurnChannels(expected);
  }
}

TEST(BlendChannels, MixColoursRoundsDownAndWrapsInEachChannel) {
  const WeightedCase cases[] = {
      // 255 * 255 / 256 = 254.004, 128 * 255 / 256 = 127.5, 255 / 256: all round down.
      {0x00FF8001, 0x00000000, 255, 0xFFFE7F00},
      // (1 * 129 + 254 * 127) >> 8 = 32387 >> 8 = 126, and alike for the others.
      {0x00010203, 0x00FEFDFC, 129, 0xFF7E7E7E},
      // Halfway in every channel: 255 * 128 / 256 = 127.5 becomes 127; top bytes take no part.
      {0x12C0807F, 0xAB3F7F80, 128, 0xFF7F7F7F},
      // Beyond the scale the arithmetic wraps modulo 2^32 and only the low 8
      // bits of each channel are kept: (255 * 300) >> 8 = 298 keeps 0x2A.
      {0x00FFFFFF, 0x00000000, 300, 0xFF2A2A2A},
      // 256 - 257 wraps to 2^32 - 1: b.k * (2^32 - 1) = 2^32 - b.k, shifted keeps 0xFF.
      {0x00000000, 0x00010203, 257, 0xFFFFFFFF},
      // Weight -1: a.k * (2^32 - 1) + b.k * 257 = 257 b.k - a.k; (16448 - 16) >> 8 = 0x40.
      {0x00102030, 0x00405060, -1, 0xFF405060},
      // 256 - 300 is below zero: blue's 255 * (2^32 - 44) wraps to 2^32 - 11220,
      // and no borrow from it may reach red or green.
      {0x00000000, 0x000000FF, 300, 0xFF0000D4},
      // 2^16: a's red and green times 2^16 leave no bits in the channel after the shift.
      {0x00FF0000, 0x0000FF00, 0x10000, 0xFF00FF00},
  };
  for (const WeightedCase& c : cases)
    ExpectInEveryChannel("MixColours", [&](Colour a, Colour b) { return MixColours(a, b, c.weight); }, c);
}

TEST(BlendChannels, AddWithSpillRoundsDownSpillsAndClampsInEachChannel) {
  const WeightedCase cases[] = {
      // 16 + 129 * 192 / 256 = 16 + 96.75: the colour's share rounds down to 112.
      {0x00100000, 0x00810000, 192, 0xFF700000},
      // Red 16 + 254.0 = 270 (excess 15), green 32 + 126.5 = 158, blue 48 + 0.996 = 48;
      // green and blue gain 15 >> 2 = 3.
      {0x00102030, 0x00FF7F01, 255, 0xFFFFA133},
      // Sums of 257 have an excess of 2 each: red gains (2 + 2) >> 2 = 1,
      // green and blue (0 + 2) >> 2 = 0, then clamp at 255.
      {0x0000FFFF, 0x00000202, 256, 0xFF01FFFF},
      // Excesses 3 and 3: (3 + 3) >> 2 = 1, rounded once over the sum.
      {0x00FEFE00, 0x00040400, 256, 0xFFFFFF01},
      // Red 510 and green 256 (excess 255 and 1): blue gains 256 >> 2 = 64,
      // green 255 >> 2 = 63 and is clamped.
      {0x00FF8000, 0x00FF8000, 256, 0xFFFFFF40},
      // Red 272 (excess 17), green 240 + 0: green and blue gain 4.
      {0x00F0F000, 0x00200000, 256, 0xFFFFF404},
      // Weight -1 wraps: 16 * 256 + 32 * (2^32 - 1) = 4064 modulo 2^32, so red loses one.
      {0x00102030, 0x00200000, -1, 0xFF0F2030},
      // ... and on a black pixel red's sum wraps to 2^24 - 1, whose excess
      // drives the other two channels to their clamp.
      {0x00000000, 0x00010000, -1, 0xFFFFFFFF},
      // Weight 300: red 128 + 298 = 426 (excess 171), the others 128 + 0 gain 42.
      {0x00808080, 0x00FF0000, 300, 0xFFFFAAAA},
      // Weight 0 keeps the pixel's channels; the top bytes take no part.
      {0x7F123456, 0x80FFFFFF, 0, 0xFF123456},
  };
  for (const WeightedCase& c : cases)
    ExpectInEveryChannel("AddWithSpill", [&](Colour a, Colour b) { return AddWithSpill(a, b, c.weight); }, c);
}

TEST(BlendChannels, MaxChannelsChoosesInEachChannel) {
  const PairCase cases[] = {
      // a wins red, b wins green, blue ties; top bytes take no part.
      {0x7F10F080, 0x80F01080, 0xFFF0F080},
      // 0x80 against 0x7F: the comparison is of unsigned channels.
      {0x007F807F, 0x00807F80, 0xFF808080},
      {0xFF000000, 0x00000001, 0xFF000001},
      {0x00FE01FF, 0x00FF00FE, 0xFFFF01FF},
  };
  for (const PairCase& c : cases) {
    ExpectInEveryChannel("MaxChannels", MaxChannels, c);
    ExpectInEveryChannel("MaxChannels", MaxChannels, PairCase{c.b, c.a, c.expected});
  }
}

// Each channel: s = (a & 0xFE) + (b & 0xFE); AddSaturating gives s below 256
// and 0xFE from 256 on, AddKeepOverflow gives s - 256 from 256 on and 0 below.
TEST(BlendChannels, AddSaturatingAndAddKeepOverflowCarryInEachChannel) {
  const struct {
    Colour a, b, saturating, overflow;
  } cases[] = {
      // 0x7E + 0x7E = 0xFC stays; 0x80 + 0x80 = 0x100 saturates and keeps 0;
      // 0x80 + 0x7E = 0xFE exactly, without a carry.
      {0x007F8081, 0x007F807F, 0xFFFCFEFE, 0xFF000000},
      // 0xFE + 0x02 carries; the odd bits of the others drop out.
      {0x00FE0203, 0x00020101, 0xFFFE0202, 0xFF000000},
      {0x00403021, 0x00211103, 0xFF604022, 0xFF000000},
      // A carry in one channel must not reach the next: 0xC0 + 0x3E, 0x40 +
      // 0xBE and 0x20 + 0xE0 = 0x100 side by side.
      {0x80C04020, 0x7F3FBFE0, 0xFFFEFEFE, 0xFF000000},
      // Overflows of 0x7E, 0x80 and 0x80.
      {0x00818283, 0x00FFFFFF, 0xFFFEFEFE, 0xFF7E8080},
      {0x00FE8081, 0x00048081, 0xFFFEFEFE, 0xFF020000},
      {0x00FFC0A0, 0x00FF4161, 0xFFFEFEFE, 0xFFFC0000},
      {0x00F1F3F5, 0x00111315, 0xFFFEFEFE, 0xFF000408},
  };
  for (const auto& c : cases) {
    for (const PairCase& p : {PairCase{c.a, c.b, c.saturating}, PairCase{c.b, c.a, c.saturating}})
      ExpectInEveryChannel("AddSaturating", AddSaturating, p);
    for (const PairCase& p : {PairCase{c.a, c.b, c.overflow}, PairCase{c.b, c.a, c.overflow}})
      ExpectInEveryChannel("AddKeepOverflow", AddKeepOverflow, p);
  }
}

// DoubleChannels is not alike in its channels: each channel's top bit also
// carries into the lowest bit of the channel above, and red's into the top
// byte, so every channel has its own cases.
TEST(BlendChannels, DoubleChannelsDoublesSaturatesAndCarriesInEachChannel) {
  const struct {
    Colour a, expected;
  } cases[] = {
      // Red 1 doubles; green 0x7F doubles to 0xFE and takes blue's carry; blue 0x80 saturates.
      {0x00017F80, 0x0002FFFF},
      // Red 0x7F takes green's carry; green saturates; blue 1 doubles.
      {0x007F8001, 0x00FFFF02},
      // Red saturates and carries into the top byte; green 1 doubles without a carry; blue 0x7F doubles.
      {0x0080017F, 0x01FF02FE},
      // The top byte shifts, losing bit 31, and takes no colour.
      {0x80400000, 0x00800000},
      {0x7F000000, 0xFE000000},
      {0xAA3F3F3F, 0x547E7E7E},
      {0x00C0C0C0, 0x01FFFFFF},
      {0x00404040, 0x00808080},
      {0x00000000, 0x00000000},
  };
  for (const auto& c : cases) EXPECT_EQ(DoubleChannels(c.a), c.expected) << std::hex << "0x" << c.a;
}

}  // namespace
}  // namespace kelvane
