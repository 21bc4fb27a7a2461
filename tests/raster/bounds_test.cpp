// Work bounded by the surface: degenerate surfaces whose words may not be
// touched at all, surfaces too small for a primitive, and rings of absurd
// radius passing by. A call that walked its arguments instead of the
// surface's pixels would show as the test's timeout; one that touched a
// word it should not faults on a guard page or leaves the padding changed.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/paged_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::PagedSurface;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Every primitive with arguments that cross the whole of any surface.
void DrawEverything(const Surface* s) {
  FillSurface(s, 0x00112233);
  DrawLine(kMin, kMin, kMax, kMax, 0x00FF0000, 0x0000FF00, s);
  DrawLine(-5, 3, 1 << 30, 3, 0x00FF0000, 0x0000FF00, s);
  FillTriangle(kMin, kMin, kMax, 0, 0, kMax, 0x00FF0000, 0x0000FF00, 0x000000FF, s);
  FillRowTrapezoid(kMin, kMax, kMin, kMin, kMax, kMax, 1, 2, 3, 4, s);
  FillColumnTrapezoid(kMin, kMin, kMax, kMax, kMin, kMax, 1, 2, 3, 4, s);
  DrawDigits("0123456789", kMin / 2, -7, kMax, 0x00FFFFFF, s);
  DrawDigits("8888", 0, 0, 1, 0x00FFFFFF, s);
  PlotPointAA(1.5, 1.5, 0, 0x00FFFFFF, 256, s);
  DrawCircleAA(10, 10, 1e25, 0x00FFFFFF, 256, s);
  DrawCircleAA(-1e25, 5, 1e25, 0x00FFFFFF, 256, s);
  DrawCircleAA(-DBL_MAX, 5, DBL_MAX, 0x00FFFFFF, 256, s);
  DrawCircleAA(3, 3, 2, 0x00FFFFFF, 256, s);
  for (const std::int32_t mode : {0, 1, 5, 20}) DrawGlowDisc(1, 1, 1e300, mode, 0x00FFFFFF, 256, s);
}

// The guarded surface of these tests and of the fuzz targets sees a write
// to any word that is no pixel: between rows, before the first pixel and
// after the last, with either pitch and either end against its guard page.
TEST(Bounds, PagedSurfaceSeesEveryWriteOffItsPixels) {
  for (const std::int32_t pitch : {9, -9, 6}) {
    for (const bool flushStart : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "pitch " << pitch << (flushStart ? ", flush start" : ""));
      PagedSurface s(6, 4, pitch, flushStart);
      s.Fill(0x00FFFFFF);
      ASSERT_TRUE(s.PaddingIntact());
      std::uint32_t* lowest = &s.at(0, pitch < 0 ? 3 : 0);
      std::uint32_t* highest = &s.at(5, pitch < 0 ? 0 : 3);
      std::uint32_t* const offPixels[] = {lowest - 1, highest + 1, pitch != 6 ? lowest + 6 : highest + 2};
      for (std::uint32_t* word : offPixels) {
        if (!flushStart && word > highest) continue;  // the back guard page
        if (flushStart && word < lowest) continue;       // the front guard page
        const std::uint32_t kept = *word;
        *word = 0;
        EXPECT_FALSE(s.PaddingIntact()) << "word " << (word - lowest) << " from the first pixel";
        *word = kept;
      }
      EXPECT_TRUE(s.PaddingIntact());
    }
  }
}

