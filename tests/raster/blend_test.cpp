/*
 * Checks the blend operations on packed 32-bit colours, first against tables worked out by hand
 * and then against rules applied one channel at a time. The tables pin the rounding, clamping and
 * carries at chosen values, and the operations that treat both arguments alike are also run with
 * them swapped. The last test draws 20000 seeded colour pairs and rebuilds the expected words
 * without packed arithmetic. AddWithSpill and MaxChannels are not part of that comparison, so here
 * they rest on their tables alone. DoubleChannels is the one operation whose result does not get a
 * top byte of 0xFF.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/raster.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

// A weight of 256 stands for the whole. It scales a in MixColours, with b taking the rest, but
// scales b in AddWithSpill, where a counts in full.
struct WeightedCase {
  Colour a, b;
  std::int32_t weight;
  Colour expected;
};

// For operations that give the same result with a and b exchanged, so one expected value serves
// both orders.
struct PairCase {
  Colour a, b, expected;
};

// Each channel is (a * w + b * (256 - w)) >> 8, rounded down. Red 0xFF over 0x20 at weight 64
// gives (16320 + 6144) >> 8 = 87, or 0x57.
TEST(MixColours, WeighsEachChannelAndKeepsTheEndsOfTheScaleExact) {
  const WeightedCase cases[] = {
      {0x00FF8040, 0xFF000000, 256, 0xFFFF8040}, {0x00FF8040, 0xFF000000, 128, 0xFF7F4020},
      {0x00FF8040, 0xFF204060, 64, 0xFF575058},  {0x00808080, 0x00000000, 255, 0xFF7F7F7F},
      {0x00FFFFFF, 0x00000000, 1, 0xFF000000},
      // The ends of the scale return one argument's channels exactly.
      {0x12345678, 0xAB9A8B7C, 0, 0xFF9A8B7C},   {0x12345678, 0xAB9A8B7C, 256, 0xFF345678},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MixColours(c.a, c.b, c.weight), c.expected)
        << std::hex << c.a << " " << c.b << " w=" << std::dec << c.weight;
}

// The weighted b is added to a, and what a channel has above 255 is shared out. Red 0xFF + 0xFF =
// 510 has an excess of 255, so green and blue each gain 255 >> 2 = 63, or 0x3F.
TEST(AddWithSpill, AChannelsExcessSpillsAQuarterIntoEachOther) {
  const WeightedCase cases[] = {
      {0x00000000, 0x00FF8040, 256, 0xFFFF8040}, {0xFF000000, 0x00FF8040, 128, 0xFF7F4020},
      {0xFFFF0000, 0x00FF0000, 256, 0xFFFF3F3F}, {0xFF800000, 0x00FF0000, 256, 0xFFFF2020},
      {0xFFF00000, 0x00200000, 256, 0xFFFF0404}, {0xFFFFFF00, 0x00FFFF00, 256, 0xFFFFFF7F},
      {0xFF808080, 0x00808080, 256, 0xFFFFFFFF}, {0xFF102030, 0x00FFFFFF, 0, 0xFF102030},
      // A sum of exactly 255 spills nothing; 256 has an excess of 1, which
      // alone gives the others (1 + 0) >> 2 = 0.
      {0x00FF0000, 0x00000000, 256, 0xFFFF0000}, {0x00FF0000, 0x00010000, 256, 0xFFFF0000},
      // Excesses 3 and 3: blue gains (3 + 3) >> 2 = 1, where a quarter of
      // each taken apart would give it nothing.
      {0x00FEFE00, 0x00040400, 256, 0xFFFFFF01},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AddWithSpill(c.a, c.b, c.weight), c.expected)
        << std::hex << c.a << " " << c.b << " w=" << std::dec << c.weight;
}

// The second row tells a choice per channel from a comparison of whole words, which would return
// 0x302010 and lose blue's 0x30.
TEST(MaxChannels, TakesTheLargerOfEachChannelEitherWayRound) {
  const PairCase cases[] = {{0x00FF0000, 0x0000FF00, 0xFFFFFF00},
                            {0x00102030, 0x00302010, 0xFF302030},
                            {0x12345678, 0x00000000, 0xFF345678}};
  for (const auto& c : cases) {
    EXPECT_EQ(MaxChannels(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(MaxChannels(c.b, c.a), c.expected) << "not symmetric";
  }
}

// The lowest bit of each channel is dropped before adding. 0xFF + 0x01 therefore becomes 0xFE +
// 0x00 = 0xFE without a carry, and 0x80 + 0x80 = 0x100 saturates to the same 0xFE.
TEST(AddSaturating, SumsTheHighBitsAndSaturatesAt0xFE) {
  const PairCase cases[] = {{0x00804020, 0x00808080, 0xFFFEC0A0},
                            {0x00FF0000, 0x00010203, 0xFFFE0202},
                            {0x00123456, 0x00000000, 0xFF123456},
                            {0x00FFFFFF, 0x00FFFFFF, 0xFFFEFEFE},
                            // Odd channels lose their lowest bit though nothing overflows.
                            {0x00010101, 0x00000000, 0xFF000000},
                            // Top bytes take no part.
                            {0xFF804020, 0xFF808080, 0xFFFEC0A0}};
  for (const auto& c : cases) {
    EXPECT_EQ(AddSaturating(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(AddSaturating(c.b, c.a), c.expected) << "not symmetric";
  }
}

// 0xF0 + 0x20 = 0x110 leaves 0x10. A sum of exactly 0x100 leaves 0, the same as a sum that does
// not overflow.
TEST(AddKeepOverflow, KeepsOnlyWhatTheHighBitsSumOverflows) {
  const PairCase cases[] = {{0x00F0F0F0, 0x00202020, 0xFF101010},
                            {0x00F08010, 0x00208010, 0xFF100000},
                            {0x00FFFFFF, 0x00FFFFFF, 0xFFFCFCFC},
                            {0x00804020, 0x00808080, 0xFF000000},
                            {0x00FFFFFF, 0x00000000, 0xFF000000},
                            {0x7FF0F0F0, 0xFF202020, 0xFF101010}};
  for (const auto& c : cases) {
    EXPECT_EQ(AddKeepOverflow(c.a, c.b), c.expected) << std::hex << c.a << " " << c.b;
    EXPECT_EQ(AddKeepOverflow(c.b, c.a), c.expected) << "not symmetric";
  }
}

// In 0x00408000 green's 0x80 saturates to 0xFF and its top bit moves into red, so red becomes 0x40
// * 2 + 1 = 0x81.
TEST(DoubleChannels, SaturatesEachChannelAndCarriesItsTopBitUp) {
  const struct {
    Colour a, expected;
  } cases[] = {{0x00102030, 0x00204060}, {0x00408000, 0x0081FF00}, {0x00FF8040, 0x01FFFF80},
               {0xFF7F7F7F, 0xFEFEFEFE}, {0xFF808080, 0xFFFFFFFF}, {0xFF000080, 0xFE0001FF},
               {0x00000000, 0x00000000}, {0xFFFFFFFF, 0xFFFFFFFF}};
  for (const auto& c : cases) EXPECT_EQ(DoubleChannels(c.a), c.expected) << std::hex << c.a;
}

// The carry-mask forms must equal the channel-by-channel descriptions.
TEST(BlendOperations, PackedFormsMatchChannelwiseRules) {
  // The fixed seed repeats the same colours and weights on each run, so a failure can be
  // reproduced.
  testing::Seeded random(12345);
  const auto next = [&] { return random.Word(); };
  const auto channel = [](Colour c, int shift) { return (c >> shift) & 0xFFu; };
  for (int i = 0; i < 20000; ++i) {
    const Colour a = next(), b = next();
    // doubled starts at 0 because its top byte is worked out from a below; the other two have a
    // constant 0xFF there.
    Colour saturating = 0xFF000000u, overflow = 0xFF000000u, doubled = 0;
    for (int shift : {0, 8, 16}) {
      const std::uint32_t s = (channel(a, shift) & 0xFE) + (channel(b, shift) & 0xFE);
      saturating |= (s < 256 ? s : 0xFE) << shift;
      overflow |= (s >= 256 ? s - 256 : 0) << shift;
      // A doubled channel is even, so the carry from below can be set with an OR and goes no
      // further up.
      std::uint32_t d = channel(a, shift) < 128 ? channel(a, shift) * 2 : 0xFF;
      // The top bit of the channel below carries into this one's lowest bit.
      if (shift > 0 && channel(a, shift - 8) >= 128) d |= 1;
      doubled |= d << shift;
    }
    // The mask drops bit 31 of a, shifted out of the byte, and leaves bit 24 clear for red's
    // carry.
    doubled |= (((a >> 24) << 1) & 0xFE) << 24;
    if (channel(a, 16) >= 128) doubled |= 1u << 24;
    // Weights across the scale and beyond it, where the arithmetic wraps.
    const std::int32_t weight = i % 4 == 0 ? static_cast<std::int32_t>(next())
                                           : static_cast<std::int32_t>(next() % 600) - 150;
    // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined. At weight
    // 300, 256u - w is 2^32 - 44; with a at 0 and b at 255 the channel comes out as 0xD4.
    const std::uint32_t w = static_cast<std::uint32_t>(weight);
    Colour mixed = 0xFF000000u;
    for (int shift : {0, 8, 16})
      mixed |= (((channel(a, shift) * w + channel(b, shift) * (256u - w)) >> 8) & 0xFF) << shift;
    // Fatal checks end the test at the first mismatch instead of reporting thousands of pairs.
    ASSERT_EQ(MixColours(a, b, weight), mixed) << std::hex << a << " " << b << std::dec << " w=" << weight;
    ASSERT_EQ(AddSaturating(a, b), saturating) << std::hex << a << " " << b;
    ASSERT_EQ(AddKeepOverflow(a, b), overflow) << std::hex << a << " " << b;
    ASSERT_EQ(DoubleChannels(a), doubled) << std::hex << a;
  }
}

}  // namespace
}  // namespace kelvane
