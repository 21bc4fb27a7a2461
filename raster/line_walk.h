// The steps of an antialiased line, walked in blocks: first the positions,
// integer positions and pixel weights of a block of steps, each computed as
// the point computes it, two steps at a time in SSE2 lanes (plain loops
// elsewhere); then the blends of the block, step by step and pixel by pixel
// in the point's order. Splitting the two keeps the long
// chains of each step's arithmetic from filling the processor's window, so
// many steps' blends are under way at once.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "narrow_paths.h"
#include "point_splat.h"
#include "raster/raster.h"

#if defined(__SSE2__) || defined(_M_X64)
#define KELVANE_LINE_WALK_SSE2 1
#include <emmintrin.h>
#endif
// Four steps at a time where the processor has AVX2 (x86-64 only; the
// 32-bit Windows module needs nothing beyond SSE2).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KELVANE_LINE_WALK_AVX2 1
#endif

namespace kelvane::line_walk {

inline constexpr int kBlock = 64;

// A walked position lies within the surface's rectangle (both end points do
// after clipping), so its truncation fits 32 bits; any other value is moved
// to -1 or 2^31 - 1 first, where the point refuses it as it refuses the value
// itself.
inline std::int32_t TruncateNear(double t) {
  const double held = !(t >= -1.0) ? -1.0 : (t > 2147483647.0 ? 2147483647.0 : t);
  return static_cast<std::int32_t>(held);
}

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

// Pixel weight as the point forms it: the two factors multiplied first, the
// weight last.
inline std::int32_t Weight(double weight, double columnFactor, double rowFactor) {
  return static_cast<std::int32_t>(weight * (columnFactor * rowFactor));
}

// Steps of a line in any direction: positions (d * s) / length + start.
inline void PlainFillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
  const double w = weight;
  for (int j = 0; j < count; ++j) {
    const double s = s0 + j;
    const double x = dx * s / length + x0, y = dy * s / length + y0;
    const std::int32_t ix = TruncateNear(x), iy = TruncateNear(y);
    const double px = (1.0 - x) + ix, py = (1.0 - y) + iy;
    const double qx = 1.0 - px, qy = 1.0 - py;
    const double col0 = 1.0 - qx * qx, col1 = 1.0 - px * px;
    const double row0 = 1.0 - qy * qy, row1 = 1.0 - py * py;
    b->ix[j] = ix;
    b->iy[j] = iy;
    b->w00[j] = Weight(w, col0, row0);
    b->w10[j] = Weight(w, col1, row0);
    b->w01[j] = Weight(w, col0, row1);
    b->w11[j] = Weight(w, col1, row1);
  }
}

// Steps of an upright line: x is x0 at every step, so only the rows move;
// the column factors are the line's.
inline void PlainFillUprightBlock(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
  const double w = weight;
  for (int j = 0; j < count; ++j) {
    const double s = s0 + j;
    const double y = dy * s / length + y0;
    const std::int32_t iy = TruncateNear(y);
    const double py = (1.0 - y) + iy;
    const double qy = 1.0 - py;
    const double row0 = 1.0 - qy * qy, row1 = 1.0 - py * py;
    b->iy[j] = iy;
    b->w00[j] = Weight(w, column.first, row0);
    b->w10[j] = Weight(w, column.second, row0);
    b->w01[j] = Weight(w, column.first, row1);
    b->w11[j] = Weight(w, column.second, row1);
  }
}

inline void PlainFillGradient(double s0, int count, double length, Block* b) {
  for (int j = 0; j < count; ++j) b->gradient[j] = static_cast<std::int32_t>((s0 + j) * 256.0 / length);
}

#if KELVANE_LINE_WALK_SSE2
// The same two steps at a time, lane by lane: each lane performs the plain
// form's operations in its order, so every value has the same bits.
namespace sse2 {

// Steps s0 and s0 + 1; whole numbers below 2^53, so adding 2 to each lane
// gives the next two exactly.
inline __m128d FirstSteps(double s0) { return _mm_add_pd(_mm_set1_pd(s0), _mm_set_pd(1.0, 0.0)); }

// TruncateNear of both lanes: max returns its second operand for a NaN.
inline __m128i Truncate(__m128d t) {
  return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(t, _mm_set1_pd(-1.0)), _mm_set1_pd(2147483647.0)));
}

inline __m128i Weights(__m128d w, __m128d columnFactor, __m128d rowFactor) {
  return _mm_cvttpd_epi32(_mm_mul_pd(w, _mm_mul_pd(columnFactor, rowFactor)));
}

