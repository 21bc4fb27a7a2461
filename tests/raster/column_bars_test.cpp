// The bars of a display drawn onto clear columns (raster/column_bars.h)
// against the plain walk of each bar in turn, every word of guarded surfaces
// with padded and bottom-up rows, at each lane width: bars of every length up
// to past two blocks, starting on and between rows, reversed, of length 0,
// short ones, on refused columns, over columns of a frame already drawn, a
// column that comes twice, on a surface of several bands of rows, more bars
// than one run takes, and more rows than the rows are written by.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "raster/column_bars.h"
#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/lane_widths.h"
#include "support/reference_line_aa.h"
#include "support/seeded_random.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;
using testing::Seeded;

struct Shape {
  int width, height, pitch;
};

// A bar's end: between rows, on a row, a half or a quarter past one, or at
// the clamps a display puts its ends at.
double End(Seeded& r, int height) {
  const double y = r.Uniform(0.5, height - 1.5);
  switch (r.Below(6)) {
    case 0: return std::floor(y);
    case 1: return std::floor(y) + 0.5;
    case 2: return std::floor(y) + 0.25 * (1 + r.Below(3));
    case 3: return r.Below(2) ? 1.0 : height - 2.0;
    default: return y;
  }
}

std::vector<ColumnBar> Bars(Seeded& r, const Shape& shape, int round) {
  std::vector<ColumnBar> bars;
  for (int x = r.Below(3) - 1; x <= shape.width; x += 1 + r.Below(4)) {
    double top = End(r, shape.height), bottom = End(r, shape.height);
    if (round == 0) {
      // Every length from 0 to past two blocks of steps, from a start
      // between rows.
      top = 1.0 + 0.37 * r.Unit();
      bottom = top + static_cast<double>(bars.size() % 140);
      if (bottom > shape.height - 2) bottom = shape.height - 2;
    } else if (round % 6 == 2) {
      // Short bars, a few rows each: too few rows to clear a row at a time.
      bottom = std::min(top + 8.0 + r.Below(9), shape.height - 2.0);
    } else if (r.Below(8) == 0) {
      bottom = top;
    } else if (r.Below(3) != 0 && bottom < top) {
      std::swap(top, bottom);  // most go down, as a display's do
    }
    bars.push_back({x, top, bottom});
  }
  if (round % 5 == 4 && bars.size() > 3) bars.insert(bars.begin() + 2, bars[1]);  // a column twice
  return bars;
}

class ColumnBars : public testing::AtEachLaneWidth<> {};

INSTANTIATE_TEST_SUITE_P(Lanes, ColumnBars, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(ColumnBars, DrawWhatTheWalkDrawsOnClearColumns) {
  Seeded r(0xBA55);
  // Past 600 bars (2000 wide) the bars go in runs; past 4096 rows by bands.
  const Shape shapes[] = {{3, 3, 3},      {5, 7, 9},       {19, 40, -19},   {150, 160, 150}, {64, 300, 70},
                          {30, 1100, -33}, {200, 600, 203}, {640, 900, -650}, {2000, 30, 2001}, {12, 4300, -12}};
  for (const Shape& shape : shapes)
    for (int round = 0; round < 12; ++round) {
      const bool clear = round % 2 == 0;
      const std::vector<ColumnBar> bars = Bars(r, shape, round);
      GuardedSurface fast(shape.width, shape.height, 0, shape.pitch);
      GuardedSurface plain(shape.width, shape.height, 0, shape.pitch);
      // Without the clear: a picture under way, whose bar columns and the
      // columns beside them hold no colour, only some top bytes.
      for (int y = 0; y < shape.height; ++y)
        for (int x = 0; x < shape.width; ++x) fast.at(x, y) = plain.at(x, y) = r.Word();
      if (!clear)
        for (const ColumnBar& bar : bars)
          for (int x = bar.x; x <= bar.x + 1; ++x)
            if (x >= 0 && x < shape.width)
              for (int y = 0; y < shape.height; ++y) fast.at(x, y) = plain.at(x, y) = r.Below(2) ? 0xFF000000u : 0u;
      const Colour colour = round % 3 == 0 ? 0x808080u : r.Word();
      const std::int32_t weight = round % 4 == 3 ? r.Below(257) : round % 8 == 5 ? 300 : 256;

      DrawBarsOnClearColumns(bars.data(), static_cast<int>(bars.size()), colour, weight, clear, fast.get());
      if (clear) plain.Fill(0);
      for (const ColumnBar& bar : bars)
        testing::ReferenceLineAA(bar.x, bar.top, bar.x, bar.bottom, 5, colour, colour, weight, plain.get());
      ASSERT_EQ(testing::FirstDifference(fast, plain) + fast.StrayWrite(), "")
          << shape.width << "x" << shape.height << "/" << shape.pitch << " round " << round << " weight "
          << weight << (clear ? ", cleared" : "");
    }
}

}  // namespace
}  // namespace kelvane
