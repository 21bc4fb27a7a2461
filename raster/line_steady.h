// Whether the steps of an upright line go one row each with the same two
// weights at every step, as a bar down a whole column does: each step's row
// and weights formed as the fills form them (raster/line_fills.h), lane by
// lane in the widest lanes allowed, compared as they are made and not kept.
#pragma once

#include <cmath>
#include <cstdint>

#include "lanes/lane_width.h"
#include "line_fills.h"

namespace kelvane::line_walk {

// Row and weights of step 0.
struct SteadySteps {
  std::int32_t firstRow, upper, lower;
};

// Steps s = 0 .. floor(length) of the upright line at (dy * s) / length + y0
// in a column of factor columnFactor: true when step s lies on row
// firstRow + s with weights upper (its row) and lower (the row below) at
// every step.
// The row and the two weights of the step at y.
inline SteadySteps WeighStep(double y, double columnFactor, std::int32_t weight) {
  const double w = weight;
  const std::int32_t iy = TruncateNear(y);
  const double py = (1.0 - y) + iy;
  const double qy = 1.0 - py;
  return {iy, Weight(w, columnFactor, 1.0 - qy * qy), Weight(w, columnFactor, 1.0 - py * py)};
}

inline bool PlainSteadyUpright(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                               SteadySteps* out) {
  for (double s = 0.0; s <= length; s += 1.0) {
    const SteadySteps step = WeighStep(dy * s / length + y0, columnFactor, weight);
    if (s == 0.0) {
      *out = step;
    } else if (step.firstRow != out->firstRow + static_cast<std::int64_t>(s) || step.upper != out->upper ||
               step.lower != out->lower) {
      return false;
    }
  }
  return true;
}

#if KELVANE_LANES_SSE2
// Two steps at a time.
inline bool Sse2SteadyUpright(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                              SteadySteps* out) {
  const __m128d w = _mm_set1_pd(weight), len = _mm_set1_pd(length);
  const __m128d vy0 = _mm_set1_pd(y0), vdy = _mm_set1_pd(dy), column = _mm_set1_pd(columnFactor);
  const __m128d two = _mm_set1_pd(2.0);
  const double steps = std::floor(length) + 1.0;
  __m128d s = sse2::FirstSteps(0.0);
  __m128i expected = _mm_setzero_si128(), upper = expected, lower = expected, bad = expected;
  for (double s0 = 0.0; s0 < steps; s0 += 2.0, s = _mm_add_pd(s, two)) {
    const __m128d y = sse2::Position(vdy, s, len, vy0);
    const __m128i iy = sse2::Truncate(y);
    __m128d row0, row1;
    sse2::Factors(y, iy, &row0, &row1);
    const __m128i w00 = sse2::Weights(w, column, row0), w01 = sse2::Weights(w, column, row1);
    if (s0 == 0.0) {
      *out = {_mm_cvtsi128_si32(iy), _mm_cvtsi128_si32(w00), _mm_cvtsi128_si32(w01)};
      expected = _mm_add_epi32(_mm_set1_epi32(out->firstRow), _mm_set_epi32(0, 0, 1, 0));
      upper = _mm_set1_epi32(out->upper);
      lower = _mm_set1_epi32(out->lower);
    }
    __m128i differs = _mm_or_si128(_mm_xor_si128(iy, expected),
                                   _mm_or_si128(_mm_xor_si128(w00, upper), _mm_xor_si128(w01, lower)));
    // A step past the last one in the second lane is not compared.
    if (s0 + 1.0 >= steps) differs = _mm_move_epi64(_mm_cvtsi32_si128(_mm_cvtsi128_si32(differs)));
    bad = _mm_or_si128(bad, differs);
    expected = _mm_add_epi32(expected, _mm_set1_epi32(2));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_unpacklo_epi64(bad, bad), _mm_setzero_si128())) == 0xFFFF;
}
#endif

#if KELVANE_LANES_AVX2
bool Avx2SteadyUpright(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                       SteadySteps* out);
#endif
#if KELVANE_LANES_AVX512
bool Avx512SteadyUpright(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                         SteadySteps* out);
#endif

