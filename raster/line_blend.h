// The blends of a block of steps of an antialiased line in any direction:
// in mode 5 within the scale through SSE2 lanes, two steps at a time, or row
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

#if KELVANE_LANES_SSE2
// Mode 5 within the scale, two steps at a time: the four pixels of a step
// through 16-bit lanes, each pixel read and written as a word of its own (so
// that a step reads back exactly what the one before it wrote).
// The pixels go in two pairs of their own, each mixed, packed and written
// apart: Columns, the left-hand pair and the right-hand one, for lines that
// go along rows more than along columns; else the upper pair and the lower
// one. Consecutive steps share pixels, and a step mostly takes one pair over
// from the step before, the one the line moves towards; the other pair it
// reads afresh, so no step waits on more than one blend before it, where
// four pixels mixed as one would tie every step to the last.
// A graded line's step colour, MixColours (colour1, colour0, gradient), is
// formed in the lanes too; its top lane only reaches the top byte, which is
// set to 0xFF whatever it holds.
template <bool OneColour, bool Columns>
void BlendBlockLanes(Block& b, int count, Colour colour0, Colour colour1, const Surface* surface,
                     std::int64_t lastColumn, std::int64_t lastRow) {
  b.w00[count] = b.w10[count] = b.w01[count] = b.w11[count] = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto lanesOf = [&](Colour c) { return _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c)), zero); };
  const __m128i first = lanesOf(colour0 & 0x00FFFFFFu), last = lanesOf(colour1);
  const std::ptrdiff_t pitch = surface->pitch;
  // Within a pair, the second pixel lies this far from the first; the second
  // pair this far from the first.
  const std::ptrdiff_t within = Columns ? pitch : 1, across = Columns ? 1 : pitch;
  const auto pair = [&](std::uint32_t* p, __m128i c16, __m128i w16) {
    const __m128i pixels =
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p[0])), _mm_cvtsi32_si128(static_cast<int>(p[within])));
    const __m128i mixed = sse2::MixLanes(_mm_unpacklo_epi8(pixels, zero), c16, w16);
    const __m128i result = _mm_or_si128(_mm_packus_epi16(mixed, mixed), opaque);
    p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(result));
    p[within] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(result, 1)));
  };
  // Positions only grow or only shrink along a line (every operation that
  // forms them keeps their order), so the first and the last step bound the
  // block's columns and rows: when both are drawn, so is every step.
  const bool allDrawn = ColumnAccepted(b.ix[0], lastColumn) && RowAccepted(b.iy[0], lastRow) &&
                        ColumnAccepted(b.ix[count - 1], lastColumn) && RowAccepted(b.iy[count - 1], lastRow);
  const auto step = [&](int j, __m128i weightsA, __m128i weightsB, bool drawn) {
    const std::int32_t ix = b.ix[j], iy = b.iy[j];
    if (!drawn && (!ColumnAccepted(ix, lastColumn) || !RowAccepted(iy, lastRow))) return;
    const __m128i c16 =
        OneColour ? first : sse2::MixLanes(first, last, _mm_set1_epi16(static_cast<short>(b.gradient[j])));
    std::uint32_t* p00 = PixelAddress(surface, ix, iy);
    pair(p00, c16, weightsA);
    pair(p00 + across, c16, weightsB);
  };
  // Pair A: pixels 00 and 10 (01 of Columns); pair B: 01 and 11 (10 and 11).
  const std::int32_t* secondOfA = Columns ? b.w01 : b.w10;
  const std::int32_t* firstOfB = Columns ? b.w10 : b.w01;
  const auto steps = [&](bool drawn) {
    for (int j = 0; j < count; j += 2) {
      __m128i a0, a1, b0, b1;
      sse2::RowWeights(b.w00 + j, secondOfA + j, &a0, &a1);
      sse2::RowWeights(firstOfB + j, b.w11 + j, &b0, &b1);
      step(j, a0, b0, drawn);
      if (j + 1 < count) step(j + 1, a1, b1, drawn);
    }
  };
  if (allDrawn) steps(true);
  else steps(false);
}

// Whether every step of the block lies in the column of its first step.
inline bool SameColumn(const Block& b, int count) {
  const __m128i first = _mm_set1_epi32(b.ix[0]);
  __m128i same = _mm_set1_epi32(-1);
  int j = 0;
  for (; j + 4 <= count; j += 4)
    same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b.ix + j)), first));
  bool column = _mm_movemask_epi8(same) == 0xFFFF;
  for (; j < count; ++j) column &= b.ix[j] == b.ix[0];
  return column;
}
#endif

// The blends of a block of steps of any line. colour is colour0; a graded
// line's step colours are MixColours (colour1, colour0, gradient[j]).
// alongRows: the line goes along rows more than along columns.
template <std::int32_t Mode, bool InScale, bool OneColour>
void BlendBlock(Block& b, int count, Colour colour, Colour colour1, [[maybe_unused]] bool alongRows,
                const Surface* surface) {
  const std::int64_t lastColumn = static_cast<std::int64_t>(surface->width) - 2;
  const std::int64_t lastRow = static_cast<std::int64_t>(surface->height) - 2;
#if KELVANE_LANES_SSE2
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
