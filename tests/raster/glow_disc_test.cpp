/*
 * Draws glow discs and checks pixels against blends worked out by hand. A pixel at distance d
 * inside the radius gets v = weight * (1 - d / radius), cut to a whole number; modes 0, 1 and 5
 * blend with v, mode 20 with the full weight. Pixels at exactly the radius stay untouched, as do
 * the surface's last column and row. Most backgrounds have a zero top byte, so even a write that
 * changes nothing but that byte shows.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;

struct Pixel {
  int x, y;
};

// Centre (10, 10), radius 4, weight 256 on 32 x 32, in each mode.
TEST(DrawGlowDisc, EachModeBlendsItsFallOffWithinTheRadius) {
  // At weight 256, v is 256, 128 and 64 in columns 10, 12 and 13. In mode 0 the centre's red sum,
  // 0x80 + 0xFF, is 128 too high, and 0x20 shows up in green and blue. Mode 1 keeps only overflow:
  // in column 12, 0x80 + 0x7F just fits in a byte, so the pixel turns black.
  const struct {
    std::int32_t mode, weight;
    Colour colour;
    std::uint32_t background;
    std::uint32_t at10, at12, at13, at14;  // pixels (10..14, 10)
  } cases[] = {
      {5, 256, 0x00FFFFFF, 0x00000000, 0xFFFFFFFF, 0xFF7F7F7F, 0xFF3F3F3F, 0x00000000},
      {0, 256, 0x00FF0000, 0xFF800000, 0xFFFF2020, 0xFFFF0000, 0xFFBF0000, 0xFF800000},
      {1, 256, 0x00FFFFFF, 0x00808080, 0xFF7E7E7E, 0xFF000000, 0xFF000000, 0x00808080},
      {20, 128, 0x00404040, 0x00808080, 0xFFA0A0A0, 0xFFA0A0A0, 0xFFA0A0A0, 0x00808080},
  };
  for (const auto& c : cases) {
    GuardedSurface s(32, 32, c.background);
    DrawGlowDisc(10, 10, 4, c.mode, c.colour, c.weight, s.get());
    EXPECT_EQ(s.at(10, 10), c.at10) << "mode " << c.mode;
    EXPECT_EQ(s.at(12, 10), c.at12) << "mode " << c.mode;
    EXPECT_EQ(s.at(13, 10), c.at13) << "mode " << c.mode;
    EXPECT_EQ(s.at(14, 10), c.at14) << "mode " << c.mode;
    // Nothing outside columns and rows 7 to 13.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (x < 7 || x > 13 || y < 7 || y > 13) {
          ASSERT_EQ(s.at(x, y), c.background) << x << "," << y;
        }
    EXPECT_EQ(s.StrayWrite(), "");
  }
  // The diagonal gives fractional weights: 165.5 at (11, 11) and 74.98 at (12, 12). The latter
  // must become 74, so rounding to nearest would fail here.
  GuardedSurface s(32, 32, 0);
  DrawGlowDisc(10, 10, 4, 5, 0x00FFFFFF, 256, s.get());
  EXPECT_EQ(s.at(11, 11), 0xFFA4A4A4u);  // v = 165
  EXPECT_EQ(s.at(12, 12), 0xFF494949u);  // v = 74
  EXPECT_EQ(s.at(13, 13), 0x00000000u);  // d = 4.24, beyond the radius
}

TEST(DrawGlowDisc, NeverTouchesTheLastColumnOrRow) {
  GuardedSurface s(16, 16, 0);
  // By radius alone the discs would reach column 15 and row 15: (15, 5) is only 1 from the first
  // centre.
  DrawGlowDisc(14, 5, 4, 5, 0x00FFFFFF, 256, s.get());
  DrawGlowDisc(5, 14, 4, 5, 0x00FFFFFF, 256, s.get());
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(s.at(15, y), 0u) << y;
    EXPECT_EQ(s.at(y, 15), 0u) << y;
    EXPECT_EQ(s.at(10, y), 0u) << y;  // the first disc draws columns 11 to 14 only
  }
  EXPECT_NE(s.at(11, 5), 0u);
  EXPECT_NE(s.at(14, 5), 0u);
}

TEST(DrawGlowDisc, HalfPixelCentreDrawsFourPixels) {
  GuardedSurface s(8, 8, 0);
  DrawGlowDisc(2.5, 2.5, 1, 5, 0x00FFFFFF, 256, s.get());
  GuardedSurface expected(8, 8, 0);
  // The next nearest pixels, such as (1, 2), are 1.58 from the centre and so outside radius 1.
  for (const Pixel p : {Pixel{2, 2}, Pixel{3, 2}, Pixel{2, 3}, Pixel{3, 3}})
    expected.at(p.x, p.y) = MixColours(0x00FFFFFF, 0, 74);  // d = 0.7071
  EXPECT_EQ(testing::FirstDifference(s, expected), "");
}

// (14, 10) lies just inside a radius of 4.0001, with v = 0.
TEST(DrawGlowDisc, PixelJustInsideWithNoWeightIsStillWritten) {
  // Here v is 256 * (1 - 4 / 4.0001) = 0.006, cut to 0. Skipping the write for v = 0 would leave
  // the top byte at 0 and, in mode 1, keep a grey that must turn black. Mode 20 ignores v and adds
  // half of 0x40 to 0x80.
  const struct {
    std::int32_t mode, weight;
    std::uint32_t expected;
  } cases[] = {{0, 256, 0xFF808080}, {5, 256, 0xFF808080}, {1, 256, 0xFF000000},
               {20, 128, 0xFFA0A0A0}};
  for (const auto& c : cases) {
    GuardedSurface s(32, 32, 0x00808080);
    DrawGlowDisc(10, 10, 4.0001, c.mode, 0x00404040, c.weight, s.get());
    EXPECT_EQ(s.at(14, 10), c.expected) << "mode " << c.mode;
  }
}

TEST(DrawGlowDisc, FlatModeAndBlackOverflowMode) {
  GuardedSurface flat(24, 24, 0x00101010);
  DrawGlowDisc(11.3, 12.6, 7, 20, 0x00406080, 200, flat.get());
  const Colour amount = AddSaturating(MixColours(0x00406080, 0, 200), 0x00101010);
  int inside = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      const std::uint32_t p = flat.at(x, y);
      ASSERT_TRUE(p == amount || p == 0x00101010u) << x << "," << y;
      inside += p == amount;
    }
  EXPECT_GT(inside, 100);

  // Mode 1 keeps only what overflows: nothing does on black.
  GuardedSurface black(24, 24, 0);
  // The centre and radius must equal those of the flat disc, whose pixels serve as the mask below.
  DrawGlowDisc(11.3, 12.6, 7, 1, 0x00FFFFFF, 256, black.get());
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(black.at(x, y), flat.at(x, y) == amount ? 0xFF000000u : 0u) << x << "," << y;
}

TEST(DrawGlowDisc, UnlistedModesDrawNothing) {
  for (const std::int32_t mode : {2, 10, 21, -1}) {
    GuardedSurface s(16, 16, 0x00345678);
    DrawGlowDisc(8, 8, 5, mode, 0x00FFFFFF, 256, s.get());
    EXPECT_EQ(testing::CountNot(s, 0x00345678), 0) << mode;
  }
}

TEST(DrawGlowDisc, UndefinedOrNegativeArgumentsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Radius 0 makes d / radius a NaN at pixel (8, 8), where both are 0. Drawing only where the
  // fall-off is above 0 rejects it; skipping only where it is at most 0 would let it through. The
  // last three discs are finite but lie wholly off the surface.
  const struct {
    double cx, cy, radius;
  } cases[] = {{8, 8, -1}, {8, 8, nan}, {8, 8, -inf}, {nan, 8, 4}, {8, nan, 4}, {inf, 8, 4},
               {8, -inf, 4}, {inf, inf, inf}, {8, 8, 0}, {8, 8, -0.0}, {1e300, 8, 4},
               {-1e300, -1e300, 1e299}, {3e9, -3e9, 1e9}};
  for (const auto& c : cases) {
    GuardedSurface s(16, 16, 0x00345678);
    DrawGlowDisc(c.cx, c.cy, c.radius, 5, 0x00FFFFFF, 256, s.get());
    EXPECT_EQ(testing::CountNot(s, 0x00345678), 0) << c.cx << "," << c.cy << "," << c.radius;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

// A box far beyond the 32-bit range is clamped before it becomes integer.
TEST(DrawGlowDisc, HugeRadiusCoversAllButTheLastColumnAndRow) {
  // Mode 20 has no fall-off, so one expected value serves all three radii. White added to black
  // comes out as 0xFE in each channel.
  for (const double radius : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    GuardedSurface s(12, 9, 0, -15);
    DrawGlowDisc(5, 4, radius, 20, 0x00FFFFFF, 256, s.get());
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x)
        ASSERT_EQ(s.at(x, y), x == 11 || y == 8 ? 0u : 0xFFFEFEFEu) << x << "," << y << " " << radius;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

}  // namespace
}  // namespace kelvane
