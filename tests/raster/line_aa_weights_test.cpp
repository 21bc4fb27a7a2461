// The antialiased line's splat weights at fractional lengths and end
// positions, in every blend mode, against the line drawn from its definition.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/reference_antialiased.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;

struct LineCase {
  const char* what;
  double x0, y0, x1, y1;
  Colour colour0, colour1;
  std::int32_t weight;
};

const LineCase kLines[] = {
    // Horizontal, the fraction left over after the last whole step from 0.001 to 0.999.
    {"length 4.001", 2, 3, 6.001, 3, 0x00FFFFFF, 0x00FFFFFF, 256},
    {"length 4.1", 2, 3, 6.1, 3, 0x00FFFFFF, 0x00FFFFFF, 256},
    {"length 4.25", 2, 3, 6.25, 3, 0x00FF8040, 0x00FF8040, 256},
    {"length 4.3", 2.5, 3, 6.8, 3, 0x0040C0FF, 0x0040C0FF, 256},
    {"length 4.75", 2, 3, 6.75, 3, 0x000000FF, 0x00FF0000, 256},
    {"length 4.9", 2.2, 3.7, 7.1, 3.7, 0x00FFFFFF, 0x00204060, 256},
    {"length 4.999", 2, 3, 6.999, 3, 0x00FFFFFF, 0x00FFFFFF, 256},
    // Shorter than one step: the first step and then only the last splat.
    {"length 0.3", 5.5, 5.5, 5.8, 5.5, 0x00FFFFFF, 0x00FF0000, 256},
    {"length 0.999", 4, 6, 4, 6.999, 0x0080FF40, 0x0080FF40, 256},
    // Vertical, diagonal and backwards, the end point off the pixel grid.
    {"vertical 6.75", 5, 2.3, 5, 9.05, 0x008080FF, 0x008080FF, 256},
    {"3-4-5 of 5.5", 2, 2, 5.3, 6.4, 0x00FF8080, 0x00FF8080, 256},
    {"diagonal", 2.25, 3.5, 9.8, 4.1, 0x00FFFFFF, 0x00000000, 256},
    {"backwards", 12.7, 9.2, 3.1, 4.4, 0x00FF00FF, 0x0000FF00, 256},
    {"steep upwards", 7.6, 10.4, 8.3, 1.2, 0x00C0C0C0, 0x00C0C0C0, 256},
    // Ends in the last row and column that a splat may start from.
    {"to the far corner", 1.0, 1.0, 14.99, 10.99, 0x00FFFFFF, 0x0000FFFF, 256},
    // Weights below full: the end weight is taken of them, then each pixel's.
    {"weight 200", 2, 3, 8.6, 7.2, 0x00FF8040, 0x00FF8040, 200},
    {"weight 77", 3.3, 9.1, 11.45, 2.05, 0x00FFFFFF, 0x00800080, 77},
    // Splats where weight * (column * row) and (weight * column) * row
    // truncate to different pixel weights: the factors are multiplied first.
    {"weight 200, factors first", 6.25, 4.2, 2.58, 4.2, 0x00FFFFFF, 0x00FFFFFF, 200},
    {"weight 100, factors first", 13.75, 1.8, 1.1, 6.75, 0x00FFFFFF, 0x00FFFFFF, 100},
    // Equal channels, different top bytes: the gradient path.
    {"top bytes differ", 2, 5, 9.4, 5.6, 0x00FFFFFF, 0xFFFFFFFF, 256},
    {"zero length", 6.3, 6.6, 6.3, 6.6, 0x00FF8040, 0x00000000, 256},
};

const std::int32_t kModes[] = {0, 1, 5, 10, 20};

// A background of seeded words, top bytes included, so that every mode's
// rounding and every pixel's top byte show.
void FillSeeded(GuardedSurface& s, std::uint64_t seed) {
  testing::Seeded random(seed);
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) s.at(x, y) = static_cast<std::uint32_t>(random.Next());
}

TEST(DrawLineAAWeights, EveryModeDrawsTheLineOfTheDefinition) {
  for (const LineCase& line : kLines)
    for (std::int32_t mode : kModes)
      for (std::uint64_t seed : {1u, 2u}) {
        GuardedSurface actual(16, 12, 0, 19), expected(16, 12, 0, 19);
        FillSeeded(actual, seed);
        FillSeeded(expected, seed);
        DrawLineAA(line.x0, line.y0, line.x1, line.y1, mode, line.colour0, line.colour1, line.weight,
                   actual.get());
        testing::ReferenceLineAA(line.x0, line.y0, line.x1, line.y1, mode, line.colour0, line.colour1,
                                 line.weight, expected);
        EXPECT_EQ(testing::FirstDifference(actual, expected), "")
            << line.what << ", mode " << mode << ", background " << seed;
        EXPECT_EQ(actual.StrayWrite(), "") << line.what;
      }
}

// Column 7 of a white line from (2, 3) that ends at (6 + f, 3) gets nothing
// from the steps and weight(f) * (1 - (1 - f)^2) from the last splat, with
// weight(f) = 256 * (1 - (1 - f)^2) truncated.
TEST(DrawLineAAWeights, LastSplatAtFractionalLengths) {
  const struct {
    double f;
    std::int32_t endWeight;  // for reading the table; the pixel holds the result
    Colour column7;
  } cases[] = {
      // f = 0.25: end weight 256 * 0.4375 = 112, column 7's factor 0.4375, so
      // 49 and (255 * 49) >> 8 = 0x30.
      {0.001, 0, 0xFF000000},  {0.1, 48, 0xFF080808},   {0.25, 112, 0xFF303030},
      {0.3, 130, 0xFF414141},  {0.5, 192, 0xFF8F8F8F},  {0.75, 240, 0xFFE0E0E0},
      {0.9, 253, 0xFFF9F9F9},  {0.999, 255, 0xFFFDFDFD},
  };
  for (const auto& c : cases) {
    GuardedSurface s(16, 16, 0);
    DrawLineAA(2, 3, 6 + c.f, 3, 5, 0x00FFFFFF, 0x00FFFFFF, 256, s.get());
    EXPECT_EQ(s.at(7, 3), c.column7) << "f = " << c.f << ", end weight " << c.endWeight;
    EXPECT_EQ(s.at(8, 3), 0u) << "f = " << c.f;
  }
}

}  // namespace
}  // namespace kelvane
