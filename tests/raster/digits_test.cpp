/*
 * Draws digit strings as strokes on small surfaces and checks shape, spacing and clipping. At a
 * positive scale n each cell starts 3 * n columns after the one before, and a full glyph spans 2 *
 * n + 1 columns and 4 * n + 1 rows. Scale 1 glyphs are compared as text, larger ones pixel by
 * pixel, and the last tests push positions to the ends of the 32-bit range and past them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;

constexpr Colour kInk = 0x00C0FFEE;

// The glyph in cell (1, 1) of a 5 x 7 surface as rows of '#' and '.'.
std::string Bitmap(char digit) {
  // One spare pixel on each side of the 3 x 5 cell shows a stroke that leaves it. A failed check
  // returns a sentence in place of the bitmap, so the caller's comparison fails and prints the
  // reason.
  GuardedSurface s(5, 7, 0);
  const char text[] = {digit, '\0'};
  DrawDigits(text, 1, 1, 1, kInk, s.get());
  std::string rows;
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 5; ++x) {
      const std::uint32_t p = s.at(x, y);
      if ((x == 0 || x == 4 || y == 0 || y == 6) && p != 0) return "drawn outside its 3 x 5 cell";
      if (p != 0 && p != kInk) return "a pixel not in the colour as passed";
      if (x >= 1 && x <= 3 && y >= 1 && y <= 5) rows += p == kInk ? '#' : '.';
    }
    if (y >= 1 && y <= 5) rows += y == 5 ? "" : " ";
  }
  return rows;
}

TEST(DrawDigits, GlyphsAtScaleOne) {
  const char* expected[10] = {
      "### #.# #.# #.# ###", ".#. .#. .#. .#. .#.", "### ..# ### #.. ###", "### ..# ### ..# ###",
      "..# .## .## ### ..#", "### #.. ### ..# ###", "### #.. ### #.# ###", "### ..# ..# .#. .#.",
      "### #.# ### #.# ###", "### #.# ### ..# ###",
  };
  for (int d = 0; d < 10; ++d) EXPECT_EQ(Bitmap(char('0' + d)), expected[d]) << "digit " << d;
}

TEST(DrawDigits, SevenAtScaleTwo) {
  GuardedSurface s(8, 12, 0), expected(8, 12, 0);
  DrawDigits("7", 0, 0, 2, kInk, s.get());
  for (int x = 0; x <= 4; ++x) expected.at(x, 0) = kInk;
  // The slant runs from (4, 0) to (2, 8), a quarter column per row, rounded to the nearest column.
  // Ties go right: row 2 falls on 3.5 and takes column 4, row 6 on 2.5 and takes column 3.
  const int slant[][2] = {{4, 1}, {4, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {2, 7}, {2, 8}};
  for (const auto& p : slant) expected.at(p[0], p[1]) = kInk;
  EXPECT_EQ(FirstDifference(s, expected), "");
}

TEST(DrawDigits, OtherCharactersKeepTheirCellsEmpty) {
  GuardedSurface s(30, 10, 0), expected(30, 10, 0);
  // The cells start at columns 0, 6, 12 and 18. The letter and the space draw nothing but still
  // take up theirs.
  DrawDigits("a1 2", 0, 0, 2, kInk, s.get());
  DrawDigits("1", 6, 0, 2, kInk, expected.get());
  DrawDigits("2", 18, 0, 2, kInk, expected.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  for (int y = 0; y <= 8; ++y) EXPECT_EQ(s.at(8, y), kInk);  // the '1' in column 8
  for (int x = 18; x <= 22; ++x) EXPECT_EQ(s.at(x, 0), kInk);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(s.at(x, y), 0u);
}

TEST(DrawDigits, StopsAfterFiftyCharacters) {
  const std::string sixty(60, '8');
  GuardedSurface s(200, 6, 0), fifty(200, 6, 0), fortyNine(200, 6, 0);
  DrawDigits(sixty.c_str(), 1, 0, 1, kInk, s.get());
  DrawDigits(sixty.substr(0, 50).c_str(), 1, 0, 1, kInk, fifty.get());
  // Without this surface a lower limit would pass unnoticed, as it would cut the sixty and the
  // fifty digits to the same picture.
  DrawDigits(sixty.substr(0, 49).c_str(), 1, 0, 1, kInk, fortyNine.get());
  EXPECT_EQ(FirstDifference(s, fifty), "");
  EXPECT_NE(FirstDifference(s, fortyNine), "");
  EXPECT_EQ(s.at(1 + 49 * 3 + 2, 4), kInk);  // the 50th cell's last column
  EXPECT_EQ(s.at(1 + 50 * 3, 0), 0u);
}

TEST(DrawDigits, ScaleZeroWritesTheCornerPixelPerDigit) {
  GuardedSurface s(8, 8, 0);
  DrawDigits("x", 3, 4, 0, kInk, s.get());
  EXPECT_EQ(testing::CountNot(s, 0), 0);
  // Cells have no width at scale 0, so all three characters share the corner (3, 4). The digit's
  // pixel gets the top byte 0xFF, unlike strokes at larger scales.
  DrawDigits("x7y", 3, 4, 0, kInk, s.get());
  EXPECT_EQ(s.at(3, 4), kInk | 0xFF000000u);
  EXPECT_EQ(testing::CountNot(s, 0), 1);
}

TEST(DrawDigits, NothingForEmptyOrNullText) {
  GuardedSurface s(8, 8, 0);
  DrawDigits("", 1, 1, 1, kInk, s.get());
  DrawDigits(nullptr, 1, 1, 1, kInk, s.get());
  EXPECT_EQ(testing::CountNot(s, 0), 0);
}

TEST(DrawDigits, ColourGoesInAsPassed) {
  // The 0x11 top byte of the background shows whether the old byte was kept or, as expected,
  // replaced by the colour's own zero.
  GuardedSurface s(8, 8, 0x11111111);
  DrawDigits("1", 0, 0, 1, 0x00FFFFFF, s.get());
  EXPECT_EQ(s.at(1, 2), 0x00FFFFFFu);
}

// 3 * scale = 2^30 + 2, so in 32 bits the fifth cell, at 2^32 + 8, would
// wrap round to x = 8 and draw its '8' there. Only the huge '0' of the first
// cell reaches the surface: its top row and left column.
TEST(DrawDigits, HugeScalePositionsDoNotWrap) {
  GuardedSurface s(20, 12, 0, 23);
  DrawDigits("00008", 0, 0, 357913942, kInk, s.get());
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(s.at(x, y), x == 0 || y == 0 ? kInk : 0u) << x << "," << y;
  EXPECT_EQ(s.StrayWrite(), "");
}

// A '1' stroke from row -2^31 to 2^31, beyond the 32-bit range, crosses the
// whole surface in column 0.
TEST(DrawDigits, StrokesBeyondThe32BitRangeDrawTheirTruePixels) {
  GuardedSurface s(6, 10, 0);
  // The stroke of a '1' lies one scale right of its cell's start, at -2^30 + 2^30 = 0, and ends
  // four scales below its top.
  DrawDigits("1", -(1 << 30), std::int32_t(-2147483647 - 1), 1 << 30, kInk, s.get());
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(s.at(x, y), x == 0 ? kInk : 0u) << x << "," << y;
}

TEST(DrawDigits, ExtremeArgumentsStayOnTheSurface) {
  const std::int32_t values[] = {-2147483647 - 1, -7, 0, 3, 2147483647};
  GuardedSurface s(9, 9, 0, -11);
  for (const std::int32_t x : values)
    for (const std::int32_t y : values)
      for (const std::int32_t scale : values) DrawDigits("0123456789", x, y, scale, kInk, s.get());
  EXPECT_EQ(s.StrayWrite(), "");
}

}  // namespace
}  // namespace kelvane
