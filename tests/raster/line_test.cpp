#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/reference_raster.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;
using testing::ReferenceLine;
using testing::Seeded;

constexpr Colour kBlue = 0x000000FF, kRed = 0x00FF0000;
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct Pixel {
  int x, y;
};

// Each line drawn with colour1 red and colour0 blue: the pixels must be the
// listed ones in walk order, the k-th with weight k * 256 / D of the colour of
// the end the walk runs to, and no others.
TEST(DrawLine, PixelOrderAndRounding) {
  const struct {
    int x0, y0, x1, y1;
    bool walkedFromEnd;  // exchanged so that the major coordinate grows
    std::vector<Pixel> pixels;
  } cases[] = {
      {0, 0, 10, 3, false,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
      {10, 3, 0, 0, true,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 3}, {10, 3}}},
      // Not the mirror image of the first: the row changes at x = 2, 6 and 9.
      {0, 3, 10, 0, false,
       {{0, 3}, {1, 3}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 1}, {7, 1}, {8, 1}, {9, 0}, {10, 0}}},
      {2, 0, 1, 4, false, {{2, 0}, {2, 1}, {2, 2}, {1, 3}, {1, 4}}},
      {0, 5, 3, 0, true, {{3, 0}, {2, 1}, {2, 2}, {1, 3}, {1, 4}, {0, 5}}},
      {0, 0, 2, 1, false, {{0, 0}, {1, 1}, {2, 1}}},
      // |dx| = |dy| walks along y; |dx| = |dy| + 1 along x.
      {0, 0, 5, 5, false, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {5, 5, 0, 0, true, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {0, 0, 4, 3, false, {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}}},
  };
  for (const auto& c : cases) {
    GuardedSurface s(16, 16, 0);
    DrawLine(c.x0, c.y0, c.x1, c.y1, kRed, kBlue, s.get());
    GuardedSurface expected(16, 16, 0);
    const int d = int(c.pixels.size()) - 1;
    for (int k = 0; k <= d; ++k) {
      const Colour toward = c.walkedFromEnd ? kBlue : kRed, from = c.walkedFromEnd ? kRed : kBlue;
      expected.at(c.pixels[k].x, c.pixels[k].y) = MixColours(toward, from, k * 256 / d);
    }
    EXPECT_EQ(FirstDifference(s, expected), "")
        << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
  }
}