inline void Store(std::int32_t* out, __m128i pair) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pair);
}

// 1 - q^2 and 1 - p^2 for p = (1 - t) + i, q = 1 - p.
inline void Factors(__m128d t, __m128i i, __m128d* first, __m128d* second) {
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d p = _mm_add_pd(_mm_sub_pd(one, t), _mm_cvtepi32_pd(i));
  const __m128d q = _mm_sub_pd(one, p);
  *first = _mm_sub_pd(one, _mm_mul_pd(q, q));
  *second = _mm_sub_pd(one, _mm_mul_pd(p, p));
}

inline __m128d Position(__m128d d, __m128d s, __m128d length, __m128d start) {
  return _mm_add_pd(_mm_div_pd(_mm_mul_pd(d, s), length), start);
}

// MixInScale's channels, (c * w + p * (256 - w)) >> 8, on 16-bit lanes.
inline __m128i MixLanes(__m128i p16, __m128i c16, __m128i w16) {
  const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), w16);
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c16, w16), _mm_mullo_epi16(p16, rest)), 8);
}

// From a = {a0, a1} and b = {b0, b1} (weights of a pixel and of its right-
// hand neighbour at two steps): a0 four times then b0 four times, the 16-bit
// weights of one row's two pixels, and the same of a1 and b1.
inline void RowWeights(const std::int32_t* a, const std::int32_t* b, __m128i* first, __m128i* second) {
  const __m128i pairs = _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
  const __m128i narrow = _mm_packs_epi32(pairs, pairs);
  const __m128i doubled = _mm_unpacklo_epi16(narrow, narrow);
  *first = _mm_unpacklo_epi32(doubled, doubled);
  *second = _mm_unpackhi_epi32(doubled, doubled);
}

// The weights of four steps, each widened to the four 16-bit lanes of its
// pixel: steps 0 and 1 in first, 2 and 3 in second.
inline void FourWeights(const std::int32_t* w, __m128i* first, __m128i* second) {
  const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128i narrow = _mm_packs_epi32(four, four);
  const __m128i doubled = _mm_unpacklo_epi16(narrow, narrow);
  *first = _mm_unpacklo_epi32(doubled, doubled);
  *second = _mm_unpackhi_epi32(doubled, doubled);
}

}  // namespace sse2

// Blocks are filled two steps at a time; a block of an odd count computes
// one step more than it uses, within the arrays.
inline void FillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
  const __m128d w = _mm_set1_pd(weight), len = _mm_set1_pd(length);
  const __m128d vx0 = _mm_set1_pd(x0), vy0 = _mm_set1_pd(y0);
  const __m128d vdx = _mm_set1_pd(dx), vdy = _mm_set1_pd(dy);
  const __m128d two = _mm_set1_pd(2.0);
  __m128d s = sse2::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = _mm_add_pd(s, two)) {
    const __m128d x = sse2::Position(vdx, s, len, vx0), y = sse2::Position(vdy, s, len, vy0);
    const __m128i ix = sse2::Truncate(x), iy = sse2::Truncate(y);
    __m128d col0, col1, row0, row1;
    sse2::Factors(x, ix, &col0, &col1);
    sse2::Factors(y, iy, &row0, &row1);
    sse2::Store(b->ix + j, ix);
    sse2::Store(b->iy + j, iy);
    sse2::Store(b->w00 + j, sse2::Weights(w, col0, row0));
    sse2::Store(b->w10 + j, sse2::Weights(w, col1, row0));
    sse2::Store(b->w01 + j, sse2::Weights(w, col0, row1));
    sse2::Store(b->w11 + j, sse2::Weights(w, col1, row1));
  }
}

inline void FillUprightBlock(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
  const __m128d w = _mm_set1_pd(weight), len = _mm_set1_pd(length);
  const __m128d vy0 = _mm_set1_pd(y0), vdy = _mm_set1_pd(dy);
  const __m128d col0 = _mm_set1_pd(column.first), col1 = _mm_set1_pd(column.second);
  const __m128d two = _mm_set1_pd(2.0);
  __m128d s = sse2::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = _mm_add_pd(s, two)) {
    const __m128d y = sse2::Position(vdy, s, len, vy0);
    const __m128i iy = sse2::Truncate(y);
    __m128d row0, row1;
    sse2::Factors(y, iy, &row0, &row1);
    sse2::Store(b->iy + j, iy);
    sse2::Store(b->w00 + j, sse2::Weights(w, col0, row0));
    sse2::Store(b->w01 + j, sse2::Weights(w, col0, row1));
    // On a whole column the neighbour's factor is 0, and so is every weight
    // made from it (weight * (0 * row) truncates to 0).
    if (column.second == 0.0) {
      sse2::Store(b->w10 + j, _mm_setzero_si128());
      sse2::Store(b->w11 + j, _mm_setzero_si128());
    } else {
      sse2::Store(b->w10 + j, sse2::Weights(w, col1, row0));
      sse2::Store(b->w11 + j, sse2::Weights(w, col1, row1));
    }
  }
}