// Surfaces without pixels: width or height 0 or below, with any pitch. Their
// pixels point at an inaccessible page, so any word formed and touched faults.
TEST(Bounds, SurfacesWithoutPixelsAreNeverTouched) {
  const struct {
    std::int32_t width, height, pitch;
  } cases[] = {{0, 0, 0},       {0, 5, 7},          {-1, 5, 7},      {kMin, 5, kMax},
               {5, 0, 5},       {5, -3, 5},         {5, kMin, kMin}, {kMin, kMin, kMax},
               {kMax, 0, kMax}, {0, kMax, kMax},    {0, kMax, kMin}, {kMax, kMin, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", pitch " << c.pitch);
    PagedSurface empty(c.width, c.height, c.pitch);
    DrawEverything(empty.get());
    // As a sprite it covers nothing; as a target it takes nothing.
    PagedSurface other(8, 6, 9);
    other.Fill(0x00445566);
    BlendSprite(empty.get(), 0, 0, 256, other.get());
    BlendSprite(empty.get(), kMin, kMin, 256, other.get());
    BlendSprite(other.get(), 0, 0, 256, empty.get());
    BlendSprite(other.get(), -3, -2, 256, empty.get());
    for (std::int32_t y = 0; y < 6; ++y)
      for (std::int32_t x = 0; x < 8; ++x) ASSERT_EQ(other.at(x, y), 0x00445566u);
    EXPECT_TRUE(other.PaddingIntact());
  }
}

// Surfaces with fewer than three columns or rows hold no antialiased point:
// the point and the circle leave them as they were.
TEST(Bounds, SurfacesTooSmallForAPointTakeNone) {
  const struct {
    std::int32_t width, height;
  } cases[] = {{1, 1}, {2, 2}, {2, 9}, {9, 2}, {1, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    for (const bool flushStart : {false, true}) {
      PagedSurface s(c.width, c.height, c.width + 1, flushStart);
      s.Fill(0x00010203);
      PlotPointAA(1.0, 1.0, 5, 0x00FFFFFF, 256, s.get());
      DrawCircleAA(1.0, 1.0, 0.0, 0x00FFFFFF, 256, s.get());
      DrawCircleAA(1.0, 1.0, 0.5, 0x00FFFFFF, 256, s.get());
      DrawCircleAA(-1e25, 1.0, 1e25, 0x00FFFFFF, 256, s.get());
      for (std::int32_t y = 0; y < c.height; ++y)
        for (std::int32_t x = 0; x < c.width; ++x) ASSERT_EQ(s.at(x, y), 0x00010203u);
      // The pixel-exact primitives still draw on them, within the padding.
      DrawEverything(s.get());
      EXPECT_TRUE(s.PaddingIntact());
    }
  }
}

// The plain walk of the first points of a ring; beyond them these rings
// never come back to the surface before their angle stops growing.
void FirstPointsOfRing(double cx, double cy, double radius, int points, const Surface* s) {
  const double step = 1.0 / radius;
  double angle = 0.0;
  for (int k = 0; k < points; ++k, angle += step)
    PlotPointAA(std::cos(angle) * radius + cx, std::sin(angle) * radius + cy, 5, 0x00FFFFFF, 256, s);
}

// Rings so large that the rounding of their positions spans thousands of
// pixels, running along or past the surface: they end, and draw exactly the
// points of the plain walk.
TEST(Bounds, HugeRingsPassingTheSurfaceDrawThePlainWalk) {
  const double big = DBL_MAX;
  const struct {
    double cx, cy, radius;
    int points;  // of the plain walk that can reach the surface
  } cases[] = {
      // Along column 0, where no point is accepted, for 10^12 or more points.
      {-1e25, 20, 1e25, 0},
      {-big, 20, big, 0},
      {-big, -1e300, big, 0},
      // Down column 32 and off the bottom: the first 50 points.
      {32 - 1e17, 5, 1e17, 50},
      {32 - 1e16, -3, 1e16, 50},
      // Past the right edge by a million pixels, and past the top.
      {1e6 - 1e25, 20, 1e25, 0},
      {10, -1e25, 1e25, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "centre (" << c.cx << ", " << c.cy << "), radius " << c.radius);
    testing::GuardedSurface s(50, 40, 0), expected(50, 40, 0);
    DrawCircleAA(c.cx, c.cy, c.radius, 0x00FFFFFF, 256, s.get());
    FirstPointsOfRing(c.cx, c.cy, c.radius, c.points, expected.get());
    EXPECT_EQ(testing::FirstDifference(s, expected), "");
    EXPECT_EQ(s.StrayWrite(), "");
    if (c.points > 0) {
      EXPECT_GT(testing::CountNot(s, 0), 30);
    }
  }
}

}  // namespace
}  // namespace kelvane
