// The blends of the steps of an upright line in one colour, a block at a
// time: the rows a step shares with the next one are blended without being
// read back, and blocks that go a row a step are blended row by row in
// 128-bit lanes, SSE2's or SIMD128's (and AVX2 lanes, raster/line_blend_upright_avx2.cpp, where the
// processor has them). Every pixel gets the blends the point would give it,
// in the walk's order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lanes/lane_width.h"
#include "line_blend_lanes.h"
#include "line_block.h"
#include "point_splat.h"
#include "raster/raster.h"

namespace kelvane::line_walk {

// Rows some steps ahead of an upright walk, asked for before they are
// needed: every step reaches a new row, a cache line of its own.
inline constexpr std::int32_t kRowsAhead = 16;

#if KELVANE_LANES_AVX2
// Rows k, k + 1, ... of a block that goes a row a step on a whole column in
// mode 5 within the scale, eight at a time while eight are left before row
// count; returns the first row not blended. Row k lies at row + stride * k
// and gets lead[k - 1], then trail[k]; reach: the rows from row on, in the
// direction of stride, that may be addressed. See UprightBlender::BlendRows.
int Avx2BlendWholeColumnRows(const std::int32_t* lead, const std::int32_t* trail, int k, int count,
                             std::uint32_t* row, std::ptrdiff_t stride, Colour colour, std::int64_t reach);
#endif

// The blends of a block of steps of an upright line in one colour at column
// ix. A step's lower row is usually the next step's upper row: its new value
// is kept in a register, so the next step blends it without reading back
// what was just written. Every pixel still gets the same blends in the same
// order. WholeColumn: the line lies on a pixel column, whose right-hand
// neighbour gets weight 0 at every step, which in every mode keeps the
// pixel's channels and sets its top byte.
template <std::int32_t Mode, bool InScale, bool WholeColumn>
struct UprightBlender {
  std::int32_t ix;
  Colour colour;
  bool downwards;
  // Row 0 is never a splat's row, so it stands for "nothing held".
  std::int32_t heldRow = 0;
  Colour held0 = 0, held1 = 0;
  // The widest lanes the blends may take.
  lanes::LaneWidth laneWidth = lanes::kBuildLanes;

  void Blend(const Block& b, int count, const Surface* surface) {
    const std::int64_t lastRow = static_cast<std::int64_t>(surface->height) - 2;
    const std::ptrdiff_t pitch = surface->pitch;
#if KELVANE_LANES_SSE2 || KELVANE_LANES_SIMD128
    if constexpr (Mode == 5 && InScale) {
      if (downwards && Consecutive<1>(b, count, lastRow)) return BlendRows<1>(b, count, surface, lastRow);
    }
#endif
    for (int j = 0; j < count; ++j) {
      const std::int32_t iy = b.iy[j];
      if (!RowAccepted(iy, lastRow)) continue;
      // The row asked for stays on the surface: no address off the buffer
      // is formed.
      const std::int32_t ahead =
          downwards ? static_cast<std::int32_t>(std::min<std::int64_t>(iy + kRowsAhead, lastRow + 1))
                    : std::max(iy - kRowsAhead, 0);
      __builtin_prefetch(PixelAddress(surface, ix, ahead), 1);
      std::uint32_t* upper = PixelAddress(surface, ix, iy);
      std::uint32_t* lower = upper + pitch;
      const bool held = iy == heldRow;
      const Colour u0 = splat::Blend<Mode, InScale>(held ? held0 : upper[0], colour, b.w00[j]);
      const Colour u1 = WholeColumn ? (held ? held1 : upper[1]) | 0xFF000000u
                                    : splat::Blend<Mode, InScale>(held ? held1 : upper[1], colour,
                                                                  b.w10[j]);
      upper[0] = u0;
      upper[1] = u1;
      held0 = splat::Blend<Mode, InScale>(lower[0], colour, b.w01[j]);
      held1 = WholeColumn ? lower[1] | 0xFF000000u
                          : splat::Blend<Mode, InScale>(lower[1], colour, b.w11[j]);
      lower[0] = held0;
      lower[1] = held1;
      heldRow = iy + 1;
    }
  }

#if KELVANE_LANES_SSE2 || KELVANE_LANES_SIMD128
  // Whether the block's steps go one row each, down (Step 1) or up (Step
  // -1), every one drawn.
  template <int Step>
  static bool Consecutive(const Block& b, int count, std::int64_t lastRow) {
    const std::int32_t first = b.iy[0];
    const std::int64_t top = Step > 0 ? first : static_cast<std::int64_t>(first) - (count - 1);
    const std::int64_t bottom = Step > 0 ? static_cast<std::int64_t>(first) + (count - 1) : first;
    if (top < 1 || bottom > lastRow) return false;
    // Four steps at a time: iy[j] - Step * j is first at every step.
    namespace v = lanes128;
    const v::Lanes expected = v::Splat4(first);
    v::Lanes index = v::Make4(0, Step, 2 * Step, 3 * Step);
    v::Lanes same = v::Splat4(-1);
    int j = 0;
    for (; j + 4 <= count; j += 4, index = v::Add4(index, v::Splat4(4 * Step)))
      same = v::And(same, v::Equal4(v::Sub4(v::Load4(b.iy + j), index), expected));
    bool regular = v::AllSet(same);
    for (; j < count; ++j) regular &= b.iy[j] == first + Step * j;
    return regular;
  }

  Colour BlendPixel(Colour pixel, std::int32_t w) const {
    return splat::Blend<Mode, InScale>(pixel, colour, w);
  }
  Colour BlendNeighbour(Colour pixel, std::int32_t w) const {
    return WholeColumn ? pixel | 0xFF000000u : splat::Blend<Mode, InScale>(pixel, colour, w);
  }