// The weights of a step whose position lies fraction f past its row, for
// y >= 1: then 1 - y, its sum with the row and 1 minus that are exact (each
// a multiple of y's last place, within 0 to y), so p is 1 - f and q is f.
// Both weights only fall or only rise as f grows (each operation keeps the
// order), so the fractions that give two weights form one interval.
inline SteadySteps WeighFraction(double f, double columnFactor, std::int32_t weight) {
  const double p = 1.0 - f, q = 1.0 - p;
  return {0, Weight(weight, columnFactor, 1.0 - q * q), Weight(weight, columnFactor, 1.0 - p * p)};
}

// The margin about step 0's fraction within which its weights are sought.
inline constexpr double kFractionMargin = 0x1p-30;

// Fractions low and high about step 0's fraction, by the margin, and
// whether step 0's weights hold at both (and so between).
inline bool MarginHolds(double fraction, double columnFactor, std::int32_t weight, const SteadySteps& first,
                        double* low, double* high) {
  *low = fraction - kFractionMargin < 0.0 ? 0.0 : fraction - kFractionMargin;
  *high = fraction + kFractionMargin > 0x1.fffffffffffffp-1 ? 0x1.fffffffffffffp-1 : fraction + kFractionMargin;
  const SteadySteps a = WeighFraction(*low, columnFactor, weight), b = WeighFraction(*high, columnFactor, weight);
  return a.upper == first.upper && a.lower == first.lower && b.upper == first.upper && b.lower == first.lower;
}

// Without weighing a step: a line down from y0 >= 1 as long as it goes
// (length == dy). Step s's quotient (dy * s) / dy lies within a last place of
// s (the product is s * dy within half a place of its own, and s below the
// next power of two), and the sum with y0 within half a place of its own,
// so every step lies within 2 * ulp of y0 + s, ulp that of the furthest row.
// When step 0's weights hold twice that far on either side of its fraction,
// every step is on its row (y0's plus s) with them.
inline bool SteadyWithinMargin(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                               SteadySteps* out) {
  if (!(y0 >= 1.0 && dy > 0.0 && length == dy && y0 + length < 0x1p30 && columnFactor >= 0.0 && weight >= 0))
    return false;
  *out = WeighStep(dy * 0.0 / length + y0, columnFactor, weight);
  const double fraction = y0 - std::floor(y0);
  double low = 0.0, high = 0.0;
  if (!MarginHolds(fraction, columnFactor, weight, *out, &low, &high)) return false;
  const double drift = 4.0 * std::ldexp(1.0, std::ilogb(y0 + length + 1.0) - 52);
  return fraction - drift >= low && fraction + drift <= high;
}

// In lanes of width Lanes (or the widest narrower one this build has).
template <lanes::LaneWidth Lanes>
inline bool SteadyUpright(double y0, double dy, double length, double columnFactor, std::int32_t weight,
                          SteadySteps* out) {
  // A line from a whole row down a whole number of rows, at most 2^26, as
  // long as it is: every dy * s is exact and so is its quotient by the
  // length, so step s lies on row y0 + s exactly, each with step 0's
  // weights, and nothing needs weighing but step 0.
  if (y0 == std::floor(y0) && dy == std::floor(dy) && dy > 0.0 && dy <= 67108864.0 && length == dy) {
    *out = WeighStep(dy * 0.0 / length + y0, columnFactor, weight);
    return true;
  }
  if (SteadyWithinMargin(y0, dy, length, columnFactor, weight, out)) return true;
#if KELVANE_LANES_AVX512
  if constexpr (Lanes >= lanes::LaneWidth::k512) return Avx512SteadyUpright(y0, dy, length, columnFactor, weight, out);
#endif
#if KELVANE_LANES_AVX2
  if constexpr (Lanes >= lanes::LaneWidth::k256) return Avx2SteadyUpright(y0, dy, length, columnFactor, weight, out);
#endif
#if KELVANE_LANES_SSE2
  if constexpr (Lanes >= lanes::LaneWidth::k128) return Sse2SteadyUpright(y0, dy, length, columnFactor, weight, out);
#endif
  return PlainSteadyUpright(y0, dy, length, columnFactor, weight, out);
}

}  // namespace kelvane::line_walk