TEST(DrawLine, GradesFromColour0ToColour1WhicheverWayItRuns) {
  const struct {
    int x0, y0, x1, y1;
    Colour colour1, colour0;
    std::vector<Pixel> pixels;
    std::vector<std::uint32_t> values;
  } cases[] = {
      {0, 0, 4, 0, kRed, kBlue, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
       {0xFF0000FF, 0xFF3F00BF, 0xFF7F007F, 0xFFBF003F, 0xFFFF0000}},
      {4, 0, 0, 0, kBlue, kRed, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}},
       {0xFF0000FF, 0xFF3F00BF, 0xFF7F007F, 0xFFBF003F, 0xFFFF0000}},
      {0, 0, 0, 3, kRed, kBlue, {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
       {0xFF0000FF, 0xFF5400AA, 0xFFA90055, 0xFFFF0000}},
      // One pixel: colour1 with 0xFF on top, whatever colour0 is.
      {5, 5, 5, 5, kRed, kBlue, {{5, 5}}, {0xFFFF0000}},
      // Equal colours go in exactly as passed, top byte included.
      {0, 0, 3, 0, 0x00808080, 0x00808080, {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
       {0x00808080, 0x00808080, 0x00808080, 0x00808080}},
      // Colours equal but for the top byte take the mixing path.
      {0, 0, 2, 0, 0x00FFFFFF, 0xFFFFFFFF, {{0, 0}, {1, 0}, {2, 0}},
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
  };
  for (const auto& c : cases) {
    GuardedSurface s(8, 8, 0x12345678);
    GuardedSurface expected(8, 8, 0x12345678);
    for (std::size_t k = 0; k < c.pixels.size(); ++k) expected.at(c.pixels[k].x, c.pixels[k].y) = c.values[k];
    DrawLine(c.x0, c.y0, c.x1, c.y1, c.colour1, c.colour0, s.get());
    EXPECT_EQ(FirstDifference(s, expected), "")
        << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
  }
}

TEST(DrawLine, SkipsPixelsOffTheSurface) {
  GuardedSurface s(10, 10, 0);
  DrawLine(-3, 2, 12, 2, 0x00FFFFFF, 0x00FFFFFF, s.get());
  for (int x = 0; x < 10; ++x) EXPECT_EQ(s.at(x, 2), 0x00FFFFFFu) << "x " << x;
  EXPECT_EQ(testing::CountNot(s, 0), 10);
  EXPECT_EQ(s.StrayWrite(), "");

  // A single pixel off the surface writes nothing.
  for (const Pixel p : {Pixel{-1, 3}, Pixel{10, 3}, Pixel{3, -1}, Pixel{3, 10}})
    DrawLine(p.x, p.y, p.x, p.y, kRed, kRed, s.get());
  EXPECT_EQ(testing::CountNot(s, 0), 10);
  EXPECT_EQ(s.StrayWrite(), "");
}

// Draws each line both ways and with both colour orders, and compares with
// the whole walk.
void ExpectSameAsWholeWalk(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                           Colour colour1, Colour colour0, GuardedSurface& actual,
                           GuardedSurface& expected) {
  actual.Fill(0);
  expected.Fill(0);
  DrawLine(x0, y0, x1, y1, colour1, colour0, actual.get());
  ReferenceLine(x0, y0, x1, y1, colour1, colour0, expected);
  ASSERT_EQ(FirstDifference(actual, expected), "")
      << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")";
  ASSERT_EQ(actual.StrayWrite(), "");
  // The exchanged call draws the same.
  actual.Fill(0);
  DrawLine(x1, y1, x0, y0, colour0, colour1, actual.get());
  ASSERT_EQ(FirstDifference(actual, expected), "")
      << "exchanged: (" << x1 << ", " << y1 << ") to (" << x0 << ", " << y0 << ")";
}

TEST(DrawLine, ClippedWalkEqualsWholeWalkOnRandomLines) {
  Seeded random(11);
  // An odd width and a pitch beyond it; and a bottom-up buffer.
  for (const int pitch : {53, -47}) {
    GuardedSurface actual(47, 31, 0, pitch), expected(47, 31, 0, pitch);
    for (int i = 0; i < 2000; ++i) {
      // Near the surface, far from it, very far, and one end near and one far.
      const std::int64_t reach = i % 10 < 5 ? 60 : i % 10 < 9 ? 20000 : 1000000;
      const auto coordinate = [&](int size) {
        return std::int32_t(i % 3 == 2 ? random.In(-10, size + 10) : random.In(-reach, size + reach));
      };
      const Colour c1 = Colour(random.Next()), c0 = i % 4 == 0 ? c1 : Colour(random.Next());
      ExpectSameAsWholeWalk(coordinate(47), coordinate(31), coordinate(47), coordinate(31), c1, c0,
                            actual, expected);
    }
  }
}

// Lines of up to 2^26 steps through the surface: (i - a) * 256 no longer
// fits 32 bits from 2^23 steps on, and the colours must still be right.
TEST(DrawLine, ClippedWalkEqualsWholeWalkOnFarApartEnds) {
  Seeded random(12);
  GuardedSurface actual(40, 30, 0), expected(40, 30, 0);
  for (int i = 0; i < 12; ++i) {
    const std::int64_t reach = std::int64_t{1} << (23 + i % 3);
    // Through a random pixel of the surface, ends far out on either side.
    const std::int64_t cx = random.In(0, 39), cy = random.In(0, 29);
    const std::int64_t ex = random.In(-reach, reach), ey = random.In(-reach, reach);
    const double back = 0.2 + 0.6 * random.Unit();
    ExpectSameAsWholeWalk(std::int32_t(cx + ex), std::int32_t(cy + ey),
                          std::int32_t(cx - std::int64_t(double(ex) * back)),
                          std::int32_t(cy - std::int64_t(double(ey) * back)), kRed, kBlue, actual,
                          expected);
  }
}

// End points at the ends of the 32-bit range: every difference overflows 32
// bits. The whole walk of 2^32 steps is still the reference.
TEST(DrawLine, ClippedWalkEqualsWholeWalkAcrossTheWholeRange) {
  GuardedSurface actual(24, 20, 0), expected(24, 20, 0);
  ExpectSameAsWholeWalk(kMin, -1000000, kMax, 1000019, kRed, kBlue, actual, expected);
}

TEST(DrawLine, ExtremeEndPointsStayOnTheSurface) {
  const std::int32_t values[] = {kMin, kMin + 1, -1, 0, 1, 5, kMax - 1, kMax};
  GuardedSurface s(8, 6, 0, 11);
  for (const std::int32_t x0 : values)
    for (const std::int32_t y0 : values)
      for (const std::int32_t x1 : values)
        for (const std::int32_t y1 : values) DrawLine(x0, y0, x1, y1, kRed, kBlue, s.get());
  EXPECT_EQ(s.StrayWrite(), "");
  EXPECT_NE(testing::CountNot(s, 0), 0);  // lines through (0..5, 0..5) did land
}

TEST(DrawLine, EmptySurfaceGetsNothing) {
  for (const auto& [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
    GuardedSurface s(w, h, 0, 5);
    DrawLine(-5, -5, 20, 20, kRed, kBlue, s.get());
    DrawLine(0, 0, 0, 0, kRed, kBlue, s.get());
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

}  // namespace
}  // namespace kelvane