  // A block that goes a row a step, down (Step 1) or up (Step -1), that
  // Consecutive<Step> has accepted, blended row by row. Step j covers rows
  // iy0 + Step * j and the one below; the one it moves towards (its lower
  // row going down, its upper going up) is its leading row, and the other,
  // its trailing row, is the leading row of step j - 1. So the trailing row
  // of step 0 gets that step's blend alone, row k (k = 1 .. count - 1, the
  // leading row of step k - 1) the blends of steps k - 1 and k in that
  // order, and the leading row of the last step its blend alone (the steps
  // on either side of the block read what these leave). The rows between the
  // first and the last are independent of each other and go two at a time
  // through 16-bit lanes.
  template <int Step>
  void BlendRows(const Block& b, int count, const Surface* surface, std::int64_t lastRow) {
    constexpr bool down = Step > 0;
    // The weights of each step's leading and trailing row, for the column
    // (0) and its neighbour (1).
    const std::int32_t* lead0 = down ? b.w01 : b.w00;
    const std::int32_t* lead1 = down ? b.w11 : b.w10;
    const std::int32_t* trail0 = down ? b.w00 : b.w01;
    const std::int32_t* trail1 = down ? b.w10 : b.w11;
    const std::int32_t firstRow = down ? b.iy[0] : b.iy[0] + 1;
    std::uint32_t* row = PixelAddress(surface, ix, firstRow);
    const std::ptrdiff_t stride = Step * surface->pitch;
    // Rows from row on, in the direction of the steps, that may be addressed
    // (for the rows asked for ahead).
    const std::int64_t reach = down ? lastRow + 1 - firstRow : firstRow;
    const auto ahead = [&](int k) {
      __builtin_prefetch(row + stride * std::min<std::int64_t>(k + kRowsAhead, reach), 1);
    };
    // Going down, the block before may have left this row's new value held.
    const bool held = down && firstRow == heldRow;
    row[0] = BlendPixel(held ? held0 : row[0], trail0[0]);
    row[1] = BlendNeighbour(held ? held1 : row[1], trail1[0]);

    namespace v = lanes128;
    const v::Lanes c16 = v::LowBytes16(v::SplatWord(colour & 0x00FFFFFFu));
    const v::Lanes opaque = v::SplatWord(0xFF000000u);
    int k = 1;
    if constexpr (WholeColumn) {
      // The neighbour only gets its top byte set, so four rows of the column
      // itself share the lanes.
#if KELVANE_LANES_AVX2
      if (laneWidth >= lanes::LaneWidth::k256)
        k = Avx2BlendWholeColumnRows(lead0, trail0, k, count, row, stride, colour, reach);
#endif
      for (; k + 3 < count; k += 4) {
        std::uint32_t* a = row + stride * k;
        ahead(k);
        std::uint32_t* b1 = a + stride;
        std::uint32_t* b2 = b1 + stride;
        std::uint32_t* b3 = b2 + stride;
        const v::Lanes pixels = v::FourWords(a[0], b1[0], b2[0], b3[0]);
        v::Lanes lead01, lead23, trail01, trail23;
        v::FourWeights(lead0 + k - 1, &lead01, &lead23);
        v::FourWeights(trail0 + k, &trail01, &trail23);
        const v::Lanes p01 = v::MixLanes(v::MixLanes(v::LowBytes16(pixels), c16, lead01), c16, trail01);
        const v::Lanes p23 = v::MixLanes(v::MixLanes(v::HighBytes16(pixels), c16, lead23), c16, trail23);
        const v::Lanes result = v::Or(v::Bytes(p01, p23), opaque);
        a[0] = v::Word<0>(result);
        b1[0] = v::Word<1>(result);
        b2[0] = v::Word<2>(result);
        b3[0] = v::Word<3>(result);
        a[1] |= 0xFF000000u;
        b1[1] |= 0xFF000000u;
        b2[1] |= 0xFF000000u;
        b3[1] |= 0xFF000000u;
      }
    }
    for (; k + 1 < count; k += 2) {
      std::uint32_t* a = row + stride * k;
      std::uint32_t* c = a + stride;
      ahead(k);
      v::Lanes leadA, leadC, trailA, trailC;
      v::RowWeights(lead0 + k - 1, lead1 + k - 1, &leadA, &leadC);
      v::RowWeights(trail0 + k, trail1 + k, &trailA, &trailC);
      const v::Lanes pixels = v::LoadPairs(a, c);
      const v::Lanes pa = v::MixLanes(v::MixLanes(v::LowBytes16(pixels), c16, leadA), c16, trailA);
      const v::Lanes pc = v::MixLanes(v::MixLanes(v::HighBytes16(pixels), c16, leadC), c16, trailC);
      v::StorePairs(a, c, v::Or(v::Bytes(pa, pc), opaque));
    }
    for (; k < count; ++k) {
      std::uint32_t* a = row + stride * k;
      a[0] = BlendPixel(BlendPixel(a[0], lead0[k - 1]), trail0[k]);
      a[1] = BlendNeighbour(BlendNeighbour(a[1], lead1[k - 1]), trail1[k]);
    }

    std::uint32_t* last = row + stride * count;
    const Colour last0 = BlendPixel(last[0], lead0[count - 1]);
    const Colour last1 = BlendNeighbour(last[1], lead1[count - 1]);
    last[0] = last0;
    last[1] = last1;
    // Going down, the last row is the next block's first: held for it.
    if constexpr (down) {
      held0 = last0;
      held1 = last1;
      heldRow = firstRow + count;
    }
  }
#endif
};

}  // namespace kelvane::line_walk
