// The toolkit's point and line against their plain form (support/
// reference_line_aa.h) on seeded random lines: every pixel of every surface
// word for word, on guarded buffers with padded and bottom-up rows, in every
// mode, in and out of the weight scale, upright lines on whole and fractional
// columns among them. The walks run at each lane width this build has: the
// widest this processor has, and held to the narrower ones that processors
// without them (and the 32-bit module) take.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "line_clip.h"
#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/lane_widths.h"
#include "support/reference_line_aa.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;
using testing::Seeded;

struct Shape {
  int width, height, pitch;
};

// Widths 1 to 18 at heights from 1 up, larger surfaces, and each with rows
// padded beyond the width and laid bottom-up.
std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  for (int width = 1; width <= 18; ++width)
    for (int height : {1, 2, 3, 4, 7, 18})
      for (int pitch : {width, width + 3, -width, -(width + 5)}) shapes.push_back({width, height, pitch});
  for (const Shape& big : {Shape{64, 48, 64}, Shape{100, 37, 107}, Shape{33, 90, -40}})
    shapes.push_back(big);
  return shapes;
}

struct Line {
  double x0, y0, x1, y1;
};

// A line of one of the kinds the walk treats apart: anywhere (often clipped),
// upright on a whole or a fractional column, level, a point, a column of
// the frequency display, or upright or level with ends on whole pixels.
Line RandomLine(Seeded& r, const Shape& shape) {
  const double w = shape.width, h = shape.height;
  const auto x = [&] { return r.Uniform(-0.3 * w - 2, 1.3 * w + 2); };
  const auto y = [&] { return r.Uniform(-0.3 * h - 2, 1.3 * h + 2); };
  switch (r.Below(8)) {
    case 0: {
      const double column = r.Below(shape.width + 3) - 1;
      return {column, y(), column, y()};
    }
    case 1: {
      const double column = x();
      return {column, y(), column, y()};
    }
    case 2: {
      const double row = r.Below(2) ? y() : r.Below(shape.height + 2);
      return {x(), row, x(), row};
    }
    case 3: {
      const double px = x(), py = y();
      return {px, py, px, py};
    }
    case 4: {
      const double column = r.Below(shape.width + 1);
      return {column, r.Uniform(1.0, h / 2 + 1), column, r.Uniform(h / 2, h - 1)};
    }
    case 5: {  // upright on whole rows, the ends often off the surface
      const double column = r.Below(2) ? r.Below(shape.width + 3) - 1 : x();
      return {column, std::floor(y()), column, std::floor(y())};
    }
    case 6: {  // level between whole columns, on a whole or a fractional row
      const double row = r.Below(2) ? r.Below(shape.height + 2) : y();
      return {std::floor(x()), row, std::floor(x()), row};
    }
    default: return {x(), y(), x(), y()};
  }
}

// Empty when the fast surface holds the plain one's words and nothing was
// written beside it.
std::string Difference(const GuardedSurface& fast, const GuardedSurface& plain) {
  return FirstDifference(fast, plain) + fast.StrayWrite();
}

constexpr std::int32_t kModes[] = {0, 1, 5, 10, 3};

std::int32_t RandomWeight(Seeded& r) {
  switch (r.Below(8)) {
    case 0: return 0;
    case 1: return 300;  // beyond the scale: the mix takes its other path
    case 2: return -20 - r.Below(100);
    case 3: return r.Below(257);
    default: return 256;
  }
}

class LineAAFastPath : public testing::AtEachLaneWidth<> {};

