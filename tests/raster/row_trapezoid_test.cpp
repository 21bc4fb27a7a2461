/*
 * Checks FillRowTrapezoid, which fills the rows between two edges at half strength and then draws
 * both edges as lines. The x and colour arguments name both corners on row y0, then both on row
 * y1; edge A joins the first of each pair, edge B the second. Small cases spell out their pixels,
 * while the random and far-apart ones repeat the call with ReferenceRowTrapezoid on a second
 * surface with the same background and compare the two.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/reference_raster.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;
using testing::Seeded;

// The top byte is 0 in all three. Blending sets it to 0xFF, so an outline written as given
// (0x00FF0000) can be told from a filled pixel (0xFF5F001F).
constexpr Colour kRed = 0x00FF0000, kBlue = 0x000000FF, kGreen = 0x0000FF00;

TEST(FillRowTrapezoid, FillsTranslucentlyThenDrawsTheEdgesOpaque) {
  GuardedSurface s(6, 4, 0);
  // Pixel 1 is 64 parts of 256 blue: red 255 * 192 / 256 = 191 and blue 255 * 64 / 256 = 63,
  // halved over black to 95 and 31, hence 0xFF5F001F.
  FillRowTrapezoid(0, 3, 0, 0, 3, 2, kRed, kBlue, kRed, kBlue, s.get());
  for (int y = 0; y <= 2; ++y) {
    // Gradient 0, 64, 128, 192 blended with black at half strength; then
    // the one-coloured outlines write their colours unchanged.
    const std::uint32_t row[] = {0x00FF0000, 0xFF5F001F, 0xFF3F003F, 0x000000FF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(x, y), row[x]) << "(" << x << ", " << y << ")";
  }
  // Both end rows count: rows 0 to 2 of 4 pixels make 12, and row 3 stays untouched.
  EXPECT_EQ(testing::CountNot(s, 0), 12);
  EXPECT_EQ(s.StrayWrite(), "");
}

TEST(FillRowTrapezoid, SidesGivenBottomFirstAreExchanged) {
  GuardedSurface given(12, 10, 0x00203040), exchanged(12, 10, 0x00203040);
  // Both calls name the same corners, red (1, 7), green (9, 7), blue (3, 1) and white (6, 1). A
  // side moves as a whole, its row with both x and both colours, while A stays A and B stays B.
  FillRowTrapezoid(1, 9, 7, 3, 6, 1, kRed, kGreen, kBlue, 0x00FFFFFF, given.get());
  FillRowTrapezoid(3, 6, 1, 1, 9, 7, kBlue, 0x00FFFFFF, kRed, kGreen, exchanged.get());
  EXPECT_EQ(FirstDifference(given, exchanged), "");
}

TEST(FillRowTrapezoid, OneRowDrawsOnlyTheOutlines) {
  GuardedSurface s(12, 6, 0);
  FillRowTrapezoid(1, 6, 3, 4, 10, 3, kRed, kBlue, kRed, kBlue, s.get());
  GuardedSurface expected(12, 6, 0);
  // Each outline runs along row 3 from its edge's x on one side to its x on the other. Pixel 5,
  // between the two, keeps the background because no fill takes place.
  for (int x = 1; x <= 4; ++x) expected.at(x, 3) = kRed;
  for (int x = 6; x <= 10; ++x) expected.at(x, 3) = kBlue;
  EXPECT_EQ(FirstDifference(s, expected), "");
}

// The fill is translucent: a second call moves each inner pixel halfway
// again, while the outlines are written outright both times.
TEST(FillRowTrapezoid, FillIsNotIdempotentButOutlinesAre) {
  const Colour start = 0x00FFFFFF;
  GuardedSurface s(10, 6, start);
  FillRowTrapezoid(1, 8, 0, 1, 8, 5, kBlue, kBlue, kBlue, kBlue, s.get());
  // With one colour at the four corners the gradient plays no part, so only the blending shows:
  // the red of the white background goes from 255 to 127, and to 63 after the second call.
  EXPECT_EQ(s.at(4, 2), MixColours(kBlue, start, 128));
  FillRowTrapezoid(1, 8, 0, 1, 8, 5, kBlue, kBlue, kBlue, kBlue, s.get());
  EXPECT_EQ(s.at(4, 2), MixColours(kBlue, MixColours(kBlue, start, 128), 128));
  EXPECT_EQ(s.at(1, 2), kBlue);
  EXPECT_EQ(s.at(8, 2), kBlue);
}

// Crossing edges: each span runs from the smaller to the larger edge.
TEST(FillRowTrapezoid, CrossingEdgesFillBothTriangles) {
  GuardedSurface s(12, 9, 0), expected(12, 9, 0);
  // On row 4 edge A is at 1 + 9 * 4 / 8 = 5 and edge B at 10 - 9 * 4 / 8 = 6; on row 5 they are at
  // 6 and 5, so from there B is the left end.
  FillRowTrapezoid(1, 10, 0, 10, 1, 8, kRed, kGreen, kBlue, kRed, s.get());
  testing::ReferenceRowTrapezoid(1, 10, 0, 10, 1, 8, kRed, kGreen, kBlue, kRed, expected);
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_EQ(s.at(5, 4) >> 24, 0xFFu);  // the crossing row is filled
}

// Draws one trapezoid both ways over the same random background. An ASSERT that fails here leaves
// only this helper, so the caller's loop goes on to its next case.
void ExpectSameAsFullLoop(std::int32_t xA0, std::int32_t xB0, std::int32_t y0, std::int32_t xA1,
                          std::int32_t xB1, std::int32_t y1, Seeded& random,
                          GuardedSurface& actual, GuardedSurface& expected) {
  const Colour c[4] = {Colour(random.Next()), Colour(random.Next()), Colour(random.Next()),
                       Colour(random.Next())};
  const Colour background = Colour(random.Next());
  actual.Fill(background);
  expected.Fill(background);
  FillRowTrapezoid(xA0, xB0, y0, xA1, xB1, y1, c[0], c[1], c[2], c[3], actual.get());
  testing::ReferenceRowTrapezoid(xA0, xB0, y0, xA1, xB1, y1, c[0], c[1], c[2], c[3], expected);
  ASSERT_EQ(FirstDifference(actual, expected), "")
      << xA0 << ", " << xB0 << ", " << y0 << ", " << xA1 << ", " << xB1 << ", " << y1;
  ASSERT_EQ(actual.StrayWrite(), "");
}

TEST(FillRowTrapezoid, ClippedFillEqualsFullLoopOnRandomTrapezoids) {
  Seeded random(21);
  GuardedSurface actual(37, 23, 0, 41), expected(37, 23, 0, 41);
  for (int i = 0; i < 1500; ++i) {
    // The three reaches take turns: x runs over -8 to 45, -60 to 97 or -400 to 437, from
    // trapezoids mostly on the surface to ones mostly clipped away.
    const std::int64_t reach = i % 3 == 0 ? 8 : i % 3 == 1 ? 60 : 400;
    const auto x = [&] { return std::int32_t(random.In(-reach, 37 + reach)); };
    const auto y = [&] { return std::int32_t(random.In(-reach, 23 + reach)); };
    ExpectSameAsFullLoop(x(), x(), y(), x(), x(), y(), random, actual, expected);
  }
}

// Long slivers whose rows (2^23 and 2^24) and edge moves (up to 2^28 pixels)
// make every t and edge product overflow 32 bits; each crosses row 10 of the
// surface.
TEST(FillRowTrapezoid, ClippedFillEqualsFullLoopOnFarApartRows) {
  Seeded random(22);
  GuardedSurface actual(30, 20, 0, -30), expected(30, 20, 0, -30);
  for (int i = 0; i < 4; ++i) {
    const std::int64_t rows = std::int64_t{1} << (23 + i % 2);
    // With y0 at most -rows / 4 and the other side at y0 + rows >= 20, the trapezoid starts above
    // the surface and ends below its last row, 19.
    const std::int64_t y0 = -random.In(rows / 4, rows - 20);
    const std::int64_t x0 = random.In(-(1 << 26), 1 << 26), spread = random.In(0, 40);
    // Through (cx, 10): x0 + (x1 - x0) * (10 - y0) / rows = cx.
    const std::int64_t cx = random.In(0, 29);
    const std::int64_t x1 = x0 + (cx - x0) * rows / (10 - y0);
    // Edge B starts spread pixels right of edge A and ends as many left of it, so the edges also
    // cross, halfway down.
    ExpectSameAsFullLoop(std::int32_t(x0), std::int32_t(x0 + spread), std::int32_t(y0),
                         std::int32_t(x1), std::int32_t(x1 - spread), std::int32_t(y0 + rows),
                         random, actual, expected);
    // The background is random, so corner pixels serve as the colours to compare with. Both counts
    // are 0 only if the surface has a single colour, as when nothing was drawn.
    EXPECT_NE(testing::CountNot(actual, actual.at(0, 0)) + testing::CountNot(actual, actual.at(29, 19)), 0) << i;
  }
}

TEST(FillRowTrapezoid, ExtremeCornersStayOnTheSurface) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t values[] = {kMin, -3, 0, 4, kMax};
  GuardedSurface s(9, 7, 0, 12);
  // The last x is xB0 ^ 1, a neighbour of xB0 that cannot overflow: kMax gives kMax - 1 and kMin
  // gives kMin + 1. Where y1 is above y0 the sides are exchanged as well.
  for (const std::int32_t xA0 : values)
    for (const std::int32_t xB0 : values)
      for (const std::int32_t y0 : values)
        for (const std::int32_t xA1 : values)
          for (const std::int32_t y1 : {kMin, 2, kMax})
            FillRowTrapezoid(xA0, xB0, y0, xA1, xB0 ^ 1, y1, kRed, kBlue, kGreen, kRed, s.get());
  EXPECT_EQ(s.StrayWrite(), "");
}

}  // namespace
}  // namespace kelvane
