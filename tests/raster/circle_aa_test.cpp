#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "angle_walk.h"
#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;
using testing::Seeded;

constexpr double kLimit = 6.2831853072;
constexpr Colour kWhite = 0x00FFFFFF;

// The plain walk: every angle by repeated addition, every point plotted. It
// stops once the angle stops growing (where the walk would plot the same
// point for ever) or after maxPoints.
void ReferenceCircle(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                     const Surface* surface, long maxPoints = -1) {
  const double step = 1.0 / radius;
  long points = 0;
  for (double angle = 0.0; angle < kLimit && points != maxPoints; ++points) {
    PlotPointAA(std::cos(angle) * radius + cx, std::sin(angle) * radius + cy, 5, colour, weight,
                surface);
    if (angle + step == angle) break;
    angle += step;
  }
}

TEST(DrawCircleAA, PointCountsFollowTheAngleWalk) {
  // Radius 1 plots the 7 points at angles 0 to 6; the larger ones 13, 63,
  // 629 and 6284 points. One point more or less changes the picture.
  const struct {
    double radius;
    long points;
  } cases[] = {{1, 7}, {2, 13}, {10, 63}, {100, 629}, {1000, 6284}};
  for (const auto& c : cases) {
    const int size = int(2 * c.radius) + 8;
    const double centre = size / 2 + 0.3;
    GuardedSurface s(size, size, 0), expected(size, size, 0), oneMore(size, size, 0);
    DrawCircleAA(centre, centre, c.radius, kWhite, 200, s.get());
    ReferenceCircle(centre, centre, c.radius, kWhite, 200, expected.get(), c.points);
    // Points past the limit, plotted by a walk that runs one addition long.
    const double step = 1.0 / c.radius;
    double angle = 0.0;
    for (long k = 0; k < c.points; ++k) angle += step;
    EXPECT_GE(angle, kLimit);
    ReferenceCircle(centre, centre, c.radius, kWhite, 200, oneMore.get(), c.points);
    PlotPointAA(std::cos(angle) * c.radius + centre, std::sin(angle) * c.radius + centre, 5,
                kWhite, 200, oneMore.get());
    EXPECT_EQ(FirstDifference(s, expected), "") << "radius " << c.radius;
    EXPECT_NE(FirstDifference(s, oneMore), "") << "radius " << c.radius;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

TEST(DrawCircleAA, RadiusOneStartsOnTheRightAndRunsClockwise) {
  GuardedSurface s(12, 12, 0), expected(12, 12, 0);
  DrawCircleAA(5, 5, 1, kWhite, 256, s.get());
  for (int k = 0; k <= 6; ++k)
    PlotPointAA(std::cos(double(k)) + 5, std::sin(double(k)) + 5, 5, kWhite, 256, expected.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_EQ(s.at(6, 5), 0xFFFFFFFFu);  // angle 0 lies on pixel (6, 5)
}

TEST(DrawCircleAA, RadiusZeroAndMinusZeroPlotTheCentreOnly) {
  for (const double radius : {0.0, -0.0}) {
    GuardedSurface s(10, 10, 0), expected(10, 10, 0);
    DrawCircleAA(4.25, 3.5, radius, kWhite, 256, s.get());
    PlotPointAA(4.25, 3.5, 5, kWhite, 256, expected.get());
    EXPECT_EQ(FirstDifference(s, expected), "") << radius;
  }
}

TEST(DrawCircleAA, NegativeOrUndefinedRadiusDrawsNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double radius : {-1.0, -1e-300, -inf, nan}) {
    GuardedSurface s(20, 20, 0x00123456);
    DrawCircleAA(10, 10, radius, kWhite, 256, s.get());
    EXPECT_EQ(testing::CountNot(s, 0x00123456), 0) << radius;
  }
}

TEST(DrawCircleAA, WeightZeroSetsOnlyTopBytes) {
  GuardedSurface s(24, 24, 0x00336699);
  DrawCircleAA(12, 12, 8, 0x00FF0000, 0, s.get());
  int touched = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      EXPECT_EQ(s.at(x, y) & 0x00FFFFFFu, 0x00336699u);
      touched += s.at(x, y) >> 24 == 0xFF;
    }
  EXPECT_GT(touched, 40);
}

// Circles of every size round and across the surface, most of their points
// off it: the skipping walk plots exactly the plain walk's points.
TEST(DrawCircleAA, SkippingRunsOffTheSurfacePlotsWhatEveryStepPlotsOnRandomCircles) {
  Seeded random(41);
  GuardedSurface s(53, 37, 0, 60), expected(53, 37, 0, 60);
  for (int i = 0; i < 400; ++i) {
    const double radius = std::pow(10.0, -1.0 + 6.0 * random.Unit()) * (i < 100 ? 0.01 : 1.0);
    // Centres near the surface, or so that the ring passes near it.
    double cx = -100 + 253 * random.Unit(), cy = -100 + 237 * random.Unit();
    if (i % 2) {
      const double a = 6.3 * random.Unit();
      cx -= std::cos(a) * radius;
      cy -= std::sin(a) * radius;
    }
    const std::int32_t weight = std::int32_t(random.In(0, 256));
    s.Fill(0x00102030);
    expected.Fill(0x00102030);
    DrawCircleAA(cx, cy, radius, 0x00FFC080, weight, s.get());
    ReferenceCircle(cx, cy, radius, 0x00FFC080, weight, expected.get());
    ASSERT_EQ(FirstDifference(s, expected), "")
        << "centre (" << cx << ", " << cy << "), radius " << radius;
    ASSERT_EQ(s.StrayWrite(), "");
  }
}

// Radius 10^15 through the surface: 6 * 10^15 points, of which only those
// at the start and end of the turn come near it. Those are plotted as the
// plain walk plots them; the angles near the end come from the exact advance.
TEST(DrawCircleAA, HugeRadiusThroughTheSurfaceEnds) {
  const double radius = 1e15, cx = 25.0 - radius, cy = 20.0;
  GuardedSurface s(50, 40, 0), expected(50, 40, 0);
  DrawCircleAA(cx, cy, radius, kWhite, 256, s.get());
  const double step = 1.0 / radius;
  ReferenceCircle(cx, cy, radius, kWhite, 256, expected.get(), 400);
  double angle = walk::AdvanceAngle(0.0, step, 2 * 3.14159265358979 - 400 * step).angle;
  for (; angle < kLimit; angle += step)
    PlotPointAA(std::cos(angle) * radius + cx, std::sin(angle) * radius + cy, 5, kWhite, 256,
                expected.get());
  EXPECT_EQ(FirstDifference(s, expected), "");
  EXPECT_GT(testing::CountNot(s, 0), 40);
  EXPECT_EQ(s.StrayWrite(), "");
}

// Huge rings crossing the surface at known angles all round the turn, with
// radii up to where the walk's additions still move the angle there: the
// skipping walk plots what the plain walk plots near the crossing, every
// point of it, where the margin of each skip decides how close to the
// surface the walk resumes stepping. Points farther than 300 pixels of arc
// from the crossing lie off the surface.
TEST(DrawCircleAA, HugeRingsCrossingAtKnownAnglesPlotWhatEveryStepPlotsThere) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kArc = 300.0;
  struct Crossing {
    double angle, radius;
  };
  std::vector<Crossing> rows{{1e-3, 1e17}, {0.3, 3e16}, {0.7, 1.5e16}, {1.0, 8e15}, {kPi / 2, 8e15},
                             {kPi / 2, 1e12}, {2.5, 4e15}, {kPi, 4e15}, {kPi, 1e9}, {4.5, 2e15},
                             {1.5 * kPi, 2e15}, {1.5 * kPi, 1e6}, {6.0, 2e15}, {2 * kPi - 1e-3, 2e15}};
  // And anywhere round the turn, up to the largest radius whose step still
  // moves the angle past the crossing.
  Seeded random(47);
  for (int i = 0; i < 200; ++i) {
    const double angle = 6.28 * random.Unit() + 1e-3;
    const double spacing = std::nextafter(angle + 1.0, 10.0) - (angle + 1.0);
    rows.push_back({angle, std::pow(10.0, 3.0 + (std::log10(1.0 / spacing) - 3.0) * random.Unit())});
  }
  for (const Crossing& row : rows) {
    // The crossing point, inside the surface, off the pixel grid.
    const double px = 25.3, py = 20.7;
    const double cx = px - std::cos(row.angle) * row.radius, cy = py - std::sin(row.angle) * row.radius;
    GuardedSurface s(50, 40, 0), expected(50, 40, 0);
    DrawCircleAA(cx, cy, row.radius, kWhite, 256, s.get());
    const double step = 1.0 / row.radius;
    const walk::AngleJump start = walk::AdvanceAngle(0.0, step, std::fmax(row.angle - kArc / row.radius, 0.0));
    ASSERT_FALSE(start.stalled) << "angle " << row.angle << ", radius " << row.radius;
    const double end = std::fmin(row.angle + kArc / row.radius, kLimit);
    for (double angle = start.angle; angle < end && angle + step != angle; angle += step)
      PlotPointAA(std::cos(angle) * row.radius + cx, std::sin(angle) * row.radius + cy, 5, kWhite, 256,
                  expected.get());
    EXPECT_GT(testing::CountNot(expected, 0), 40) << "angle " << row.angle << ", radius " << row.radius;
    EXPECT_EQ(FirstDifference(s, expected), "") << "angle " << row.angle << ", radius " << row.radius;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

// Radii for which the angle stops growing (or never starts), and centres
// far off: each call ends, and nothing is drawn off the surface.
TEST(DrawCircleAA, AbsurdRadiiAndCentresEnd) {
  const double inf = std::numeric_limits<double>::infinity();
  const double big = std::numeric_limits<double>::max();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const struct {
    double cx, cy, radius;
  } cases[] = {{10, 10, inf}, {10, 10, big}, {10, 10, 1e300}, {10, 10, 1e17}, {-1e17, 10, 1e17},
               {10, 10, tiny}, {1e300, -1e300, 5}, {inf, 10, 5}, {10, -inf, 5},
               {std::nan(""), 10, 5}, {-big, big, big}, {3e9, 3e9, 3e9}};
  for (const auto& c : cases) {
    GuardedSurface s(20, 20, 0);
    DrawCircleAA(c.cx, c.cy, c.radius, kWhite, 256, s.get());
    EXPECT_EQ(s.StrayWrite(), "") << c.radius;
  }
}

// The advance against the additions one by one, over steps that round to
// ties, steps far below and above the spacing, and targets across binades.
TEST(AdvanceAngle, EqualsAdditionsOneByOne) {
  Seeded random(43);
  for (int i = 0; i < 3000; ++i) {
    const double start = i % 4 == 0 ? 0.0 : std::ldexp(1.0 + random.Unit(), int(random.In(-30, 2)));
    double step;
    if (i % 3 == 0) {
      // A whole number and a half of the start's spacing: every sum a tie.
      const double u = std::nextafter(start, 10.0) - start;
      step = (double(random.In(0, 50)) + 0.5) * u;
    } else {
      step = std::ldexp(1.0 + random.Unit(), int(random.In(-60, -1)));
    }
    const double target = start + step * double(random.In(1, 200000));
    double angle = start;
    bool stalled = false;
    while (angle < target) {
      if (angle + step == angle) {
        stalled = true;
        break;
      }
      angle += step;
    }
    const walk::AngleJump jump = walk::AdvanceAngle(start, step, target);
    ASSERT_EQ(jump.angle, angle) << "start " << start << " step " << step << " target " << target;
    ASSERT_EQ(jump.stalled, stalled);
  }
}

TEST(AdvanceAngle, StopsWhereTheAdditionsStall) {
  // 0.75 of the spacing in [1, 2) rounds up to one spacing; in [2, 4) the
  // same step is 0.375 of the spacing and rounds away: the angle stays at 2.
  const double step = std::ldexp(0.75, -52);
  const walk::AngleJump jump = walk::AdvanceAngle(2.0 - std::ldexp(1000.0, -52), step, 3.0);
  EXPECT_TRUE(jump.stalled);
  EXPECT_EQ(jump.angle, 2.0);
}

}  // namespace
}  // namespace kelvane