// 0 <= s <= length, so the quotient lies in 0 to 256 and truncates defined.
inline void FillGradient(double s0, int count, double length, Block* b) {
  const __m128d len = _mm_set1_pd(length), scale = _mm_set1_pd(256.0);
  const __m128d two = _mm_set1_pd(2.0);
  __m128d s = sse2::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = _mm_add_pd(s, two))
    sse2::Store(b->gradient + j, _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(s, scale), len)));
}
#else
inline void FillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
  PlainFillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
}
inline void FillGradient(double s0, int count, double length, Block* b) {
  PlainFillGradient(s0, count, length, b);
}
inline void FillUprightBlock(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
  PlainFillUprightBlock(s0, count, y0, dy, length, column, weight, b);
}
#endif

#if KELVANE_LINE_WALK_AVX2
// The fills above four steps at a time (raster/line_walk_avx2.cpp), for
// processors where HasWideLanes.
bool HasWideLanes();
void WideFillBlock(double s0, int count, double x0, double y0, double dx, double dy, double length,
                   std::int32_t weight, Block* b);
void WideFillUprightBlock(double s0, int count, double y0, double dy, double length,
                          splat::AxisFactors column, std::int32_t weight, Block* b);
void WideFillGradient(double s0, int count, double length, Block* b);
// Rows i, i + 1, ... of a regular block of an upright line on a whole column
// in mode 5 within the scale, eight at a time while eight are left; returns
// the first row not blended. rows: the rows from row on that may be addressed.
int WideBlendWholeColumnRows(const Block& b, int i, int count, std::uint32_t* row, std::ptrdiff_t pitch,
                             Colour colour, std::int64_t rows);
#endif

// The fill of a block with the widest lanes asked for.
template <bool Wide>
inline void FillSteps(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
#if KELVANE_LINE_WALK_AVX2
  if constexpr (Wide) return WideFillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
#endif
  FillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
}
template <bool Wide>
inline void FillUprightSteps(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
#if KELVANE_LINE_WALK_AVX2
  if constexpr (Wide) return WideFillUprightBlock(s0, count, y0, dy, length, column, weight, b);
#endif
  FillUprightBlock(s0, count, y0, dy, length, column, weight, b);
}
template <bool Wide>
inline void FillGradientSteps(double s0, int count, double length, Block* b) {
#if KELVANE_LINE_WALK_AVX2
  if constexpr (Wide) return WideFillGradient(s0, count, length, b);
#endif
  FillGradient(s0, count, length, b);
}


inline bool RowAccepted(std::int32_t iy, std::int64_t lastRow) { return iy >= 1 && iy <= lastRow; }
inline bool ColumnAccepted(std::int32_t ix, std::int64_t lastColumn) {
  return ix >= 1 && ix <= lastColumn;
}

#if KELVANE_LINE_WALK_SSE2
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
#endif

