// The blends of a block of steps of an antialiased line in any direction:
// in mode 5 within the scale through 128-bit lanes (SSE2's or SIMD128's),
// two steps at a time, or row
// by row where the block keeps to one column; else step by step through the
// point's splat. Every pixel gets the blends the point would give it, in the
// walk's order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lanes/lane_width.h"
#include "line_blend_lanes.h"
#include "line_blend_upright.h"
#include "line_block.h"
#include "point_splat.h"
#include "raster/raster.h"

namespace kelvane::line_walk {

#if KELVANE_LANES_SSE2 || KELVANE_LANES_SIMD128
// Mode 5 within the scale, two steps at a time: the four pixels of a step
// through 16-bit lanes.
// The pixels go in two pairs of their own, each mixed, packed and written
// apart: Columns, the left-hand pair and the right-hand one, for lines that
// go along rows more than along columns, each pixel read and written as a
// word of its own (so that a step reads back word by word what the one
// before it wrote); else the upper pair and the lower one, each read and
// written as one eight-byte word, as the step before mostly wrote it. Where
// the column moves, the read spans two of that step's writes and waits for
// them; it does so a few times a line, and the fewer moves in and out of
// the lanes gain more (measured on the frames of a display).
// Consecutive steps share pixels, and a step mostly takes one pair over
// from the step before, the one the line moves towards; the other pair it
// reads afresh, so no step waits on more than one blend before it, where
// four pixels mixed as one would tie every step to the last.
// A graded line's step colour, MixColours (colour1, colour0, gradient), is
// formed in the lanes too; its top lane only reaches the top byte, which is
// set to 0xFF whatever it holds.
template <bool OneColour, bool Columns>
void BlendBlockLanes(Block& b, int count, Colour colour0, Colour colour1, const Surface* surface,
                     std::int64_t lastColumn, std::int64_t lastRow) {
  namespace v = lanes128;
  b.w00[count] = b.w10[count] = b.w01[count] = b.w11[count] = 0;
  const v::Lanes opaque = v::SplatWord(0xFF000000u);
  const auto lanesOf = [&](Colour c) { return v::LowBytes16(v::SplatWord(c)); };
  const v::Lanes first = lanesOf(colour0 & 0x00FFFFFFu), last = lanesOf(colour1);
  // Held apart from the surface: the pixel stores could alias its fields, so
  // each step would read them again.
  const std::ptrdiff_t pitch = surface->pitch;
  std::uint32_t* const pixels = surface->pixels;
  // Within a pair, the second pixel lies this far from the first; the second
  // pair this far from the first.
  const std::ptrdiff_t within = Columns ? pitch : 1, across = Columns ? 1 : pitch;
  const auto pair = [&](std::uint32_t* p, v::Lanes c16, v::Lanes w16) {
    if constexpr (Columns) {
      const v::Lanes mixed = v::MixLanes(v::LowBytes16(v::TwoWords(p[0], p[within])), c16, w16);
      const v::Lanes result = v::Or(v::Bytes(mixed, mixed), opaque);
      p[0] = v::Word<0>(result);
      p[within] = v::Word<1>(result);
    } else {
      const v::Lanes mixed = v::MixLanes(v::LowBytes16(v::LoadPair(p)), c16, w16);
      v::StorePair(p, v::Or(v::Bytes(mixed, mixed), opaque));
    }
  };
  // Positions only grow or only shrink along a line (every operation that
  // forms them keeps their order), so the first and the last step bound the
  // block's columns and rows: when both are drawn, so is every step.
  const bool allDrawn = ColumnAccepted(b.ix[0], lastColumn) && RowAccepted(b.iy[0], lastRow) &&
                        ColumnAccepted(b.ix[count - 1], lastColumn) && RowAccepted(b.iy[count - 1], lastRow);
  const auto step = [&](int j, v::Lanes weightsA, v::Lanes weightsB, bool drawn) {
    const std::int32_t ix = b.ix[j], iy = b.iy[j];
    if (!drawn && (!ColumnAccepted(ix, lastColumn) || !RowAccepted(iy, lastRow))) return;
    const v::Lanes c16 = OneColour ? first : v::MixLanes(first, last, v::Splat16(b.gradient[j]));
    std::uint32_t* p00 = pixels + (pitch * iy + ix);
    pair(p00, c16, weightsA);
    pair(p00 + across, c16, weightsB);
  };
  // Pair A: pixels 00 and 10 (01 of Columns); pair B: 01 and 11 (10 and 11).
  const std::int32_t* secondOfA = Columns ? b.w01 : b.w10;
  const std::int32_t* firstOfB = Columns ? b.w10 : b.w01;
  const auto steps = [&](bool drawn) {
    for (int j = 0; j < count; j += 2) {
      v::Lanes a0, a1, b0, b1;
      v::RowWeights(b.w00 + j, secondOfA + j, &a0, &a1);
      v::RowWeights(firstOfB + j, b.w11 + j, &b0, &b1);
      step(j, a0, b0, drawn);
      if (j + 1 < count) step(j + 1, a1, b1, drawn);
    }
  };
  if (allDrawn) steps(true);
  else steps(false);
}

// Whether every step of the block lies in the column of its first step:
// columns only grow or only shrink along a line (every operation that forms
// them keeps their order), so when the last step's is the first's, so is
// every one between.
inline bool SameColumn(const Block& b, int count) { return b.ix[count - 1] == b.ix[0]; }
#endif

// The blends of a block of steps of any line. colour is colour0; a graded
// line's step colours are MixColours (colour1, colour0, gradient[j]).
// alongRows: the line goes along rows more than along columns.
template <std::int32_t Mode, bool InScale, bool OneColour>
void BlendBlock(Block& b, int count, Colour colour, Colour colour1, [[maybe_unused]] bool alongRows,
                const Surface* surface) {
  const std::int64_t lastColumn = static_cast<std::int64_t>(surface->width) - 2;
  const std::int64_t lastRow = static_cast<std::int64_t>(surface->height) - 2;
#if KELVANE_LANES_SSE2 || KELVANE_LANES_SIMD128
  if constexpr (Mode == 5 && InScale) {
    // A steep stretch that stays in one column and goes down or up a row a
    // step blends as an upright line does, row by row: every pixel gets the
    // same blends in the same order.
    if constexpr (OneColour) {
      if (ColumnAccepted(b.ix[0], lastColumn) && SameColumn(b, count)) {
        UprightBlender<5, true, false> rows{b.ix[0], colour, true};
        if (rows.Consecutive<1>(b, count, lastRow)) return rows.BlendRows<1>(b, count, surface, lastRow);
        if (rows.Consecutive<-1>(b, count, lastRow)) return rows.BlendRows<-1>(b, count, surface, lastRow);
      }
    }
    if (alongRows) return BlendBlockLanes<OneColour, true>(b, count, colour, colour1, surface, lastColumn, lastRow);
    return BlendBlockLanes<OneColour, false>(b, count, colour, colour1, surface, lastColumn, lastRow);
  }
#endif
  for (int j = 0; j < count; ++j) {
    if (!ColumnAccepted(b.ix[j], lastColumn) || !RowAccepted(b.iy[j], lastRow)) continue;
    const Colour c = OneColour ? colour : MixColours(colour1, colour, b.gradient[j]);
    std::uint32_t* p00 = PixelAddress(surface, b.ix[j], b.iy[j]);
    std::uint32_t* p01 = p00 + surface->pitch;
    p00[0] = splat::Blend<Mode, InScale>(p00[0], c, b.w00[j]);
    p00[1] = splat::Blend<Mode, InScale>(p00[1], c, b.w10[j]);
    p01[0] = splat::Blend<Mode, InScale>(p01[0], c, b.w01[j]);
    p01[1] = splat::Blend<Mode, InScale>(p01[1], c, b.w11[j]);
  }
}

}  // namespace kelvane::line_walk