INSTANTIATE_TEST_SUITE_P(Lanes, LineAAFastPath, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(LineAAFastPath, DrawsWhatThePlainWalkDraws) {
  Seeded r(0x5EEDu);
  for (const Shape& shape : Shapes()) {
    GuardedSurface fast(shape.width, shape.height, 0, shape.pitch);
    GuardedSurface plain(shape.width, shape.height, 0, shape.pitch);
    for (int y = 0; y < shape.height; ++y)
      for (int x = 0; x < shape.width; ++x)
        fast.at(x, y) = plain.at(x, y) = r.Word();
    for (int i = 0; i < 60; ++i) {
      const Line l = RandomLine(r, shape);
      const std::int32_t mode = kModes[r.Below(5)];
      const Colour c0 = r.Word();
      const Colour c1 = r.Below(2) ? c0 : r.Word();
      const std::int32_t weight = RandomWeight(r);
      DrawLineAA(l.x0, l.y0, l.x1, l.y1, mode, c0, c1, weight, fast.get());
      testing::ReferenceLineAA(l.x0, l.y0, l.x1, l.y1, mode, c0, c1, weight, plain.get());
      const std::string difference = Difference(fast, plain);
      ASSERT_EQ(difference, "") << shape.width << "x" << shape.height << "/" << shape.pitch
                                << " line " << i << " (" << l.x0 << ", " << l.y0 << ") to ("
                                << l.x1 << ", " << l.y1 << ") mode " << mode << " weight "
                                << weight;
    }
  }
}

// Long upright lines: a step's weights differ from the next one's only where
// the rounding of its position tips a truncation, as it does about starts a
// half or a quarter past a row (weight 256 then lands on whole products), so
// such lines show a blend that takes another step's weights.
TEST_P(LineAAFastPath, LongUprightLinesDrawWhatThePlainWalkDraws) {
  Seeded r(0xC011);
  for (const int pitch : {24, -29}) {
    GuardedSurface fast(24, 1100, 0, pitch), plain(24, 1100, 0, pitch);
    for (int i = 0; i < 40; ++i) {
      // A fresh surface for each line: lines over lines mix a difference away.
      for (int y = 0; y < 1100; ++y)
        for (int x = 0; x < 24; ++x) fast.at(x, y) = plain.at(x, y) = r.Word();
      const double column = r.Below(2) ? r.Below(26) - 1 : r.Uniform(-1, 25);
      double y0 = r.Uniform(-5, 1105);
      const double y1 = r.Uniform(-5, 1105);
      if (r.Below(2)) y0 = std::floor(y0) + 0.25 * (1 + r.Below(3));
      const std::int32_t weight = r.Below(3) ? 256 : r.Below(257);
      const Colour colour = r.Word();
      DrawLineAA(column, y0, column, y1, 5, colour, colour, weight, fast.get());
      testing::ReferenceLineAA(column, y0, column, y1, 5, colour, colour, weight, plain.get());
      ASSERT_EQ(Difference(fast, plain), "")
          << "pitch " << pitch << " line " << i << " (" << column << ", " << y0 << ") to (" << column << ", " << y1 << ")";
    }
  }
}

TEST(PointAAFastPath, DrawsWhatThePlainPointDraws) {
  Seeded r(0xB0B);
  for (const Shape& shape : Shapes()) {
    GuardedSurface fast(shape.width, shape.height, 0x00123456, shape.pitch);
    GuardedSurface plain(shape.width, shape.height, 0x00123456, shape.pitch);
    for (int i = 0; i < 40; ++i) {
      const double x = r.Uniform(-2.0, shape.width + 2.0), y = r.Uniform(-2.0, shape.height + 2.0);
      const std::int32_t mode = kModes[r.Below(5)], weight = RandomWeight(r);
      const Colour colour = r.Word();
      PlotPointAA(x, y, mode, colour, weight, fast.get());
      testing::ReferencePointAA(x, y, mode, colour, weight, plain.get());
      ASSERT_EQ(Difference(fast, plain), "") << "point " << i << " at (" << x << ", " << y << ")";
    }
  }
}

// The fast clip of a line against the reference clip's, bit for bit: both
// drawn or neither, and the same end points.
::testing::AssertionResult ClipsAsTheReference(double x0, double y0, double x1, double y1, double width,
                                               double height) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  const line_walk::ClippedLine fast = line_walk::ClipToSurface(x0, y0, x1, y1, width, height);
  testing::reference_detail::Point start{x0, y0}, end{x1, y1};
  const bool drawn = testing::reference_detail::Clip(start, end, width, height);
  const bool same = fast.drawn == drawn &&
                    (!drawn || (bits(fast.x0) == bits(start.x) && bits(fast.y0) == bits(start.y) &&
                                bits(fast.x1) == bits(end.x) && bits(fast.y1) == bits(end.y)));
  if (same) return ::testing::AssertionSuccess();
  std::ostringstream why;
  why << std::setprecision(17) << width << "x" << height << " (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
      << "): fast " << (fast.drawn ? "drawn" : "not drawn") << " (" << fast.x0 << ", " << fast.y0 << ") to ("
      << fast.x1 << ", " << fast.y1 << "), reference " << (drawn ? "drawn" : "not drawn") << " (" << start.x << ", "
      << start.y << ") to (" << end.x << ", " << end.y << ")";
  return ::testing::AssertionFailure() << why.str();
}

