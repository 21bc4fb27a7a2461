/*
 * Checks the column-wise gradient fill between two edges, first against pixels worked out by hand,
 * then against a reference fill drawn on a second surface of the same size. Each call gives two
 * columns, each with a row on edge A and one on edge B, then four colours. The comparisons cover
 * whole surfaces, so a pixel drawn in excess fails as surely as a missing one. Corners far outside
 * the surface test the clipping and the width of the arithmetic.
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

constexpr Colour kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF, kWhite = 0x00FFFFFF;

// Rows 0 to 3 between columns 0 and 2: each column holds the gradient
// 0, 64, 128, 192 from edge A's colour, written outright; the outlines then
// write rows 0 and 3.
TEST(FillColumnTrapezoid, OpaqueGradientColumns) {
  GuardedSurface s(4, 6, 0x00777777);
  FillColumnTrapezoid(0, 0, 3, 2, 0, 3, kRed, kBlue, kRed, kBlue, s.get());
  // Four rows give steps of 256 / 4 = 64, so row 1 mixes red 255 * 192 / 256 = 0xBF with blue 255
  // * 64 / 256 = 0x3F. Mixed pixels carry 0xFF in the top byte; the outline rows hold the colour
  // as passed, with 0.
  const std::uint32_t column[] = {0x00FF0000, 0xFFBF003F, 0xFF7F007F, 0x000000FF};
  for (int x = 0; x <= 2; ++x)
    for (int y = 0; y < 4; ++y) EXPECT_EQ(s.at(x, y), column[y]) << "(" << x << ", " << y << ")";
  EXPECT_EQ(testing::CountNot(s, 0x00777777), 12);
}

// The corners swap with their columns but the colours do not: red and green belong to column 1 in
// both calls, though the first names column 9 first.
TEST(FillColumnTrapezoid, ColoursStayWithTheSmallerColumn) {
  GuardedSurface given(12, 10, 0), ordered(12, 10, 0);
  FillColumnTrapezoid(9, 2, 8, 1, 3, 7, kRed, kGreen, kBlue, kWhite, given.get());
  FillColumnTrapezoid(1, 3, 7, 9, 2, 8, kRed, kGreen, kBlue, kWhite, ordered.get());
  EXPECT_EQ(FirstDifference(given, ordered), "");
  // The left column's inner pixels grade from red (edge A, row 3) to green.
  EXPECT_EQ(given.at(1, 4), MixColours(kGreen, kRed, 256 / 5));
  // Row 4 is two steps below row 2 in a column of 8 - 2 + 1 = 7 rows, hence weight 512 / 7 = 73.
  EXPECT_EQ(given.at(9, 4), MixColours(kWhite, kBlue, 2 * 256 / 7));
}

// Edge A covers rows 1 to 4 and edge B rows 6 to 10; row 5 between them must stay 0.
TEST(FillColumnTrapezoid, OneColumnDrawsOnlyTheOutlines) {
  GuardedSurface s(6, 12, 0), expected(6, 12, 0);
  FillColumnTrapezoid(2, 1, 6, 2, 4, 10, kRed, kBlue, kRed, kBlue, s.get());
  for (int y = 1; y <= 4; ++y) expected.at(2, y) = kRed;
  for (int y = 6; y <= 10; ++y) expected.at(2, y) = kBlue;
  EXPECT_EQ(FirstDifference(s, expected), "");
}

// Corners off the surface are clipped: the pixels on it are those of the
// whole fill.
TEST(FillColumnTrapezoid, ClippedFillEqualsFullLoopOnRandomTrapezoids) {
  Seeded random(51);
  GuardedSurface actual(29, 33, 0, 31), expected(29, 33, 0, 31);
  for (int i = 0; i < 1500; ++i) {
    const std::int64_t reach = i % 3 == 0 ? 8 : i % 3 == 1 ? 60 : 400;
    const auto x = [&] { return std::int32_t(random.In(-reach, 29 + reach)); };
    const auto y = [&] { return std::int32_t(random.In(-reach, 33 + reach)); };
    // Separate declarators draw in a fixed order; as call arguments the draws would have no
    // specified order.
    const std::int32_t x0 = x(), yA0 = y(), yB0 = y(), x1 = x(), yA1 = y(), yB1 = y();
    const Colour c[4] = {Colour(random.Next()), Colour(random.Next()), Colour(random.Next()),
                         Colour(random.Next())};
    actual.Fill(0x00010203);
    expected.Fill(0x00010203);
    FillColumnTrapezoid(x0, yA0, yB0, x1, yA1, yB1, c[0], c[1], c[2], c[3], actual.get());
    testing::ReferenceColumnTrapezoid(x0, yA0, yB0, x1, yA1, yB1, c[0], c[1], c[2], c[3], expected);
    ASSERT_EQ(FirstDifference(actual, expected), "")
        << x0 << ", " << yA0 << ", " << yB0 << ", " << x1 << ", " << yA1 << ", " << yB1;
    ASSERT_EQ(actual.StrayWrite(), "");
  }
}

// Columns 2^23 apart whose edges move 2^26 rows: products beyond 32 bits.
TEST(FillColumnTrapezoid, ClippedFillEqualsFullLoopOnFarApartColumns) {
  GuardedSurface actual(20, 30, 0), expected(20, 30, 0);
  // Column 10 lies midway, where the edges pass rows 15 and 20; the product there is 2^22 * 2^26 =
  // 2^48.
  const std::int32_t n = 1 << 23, x0 = 10 - n / 2, move = 1 << 26;
  FillColumnTrapezoid(x0, 15 - move / 2, 18 - move / 2, x0 + n, 15 + move / 2, 22 + move / 2, kRed,
                      kGreen, kBlue, kWhite, actual.get());
  testing::ReferenceColumnTrapezoid(x0, 15 - move / 2, 18 - move / 2, x0 + n, 15 + move / 2,
                                    22 + move / 2, kRed, kGreen, kBlue, kWhite, expected);
  EXPECT_EQ(FirstDifference(actual, expected), "");
  // Two empty surfaces would also compare equal.
  EXPECT_NE(testing::CountNot(actual, 0), 0);
}

TEST(FillColumnTrapezoid, ExtremeCornersStayOnTheSurface) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::int32_t values[] = {kMin, -3, 0, 4, kMax};
  GuardedSurface s(7, 9, 0, -12);
  // Flipping the lowest bit of yB0 gives a neighbouring row without overflow, even at kMin and
  // kMax.
  for (const std::int32_t x0 : values)
    for (const std::int32_t yA0 : values)
      for (const std::int32_t yB0 : values)
        for (const std::int32_t yA1 : values)
          for (const std::int32_t x1 : {kMin, 2, kMax})
            FillColumnTrapezoid(x0, yA0, yB0, x1, yA1, yB0 ^ 1, kRed, kBlue, kGreen, kRed, s.get());
  EXPECT_EQ(s.StrayWrite(), "");
  EXPECT_NE(testing::CountNot(s, 0), 0);
}

}  // namespace
}  // namespace kelvane
