// The line walk's block tails: lines of every count of steps from 1 to past
// two blocks, so that the last block ends on every remainder of the lanes
// (two, four and eight steps a vector, four and eight rows a vector) and of
// the block itself, against the plain walk, every word of guarded surfaces,
// at each lane width. One line per surface, drawn over random words, so a
// step dropped or blended twice at a tail shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "line_block.h"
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

struct Kind {
  const char* name;
  // The line from (x0, y0) of the given length (within a step: its count of
  // steps is floor(length) + 1) on a surface of 2 * kBlock + 24 pixels.
  double dx, dy;  // direction, scaled to the length
  double column;  // how far past a whole column the line starts
  std::int32_t mode;
  bool graded;
};

// Walks the toolkit treats apart: upright on a whole column down and up (the
// rows of a block in lanes), on a fractional column, steep within one column
// and across a few (blended as upright stretches), along rows and across
// them in every mode, and graded.
constexpr Kind kKinds[] = {
    {"upright down a whole column", 0.0, 1.0, 0.0, 5, false},
    {"upright up a whole column", 0.0, -1.0, 0.0, 5, false},
    {"upright down between columns", 0.0, 1.0, 0.4, 5, false},
    {"steep within a column", 0.002, 1.0, 0.3, 5, false},
    {"steep across columns, down", 0.09, 1.0, 0.6, 5, false},
    {"steep across columns, up", -0.13, -1.0, 0.1, 5, false},
    {"shallow along rows", 1.0, 0.3, 0.0, 5, false},
    {"diagonal, adding", 0.7, 0.7, 0.2, 0, false},
    {"diagonal, brightest", 0.6, -0.8, 0.0, 10, false},
    {"graded along rows", 1.0, 0.1, 0.5, 5, true},
};

class LineWalkTails : public testing::AtEachLaneWidth<> {};

INSTANTIATE_TEST_SUITE_P(Lanes, LineWalkTails, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(LineWalkTails, EveryRemainderDrawsWhatThePlainWalkDraws) {
  constexpr int kSide = 2 * line_walk::kBlock + 24;
  Seeded r(0x7A11);
  GuardedSurface fast(kSide, kSide, 0, kSide + 3), plain(kSide, kSide, 0, kSide + 3);
  for (const Kind& kind : kKinds)
    for (int steps = 1; steps <= 2 * line_walk::kBlock + 1; ++steps)
      for (const double rest : {0.0, 0.37}) {
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) fast.at(x, y) = plain.at(x, y) = r.Word();
        const double length = steps - 1 + rest;
        const double norm = std::sqrt(kind.dx * kind.dx + kind.dy * kind.dy);
        const double x0 = (kind.dx < 0 ? kSide - 8 : 8) + kind.column;
        const double y0 = (kind.dy < 0 ? kSide - 8.0 : 8.0) + (r.Below(2) ? 0.0 : 0.5);
        const double x1 = kind.dx == 0.0 ? x0 : x0 + kind.dx / norm * length;
        const double y1 = y0 + kind.dy / norm * length;
        const Colour c0 = r.Word(), c1 = kind.graded ? r.Word() : c0;
        DrawLineAA(x0, y0, x1, y1, kind.mode, c0, c1, 256, fast.get());
        testing::ReferenceLineAA(x0, y0, x1, y1, kind.mode, c0, c1, 256, plain.get());
        ASSERT_EQ(testing::FirstDifference(fast, plain) + fast.StrayWrite(), "")
            << kind.name << ", " << steps << " steps (" << length << " long), from (" << x0 << ", " << y0 << ")";
      }
}

}  // namespace
}  // namespace kelvane