// Rows some steps ahead of an upright walk, asked for before they are
// needed: every step reaches a new row, a cache line of its own.
inline constexpr std::int32_t kRowsAhead = 16;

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
  // Whether the processor has the lanes of the Wide fills.
  bool wide = false;

  void Blend(const Block& b, int count, const Surface* surface) {
    const std::int64_t lastRow = static_cast<std::int64_t>(surface->height) - 2;
    const std::ptrdiff_t pitch = surface->pitch;
#if KELVANE_LINE_WALK_SSE2
    if constexpr (Mode == 5 && InScale) {
      if (downwards && Regular(b, count, lastRow)) return BlendRows(b, count, surface, lastRow);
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

#if KELVANE_LINE_WALK_SSE2
  // Whether the block's steps go one row each, down (Step 1) or up (Step
  // -1), every one drawn.
  template <int Step>
  static bool Consecutive(const Block& b, int count, std::int64_t lastRow) {
    const std::int32_t first = b.iy[0];
    const std::int64_t top = Step > 0 ? first : static_cast<std::int64_t>(first) - (count - 1);
    const std::int64_t bottom = Step > 0 ? static_cast<std::int64_t>(first) + (count - 1) : first;
    if (top < 1 || bottom > lastRow) return false;
    // Four steps at a time: iy[j] - Step * j is first at every step.
    const __m128i expected = _mm_set1_epi32(first);
    __m128i index = _mm_set_epi32(3 * Step, 2 * Step, Step, 0);
    __m128i same = _mm_set1_epi32(-1);
    int j = 0;
    for (; j + 4 <= count; j += 4, index = _mm_add_epi32(index, _mm_set1_epi32(4 * Step))) {
      const __m128i rows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.iy + j));
      same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_sub_epi32(rows, index), expected));
    }
    bool regular = _mm_movemask_epi8(same) == 0xFFFF;
    for (; j < count; ++j) regular &= b.iy[j] == first + Step * j;
    return regular;
  }
  static bool Regular(const Block& b, int count, std::int64_t lastRow) { return Consecutive<1>(b, count, lastRow); }
  static bool RegularUp(const Block& b, int count, std::int64_t lastRow) { return Consecutive<-1>(b, count, lastRow); }

  Colour BlendPixel(Colour pixel, std::int32_t w) const {
    return splat::Blend<Mode, InScale>(pixel, colour, w);
  }
  Colour BlendNeighbour(Colour pixel, std::int32_t w) const {
    return WholeColumn ? pixel | 0xFF000000u : splat::Blend<Mode, InScale>(pixel, colour, w);
  }

  // A block that goes up a row a step, row by row: row iy0 - i is the upper
  // row of step i and the lower row of step i + 1, so its two blends come
  // from those steps, in that order; row iy0 + 1 gets the lower blend of step
  // 0 and the last step's row its upper blend alone (the steps on either
  // side of the block read what these leave).
  void BlendRowsUp(const Block& b, int count, const Surface* surface) {
    const std::int32_t first = b.iy[0];
    std::uint32_t* top = PixelAddress(surface, ix, first);
    const std::ptrdiff_t pitch = surface->pitch;
    std::uint32_t* below = top + pitch;
    below[0] = BlendPixel(below[0], b.w01[0]);
    below[1] = BlendNeighbour(below[1], b.w11[0]);

    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu)), zero);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 2 < count; i += 2) {
      std::uint32_t* a = top - pitch * i;
      std::uint32_t* c = a - pitch;
      __builtin_prefetch(PixelAddress(surface, ix, std::max(first - i - kRowsAhead, 0)), 1);
      __m128i upperA, upperC, lowerA, lowerC;
      sse2::RowWeights(b.w00 + i, b.w10 + i, &upperA, &upperC);
      sse2::RowWeights(b.w01 + i + 1, b.w11 + i + 1, &lowerA, &lowerC);
      const __m128i pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
      const __m128i pa = sse2::MixLanes(sse2::MixLanes(_mm_unpacklo_epi8(pixels, zero), c16, upperA), c16, lowerA);
      const __m128i pc = sse2::MixLanes(sse2::MixLanes(_mm_unpackhi_epi8(pixels, zero), c16, upperC), c16, lowerC);
      const __m128i result = _mm_or_si128(_mm_packus_epi16(pa, pc), opaque);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(a), result);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(c), _mm_unpackhi_epi64(result, result));
    }
    for (; i + 1 < count; ++i) {
      std::uint32_t* a = top - pitch * i;
      a[0] = BlendPixel(BlendPixel(a[0], b.w00[i]), b.w01[i + 1]);
      a[1] = BlendNeighbour(BlendNeighbour(a[1], b.w10[i]), b.w11[i + 1]);
    }
    std::uint32_t* last = top - pitch * (count - 1);
    last[0] = BlendPixel(last[0], b.w00[count - 1]);
    last[1] = BlendNeighbour(last[1], b.w10[count - 1]);
  }

  // A regular block row by row: row iy0 + i is the lower row of step i - 1
  // and the upper row of step i, so its two blends come from those steps, in
  // that order. The rows between the first and the last are independent of
  // each other and go two at a time through 16-bit lanes: with weights of 0
  // to 256 each channel's c * w + p * (256 - w) stays below 2^16, so the
  // lanes compute MixColours' channels exactly.
  void BlendRows(const Block& b, int count, const Surface* surface, std::int64_t lastRow) {
    const std::int32_t first = b.iy[0];
    std::uint32_t* row = PixelAddress(surface, ix, first);
    const std::ptrdiff_t pitch = surface->pitch;
    const bool held = first == heldRow;
    row[0] = BlendPixel(held ? held0 : row[0], b.w00[0]);
    row[1] = BlendNeighbour(held ? held1 : row[1], b.w10[0]);

    const __m128i zero = _mm_setzero_si128();
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu)), zero);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 1;
    if constexpr (WholeColumn) {
      // The neighbour only gets its top byte set, so four rows of the column
      // itself share the lanes.
#if KELVANE_LINE_WALK_AVX2
      if (wide) i = WideBlendWholeColumnRows(b, i, count, row, pitch, colour, lastRow + 1 - first);
#endif
      for (; i + 3 < count; i += 4) {
        std::uint32_t* a = row + pitch * i;
        const std::int32_t ahead = static_cast<std::int32_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(first) + i + kRowsAhead, lastRow + 1));
        __builtin_prefetch(PixelAddress(surface, ix, ahead), 1);
        std::uint32_t* b1 = a + pitch;
        std::uint32_t* b2 = b1 + pitch;
        std::uint32_t* b3 = b2 + pitch;
        const __m128i pixels = _mm_unpacklo_epi64(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[0])), _mm_cvtsi32_si128(static_cast<int>(b1[0]))),
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(b2[0])), _mm_cvtsi32_si128(static_cast<int>(b3[0]))));
        __m128i lower01, lower23, upper01, upper23;
        sse2::FourWeights(b.w01 + i - 1, &lower01, &lower23);
        sse2::FourWeights(b.w00 + i, &upper01, &upper23);
        const __m128i p01 = sse2::MixLanes(sse2::MixLanes(_mm_unpacklo_epi8(pixels, zero), c16, lower01), c16, upper01);
        const __m128i p23 = sse2::MixLanes(sse2::MixLanes(_mm_unpackhi_epi8(pixels, zero), c16, lower23), c16, upper23);
        const __m128i result = _mm_or_si128(_mm_packus_epi16(p01, p23), opaque);
        a[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(result));
        b1[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(result, 1)));
        b2[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(result, 2)));
        b3[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(result, 3)));
        a[1] |= 0xFF000000u;
        b1[1] |= 0xFF000000u;
        b2[1] |= 0xFF000000u;
        b3[1] |= 0xFF000000u;
      }
    }
    for (; i + 1 < count; i += 2) {
      std::uint32_t* a = row + pitch * i;
      std::uint32_t* c = a + pitch;
      const std::int32_t ahead = static_cast<std::int32_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(first) + i + kRowsAhead, lastRow + 1));
      __builtin_prefetch(PixelAddress(surface, ix, ahead), 1);
      __m128i lowerA, lowerC, upperA, upperC;
      sse2::RowWeights(b.w01 + i - 1, b.w11 + i - 1, &lowerA, &lowerC);
      sse2::RowWeights(b.w00 + i, b.w10 + i, &upperA, &upperC);
      const __m128i pixels = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
      const __m128i pa = sse2::MixLanes(sse2::MixLanes(_mm_unpacklo_epi8(pixels, zero), c16, lowerA), c16, upperA);
      const __m128i pc = sse2::MixLanes(sse2::MixLanes(_mm_unpackhi_epi8(pixels, zero), c16, lowerC), c16, upperC);
      const __m128i result = _mm_or_si128(_mm_packus_epi16(pa, pc), opaque);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(a), result);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(c), _mm_unpackhi_epi64(result, result));
    }
    for (; i < count; ++i) {
      std::uint32_t* a = row + pitch * i;
      a[0] = BlendPixel(BlendPixel(a[0], b.w01[i - 1]), b.w00[i]);
      a[1] = BlendNeighbour(BlendNeighbour(a[1], b.w11[i - 1]), b.w10[i]);
    }

    std::uint32_t* last = row + pitch * count;
    held0 = BlendPixel(last[0], b.w01[count - 1]);
    held1 = BlendNeighbour(last[1], b.w11[count - 1]);
    last[0] = held0;
    last[1] = held1;
    heldRow = first + count;
  }
#endif
};

#if KELVANE_LINE_WALK_SSE2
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
#if KELVANE_LINE_WALK_SSE2
  if constexpr (Mode == 5 && InScale) {
    // A steep stretch that stays in one column and goes down or up a row a
    // step blends as an upright line does, row by row: every pixel gets the
    // same blends in the same order.
    if constexpr (OneColour) {
      if (ColumnAccepted(b.ix[0], lastColumn) && SameColumn(b, count)) {
        UprightBlender<5, true, false> rows{b.ix[0], colour, true};
        if (rows.Regular(b, count, lastRow)) return rows.BlendRows(b, count, surface, lastRow);
        if (rows.RegularUp(b, count, lastRow)) return rows.BlendRowsUp(b, count, surface);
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
