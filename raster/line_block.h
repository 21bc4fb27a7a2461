// A block of steps of an antialiased line: the record that the fills write
// (raster/line_fills.h) and the blenders read (raster/line_blend.h), and the
// steps a block takes.
//
// The line is walked in blocks: first the positions, integer positions and
// pixel weights of a block of steps, each computed as the point computes it;
// then the blends of the block, step by step and pixel by pixel in the
// point's order. Splitting the two keeps the long chains of each step's
// arithmetic from filling the processor's window, so many steps' blends are
// under way at once.
#pragma once

#include <cmath>
#include <cstdint>

namespace kelvane::line_walk {

inline constexpr int kBlock = 64;

// Steps s0 .. s0 + count - 1 of the walk, count the number of them that do
// not pass length (at most kBlock).
// With 0 <= s0 <= length < 2^53, length - s0 is exact, so s0 + j <= length
// exactly when j <= floor(length - s0).
inline int BlockSteps(double s0, double length) {
  const double left = std::floor(length - s0);
  return left >= kBlock - 1 ? kBlock : static_cast<int>(left) + 1;
}

// Integer positions and the four pixel weights of a block of steps.
struct Block {
  std::int32_t ix[kBlock], iy[kBlock];  // kBlock is a multiple of 4
  // One entry more than the steps: the lanes read the weights of steps in
  // pairs, and the entry after the last step is set before they do.
  std::int32_t w00[kBlock + 1], w10[kBlock + 1], w01[kBlock + 1], w11[kBlock + 1];
  // Of a graded line: the weight of colour1 in the step's colour,
  // s * 256 / length truncated.
  std::int32_t gradient[kBlock + 1];
};

// Whether a step's splat is drawn, as the point decides it.
inline bool RowAccepted(std::int32_t iy, std::int64_t lastRow) { return iy >= 1 && iy <= lastRow; }
inline bool ColumnAccepted(std::int32_t ix, std::int64_t lastColumn) {
  return ix >= 1 && ix <= lastColumn;
}

}  // namespace kelvane::line_walk
