/*
 * Checks FillTriangle, which orders the corners by row and cuts the triangle at the middle one
 * into two row trapezoids, an upper and a lower. The cut point lies on the long edge, from the top
 * corner to the bottom one, with its column xm and colour cm interpolated there. The first tests
 * rebuild this from FillRowTrapezoid or DrawLine calls, and later ones compare with
 * ReferenceTriangle on a second surface. Corners too far out for that are checked against computed
 * colours or for stray writes alone.
 */
#include <gtest/gtest.h>

#include <array>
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

constexpr Colour kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

TEST(FillTriangle, SplitsAtTheMiddleCornerIntoTwoRowTrapezoids) {
  GuardedSurface s(12, 10, 0x00404040), expected(12, 10, 0x00404040);
  // The weight 109 is blue's share of 256 in cm: red is 255 * 147 / 256 = 146 (0x92) and blue 255
  // * 109 / 256 = 108 (0x6C), with 0xFF on top from the mixing.
  FillTriangle(2, 1, 9, 4, 4, 8, kRed, kGreen, kBlue, s.get());
  // xm = 2 + (2 * 3) / 7 = 2; cm = MixColours(blue, red, 3 * 256 / 7 = 109).
  FillRowTrapezoid(2, 2, 1, 2, 9, 4, kRed, kRed, 0xFF92006C, kGreen, expected.get());
  // The lower piece starts on row 4, where the upper one ends, so the fill on that row is blended
  // twice. Leaving the shared row out of either piece would change its pixels.
  FillRowTrapezoid(2, 9, 4, 4, 4, 8, 0xFF92006C, kGreen, kBlue, kBlue, expected.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_EQ(s.StrayWrite(), "");
}

TEST(FillTriangle, MiddleEdgePositionTruncatesTowardZero) {
  // xm = 10 + (-5 * 1) / 2 = 8, not 7.
  const Colour cm = MixColours(kBlue, kRed, 128);
  // The third surface holds what rounding down would give, -5 / 2 = -3 and so column 7. It has to
  // differ, or the match with expected could not tell the two roundings apart.
  GuardedSurface s(12, 4, 0), expected(12, 4, 0), floored(12, 4, 0);
  FillTriangle(10, 0, 0, 1, 5, 2, kRed, kGreen, kBlue, s.get());
  FillRowTrapezoid(10, 10, 0, 8, 0, 1, kRed, kRed, cm, kGreen, expected.get());
  FillRowTrapezoid(8, 0, 1, 5, 5, 2, cm, kGreen, kBlue, kBlue, expected.get());
  FillRowTrapezoid(10, 10, 0, 7, 0, 1, kRed, kRed, cm, kGreen, floored.get());
  FillRowTrapezoid(7, 0, 1, 5, 5, 2, cm, kGreen, kBlue, kBlue, floored.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_NE(FirstDifference(s, floored), "");
}

TEST(FillTriangle, OneRowDrawsTheFirstToTheThirdCornerOnly) {
  GuardedSurface s(12, 8, 0), expected(12, 8, 0);
  FillTriangle(1, 5, 9, 5, 6, 5, kRed, kGreen, kBlue, s.get());
  // DrawLine takes the colour of its end point first: blue belongs to (6, 5), as the last check
  // confirms. The second corner, at x = 9, lies beyond the line and leaves no mark.
  DrawLine(1, 5, 6, 5, kBlue, kRed, expected.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_EQ(s.at(9, 5), 0u);
  EXPECT_EQ(s.at(6, 5), 0xFF0000FFu);
}

TEST(FillTriangle, CornerOrderDoesNotMatter) {
  // The rows 1, 6 and 12 differ, so sorting by row has a single outcome. With the corners on one
  // row their order does count, since only the first and third are joined there.
  const std::array<std::int32_t, 2> corners[3] = {{3, 1}, {14, 6}, {6, 12}};
  const Colour colours[3] = {kRed, kGreen, kBlue};
  GuardedSurface first(16, 14, 0x00102030);
  FillTriangle(3, 1, 14, 6, 6, 12, kRed, kGreen, kBlue, first.get());
  const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const auto& o : orders) {
    GuardedSurface s(16, 14, 0x00102030);
    // Each colour is looked up with the same index as its corner, so the six calls describe one
    // triangle and not six differently coloured ones.
    FillTriangle(corners[o[0]][0], corners[o[0]][1], corners[o[1]][0], corners[o[1]][1],
                 corners[o[2]][0], corners[o[2]][1], colours[o[0]], colours[o[1]], colours[o[2]],
                 s.get());
    EXPECT_EQ(FirstDifference(s, first), "") << o[0] << o[1] << o[2];
  }
}

// Flat top and flat bottom: one piece fills nothing and only outlines.
TEST(FillTriangle, FlatTopAndBottomMatchTheirPieces) {
  GuardedSurface s(12, 10, 0), expected(12, 10, 0);
  // The first two corners share row 2, so the upper piece is that row alone and contributes the
  // outline of the top side.
  FillTriangle(1, 2, 10, 2, 5, 8, kRed, kGreen, kBlue, s.get());
  testing::ReferenceTriangle(1, 2, 10, 2, 5, 8, kRed, kGreen, kBlue, expected);
  EXPECT_EQ(FirstDifference(s, expected), "");
  s.Fill(0);
  expected.Fill(0);
  // Here the middle corner is on the last row: xm = 5 + (5 * 7) / 7 = 10, the column of corner 2
  // itself, and the lower piece is row 8 alone.
  FillTriangle(5, 1, 1, 8, 10, 8, kRed, kGreen, kBlue, s.get());
  testing::ReferenceTriangle(5, 1, 1, 8, 10, 8, kRed, kGreen, kBlue, expected);
  EXPECT_EQ(FirstDifference(s, expected), "");
  // Corner 2 is the end of the bottom side and a one-pixel outline of its own.
  EXPECT_EQ(s.at(10, 8), 0xFF0000FFu);
}

TEST(FillTriangle, ClippedFillEqualsFullLoopOnRandomTriangles) {
  Seeded random(31);
  GuardedSurface actual(41, 29, 0, 45), expected(41, 29, 0, 45);
  for (int i = 0; i < 1500; ++i) {
    // The reaches take turns, so x runs over -10 to 51, -80 to 121 or -500 to 541, and the share
    // of the triangle that is clipped away grows with them.
    const std::int64_t reach = i % 3 == 0 ? 10 : i % 3 == 1 ? 80 : 500;
    const auto x = [&] { return std::int32_t(random.In(-reach, 41 + reach)); };
    const auto y = [&] { return std::int32_t(random.In(-reach, 29 + reach)); };
    // Separate declarators are evaluated from left to right, so the generator's values go to the
    // coordinates in the order written.
    const std::int32_t x0 = x(), y0 = y(), x1 = x(), y1 = y(), x2 = x(), y2 = y();
    const Colour c0 = Colour(random.Next()), c1 = Colour(random.Next()), c2 = Colour(random.Next());
    actual.Fill(0x00808080);
    expected.Fill(0x00808080);
    FillTriangle(x0, y0, x1, y1, x2, y2, c0, c1, c2, actual.get());
    testing::ReferenceTriangle(x0, y0, x1, y1, x2, y2, c0, c1, c2, expected);
    ASSERT_EQ(FirstDifference(actual, expected), "")
        << x0 << "," << y0 << " " << x1 << "," << y1 << " " << x2 << "," << y2;
    ASSERT_EQ(actual.StrayWrite(), "");
  }
}

// Thin slivers along a long edge whose product (x2 - x0) * (y1 - y0) is
// 2^31 or more: beyond 32 bits, still within the reference's reach.
TEST(FillTriangle, ClippedFillEqualsFullLoopOnLongSlivers) {
  GuardedSurface actual(30, 20, 0), expected(30, 20, 0);
  for (const std::int32_t size : {1 << 16, 3 << 16, 1 << 22}) {
    // The long edge passes through (10, 10) for each size and the middle corner is (13, 10), so
    // the widest row, about 3 pixels, is on the surface. For 1 << 16 the product is 65536 * 32768
    // = 2^31.
    const std::int32_t x0 = 10 - size / 2, y0 = 10 - size / 2;
    FillTriangle(x0, y0, x0 + size / 2 + 3, y0 + size / 2, x0 + size, y0 + size, kRed, kGreen,
                 kBlue, actual.get());
    testing::ReferenceTriangle(x0, y0, x0 + size / 2 + 3, y0 + size / 2, x0 + size, y0 + size,
                               kRed, kGreen, kBlue, expected);
    EXPECT_EQ(FirstDifference(actual, expected), "") << size;
    EXPECT_NE(testing::CountNot(actual, 0), 0);
  }
}

// Corners at the ends of the 32-bit range: (x2 - x0) * (y1 - y0) is near
// 2^63. The long edge runs along the diagonal x = y, so pixels left of it
// are filled once (twice on the middle row, 10), the diagonal is outlined
// (graded towards the mixed colour on the middle row, so 0xFF on top) and
// pixels right of it stay untouched.
TEST(FillTriangle, HugeCornersFillTheirTrueInterior) {
  const Colour colour = 0x00FF8000, background = 0x00204060;
  GuardedSurface s(40, 30, background, 43);
  // The product is (2^32 - 1) * (2^31 + 10), just beyond a signed 64-bit integer, yet xm has to
  // come out as exactly 10. The other two edges stay far left of column 0 on the visible rows, so
  // only the diagonal bounds the fill.
  FillTriangle(kMin, kMin, kMin, 10, kMax, kMax, colour, colour, colour, s.get());
  const Colour once = MixColours(colour, background, 128), twice = MixColours(colour, once, 128);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // The diagonal is tested first because the outline is drawn after the fill: (10, 10) is on
      // the middle row too, but shows the outline and not the double blend.
      const std::uint32_t want = x == y ? colour | 0xFF000000u : x > y ? background : y == 10 ? twice : once;
      ASSERT_EQ(s.at(x, y), want) << "(" << x << ", " << y << ")";
    }
  EXPECT_EQ(s.StrayWrite(), "");
}

TEST(FillTriangle, ExtremeCornersStayOnTheSurface) {
  const std::int32_t values[] = {kMin, -1, 3, kMax};
  GuardedSurface s(7, 6, 0, -9);
  // The 4^6 = 4096 triangles include ones with equal corners or a single row, besides those
  // spanning the whole 32-bit range.
  for (const std::int32_t x0 : values)
    for (const std::int32_t y0 : values)
      for (const std::int32_t x1 : values)
        for (const std::int32_t y1 : values)
          for (const std::int32_t x2 : values)
            for (const std::int32_t y2 : values)
              FillTriangle(x0, y0, x1, y1, x2, y2, kRed, kGreen, kBlue, s.get());
  EXPECT_EQ(s.StrayWrite(), "");
  // Some of them must reach the surface; if nothing were drawn at all, the check for stray writes
  // would pass without having tested anything.
  EXPECT_NE(testing::CountNot(s, 0), 0);
}

}  // namespace
}  // namespace kelvane