// The clip's end points against the reference clip's, bit for bit: a fault
// that moves a crossing by a last bit (an operation out of the definition's
// order) seldom changes a pixel, but it changes the walk's every position.
// Lines of every kind above, some stretched far past the surface, some with
// an infinite or undefined coordinate.
TEST(LineAAClip, EndPointsAreTheReferenceClipsBitForBit) {
  Seeded r(0xC11F);
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  int clipped = 0;
  for (const Shape& shape : Shapes()) {
    if (shape.pitch != shape.width) continue;  // the clip sees only the width and the height
    for (int i = 0; i < 400; ++i) {
      Line l = RandomLine(r, shape);
      if (r.Below(8) == 0) {
        const double far = r.Below(2) ? 1e6 : 1e15;
        (r.Below(2) ? l.x0 : l.y1) *= far;
      }
      if (r.Below(64) == 0) (r.Below(2) ? l.x1 : l.y0) = r.Below(3) == 0 ? nan : (r.Below(2) ? inf : -inf);
      const line_walk::ClippedLine fast =
          line_walk::ClipToSurface(l.x0, l.y0, l.x1, l.y1, shape.width, shape.height);
      testing::reference_detail::Point start{l.x0, l.y0}, end{l.x1, l.y1};
      const bool drawn = testing::reference_detail::Clip(start, end, shape.width, shape.height);
      const std::string line = std::to_string(shape.width) + "x" + std::to_string(shape.height) + " line " +
                               std::to_string(i) + " (" + std::to_string(l.x0) + ", " + std::to_string(l.y0) +
                               ") to (" + std::to_string(l.x1) + ", " + std::to_string(l.y1) + ")";
      ASSERT_EQ(fast.drawn, drawn) << line;
      if (!drawn) continue;
      clipped += bits(start.x) != bits(l.x0) || bits(start.y) != bits(l.y0) || bits(end.x) != bits(l.x1) ||
                 bits(end.y) != bits(l.y1);
      ASSERT_EQ(bits(fast.x0), bits(start.x)) << line;
      ASSERT_EQ(bits(fast.y0), bits(start.y)) << line;
      ASSERT_EQ(bits(fast.x1), bits(end.x)) << line;
      ASSERT_EQ(bits(fast.y1), bits(end.y)) << line;
    }
  }
  EXPECT_GT(clipped, 10000) << "too few lines were clipped to say much";
}

// Lines whose ends lie on the border lines or past them, through corners
// and along edges, where random lines never land: an end on the border, a
// crossing at a corner that two borders both find, a crossing that is the
// end itself. Every pair of points of a grid of such coordinates.
TEST(LineAAClip, EndsOnTheBorderAndThroughCornersAreTheReferenceClips) {
  for (const auto& [width, height] : {std::pair{19.0, 5.0}, std::pair{64.0, 48.0}}) {
    const double xs[] = {-7.0, -1.0, 0.0, 0.5, width / 2, width - 1, width - 0.5, width, width + 1, width + 9};
    const double ys[] = {-5.0, -1.0, 0.0, 0.5, height / 2, height - 1, height - 0.5, height, height + 1, height + 6};
    std::vector<std::pair<double, double>> points;
    for (const double x : xs)
      for (const double y : ys) points.emplace_back(x, y);
    for (const auto& [x0, y0] : points)
      for (const auto& [x1, y1] : points) {
        ASSERT_TRUE(ClipsAsTheReference(x0, y0, x1, y1, width, height));
      }
  }
}

// Lines through a corner at slopes no double holds exactly: each border's
// crossing there is rounded on its own, so two borders may find the corner
// a last bit apart, and the entry and exit are the two crossings farthest
// apart, not the first two found.
TEST(LineAAClip, LinesThroughACornerAreTheReferenceClips) {
  const double width = 19.0, height = 5.0;
  const double corners[][2] = {{0, 0}, {width, 0}, {0, height}, {width, height}};
  const double steps[] = {0.1, 0.3, 0.7, 1.3, 2.9};
  for (const auto& corner : corners)
    for (const double sx : steps)
      for (const double sy : steps)
        for (const double ax : {-1.0, 1.0})
          for (const double ay : {-1.0, 1.0})
            for (const double before : {0.3, 1.1})
              for (const double after : {0.7, 3.7, 40.1}) {
                const double dx = ax * sx, dy = ay * sy;
                const double x0 = corner[0] - before * dx, y0 = corner[1] - before * dy;
                const double x1 = corner[0] + after * dx, y1 = corner[1] + after * dy;
                ASSERT_TRUE(ClipsAsTheReference(x0, y0, x1, y1, width, height));
              }
}

// On a surface that admits no point the line returns before it clips or
// walks anything: no address is formed, however long the border would be.
TEST(LineAAEmptySurfaces, ReturnAtOnce) {
  const Surface degenerate[] = {{nullptr, INT32_MIN, 100, 1},  {nullptr, 100, INT32_MIN, 100},
                                {nullptr, INT32_MIN, INT32_MIN, 0}, {nullptr, 2, 1000000, 2},
                                {nullptr, 1000000, 2, 1000000},     {nullptr, 0, 0, 0}};
  for (const Surface& s : degenerate)
    for (const std::int32_t mode : {0, 5, 10}) {
      DrawLineAA(-1e9, -1e9, 1e9, 1e9, mode, 0xFFFFFF, 0x123456, 256, &s);
      DrawLineAA(5, -1e9, 5, 1e9, mode, 0xFFFFFF, 0xFFFFFF, 256, &s);
      DrawLineAA(-3e9, 0, 3e9, 0, mode, 0xFFFFFF, 0xFFFFFF, 256, &s);
    }
  SUCCEED();  // nothing dereferenced the null pixels
}

}  // namespace
}  // namespace kelvane
