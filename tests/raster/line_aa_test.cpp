#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::CountNot;
using testing::FirstDifference;
using testing::GuardedSurface;

struct Line {
  double x0, y0, x1, y1;
};

constexpr Colour kBlue = 0x000000FF, kRed = 0x00FF0000, kWhite = 0x00FFFFFF;

GuardedSurface Draw(Line l, int size, Colour c0, Colour c1, std::int32_t mode = 5) {
  GuardedSurface s(size, size, 0);
  DrawLineAA(l.x0, l.y0, l.x1, l.y1, mode, c0, c1, 256, s.get());
  return s;
}

TEST(DrawLineAA, HorizontalLineWithHalfStepLeftOver) {
  const GuardedSurface s = Draw({2, 3, 6.5, 3}, 16, kWhite, kWhite);
  for (int x = 2; x <= 6; ++x) EXPECT_EQ(s.at(x, 3), 0xFFFFFFFFu) << "x " << x;
  // The last splat, weight 192 at (6.5, 3), gives column 7 weight 144.
  EXPECT_EQ(s.at(7, 3), 0xFF8F8F8Fu);
  EXPECT_EQ(s.at(1, 3), 0u);
  EXPECT_EQ(s.StrayWrite(), "");
}

TEST(DrawLineAA, GradientStepsAndLastSplatColour) {
  const GuardedSurface s = Draw({2, 3, 6.5, 3}, 16, kBlue, kRed);
  const Colour steps[] = {0xFF0000FF, 0xFF3700C7, 0xFF70008E, 0xFFA90055, 0xFFE2001C};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.at(2 + i, 3), steps[i]) << "step " << i;
  // The last splat takes the last step's colour, not colour1.
  EXPECT_EQ(s.at(7, 3), MixColours(0xFFE2001C, 0, 144));
}

TEST(DrawLineAA, WholeLengthEndsOnTheEndPoint) {
  const GuardedSurface s = Draw({2, 3, 6, 3}, 16, kWhite, kWhite);
  for (int x = 2; x <= 6; ++x) EXPECT_EQ(s.at(x, 3), 0xFFFFFFFFu) << "x " << x;
  // Only weight-0 neighbours reach column 7: the top byte set, no colour.
  EXPECT_EQ(s.at(7, 3), 0xFF000000u);
}

TEST(DrawLineAA, ZeroLengthDrawsOneSplatInColour0) {
  const GuardedSurface s = Draw({5, 5, 5, 5}, 16, kWhite, kRed);
  EXPECT_EQ(s.at(5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(s.at(6, 5), 0xFF000000u);
}

// A clipped line draws what the line between its crossings draws.
TEST(DrawLineAA, ClipsToTheCrossings) {
  const struct {
    Line given, clipped;
  } cases[] = {
      {{-10, 5, 50, 5}, {0, 5, 50, 5}},
      {{-10, 20, 110, 80}, {0, 25, 100, 75}},
      // Both ends outside: drawn from P to Q whatever the direction given.
      {{110, 80, -10, 20}, {0, 25, 100, 75}},
      {{5, -10, 5, 50}, {5, 0, 5, 50}},
      {{5, 50, 5, 150}, {5, 50, 5, 100}},
      {{5, -50, 5, 150}, {5, 0, 5, 100}},
      // Through a corner, counted once: from (0, 0) on.
      {{-10, -20, 40, 80}, {0, 0, 40, 80}},
      {{-10, -20, 60, 120}, {0, 0, 50, 100}},
      {{50, 50, -10, -10}, {50, 50, 0, 0}},
      // The inside end point is the first crossing itself.
      {{0, 50, 200, 60}, {0, 50, 100, 55}},
      {{200, 50, 0, 50}, {100, 50, 0, 50}},
  };
  for (const auto& c : cases) {
    const GuardedSurface given = Draw(c.given, 100, kBlue, kRed);
    const GuardedSurface clipped = Draw(c.clipped, 100, kBlue, kRed);
    EXPECT_GT(CountNot(given, 0), 0) << c.given.x0 << "," << c.given.y0;
    EXPECT_EQ(FirstDifference(given, clipped), "")
        << "(" << c.given.x0 << ", " << c.given.y0 << ") to (" << c.given.x1 << ", "
        << c.given.y1 << ")";
    EXPECT_EQ(given.StrayWrite(), "");
  }
}

TEST(DrawLineAA, DrawsNothingWhereNoPartLiesOnTheSurface) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Line cases[] = {
      {-20, 10, -10, 20},   // misses: r = -0.5
      {100, 10, 100, 90},   // on the right border line: every splat refused
      {-10, 0, 50, 0},      // on the top border line
      {0, 50, -100, 40},    // touches the surface only at its inside end (0, 50)
      {0, 50, -inf, 40},    // the same, its far end infinite
      {5, 0, 5, -inf},      // upright, the same at (5, 0)
      {nan, 10, 50, 50},    {10, nan, 50, 50}, {10, 10, nan, 50}, {10, 10, 50, nan},
      {-inf, 10, 50, 50},   {10, 10, inf, inf}, {-1e300, -1e300, 1e300, 1e300 * 0.5},
  };
  for (const auto& l : cases) {
    const GuardedSurface s = Draw(l, 100, kWhite, kWhite);
    // Only weight-0 top bytes may appear; no channel may change.
    bool coloured = false;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) coloured |= (s.at(x, y) & 0x00FFFFFF) != 0;
    EXPECT_FALSE(coloured) << "(" << l.x0 << ", " << l.y0 << ") to (" << l.x1 << ", " << l.y1
                           << ")";
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

TEST(DrawLineAA, UnlistedModesDrawNothing) {
  for (std::int32_t mode : {2, 20, -5}) EXPECT_EQ(CountNot(Draw({2, 2, 12, 9}, 16, kWhite, kRed, mode), 0), 0);
}

TEST(DrawLineAA, LongClippedLinesStayOnTheSurface) {
  GuardedSurface s(64, 48, 0, 80);
  std::uint32_t state = 7;
  const auto next = [&] {
    state = state * 1103515245u + 12345u;
    return (static_cast<double>(state >> 8) / (1 << 24)) * 400.0 - 200.0;
  };
  for (int i = 0; i < 2000; ++i) {
    DrawLineAA(next(), next(), next(), next(), 0, 0x00FF8040, 0x004080FF, 256, s.get());
  }
  EXPECT_EQ(s.StrayWrite(), "");
}

}  // namespace
}  // namespace kelvane
