// The fills of a block of steps of an antialiased line, eight steps at a time in AVX-512 lanes.
//
// For x86-64 processors that have them (asked at run time). Each lane
// performs the plain form's operations of raster/line_fills.h in its order,
// rounded as the plain form rounds (nothing is contracted into a fused
// multiply-add), so every value has the same bits.
#include "line_fills.h"
#include "line_steady.h"

#if KELVANE_LANES_AVX512
#include <immintrin.h>

#include <algorithm>
#include <cmath>

// GCC 12's AVX-512 headers start some results from a register left
// undefined on purpose, which its own warnings take for a fault.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace kelvane::line_walk {
namespace {

// Steps s0 .. s0 + 7; whole numbers below 2^53, so adding 8 to each lane
// gives the next eight exactly.
KELVANE_AVX512_TARGET inline __m512d FirstSteps(double s0) {
  return _mm512_add_pd(_mm512_set1_pd(s0), _mm512_set_pd(7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0));
}

// TruncateNear: max returns its second operand for a NaN.
KELVANE_AVX512_TARGET inline __m256i Truncate(__m512d t) {
  return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_max_pd(t, _mm512_set1_pd(-1.0)), _mm512_set1_pd(2147483647.0)));
}

KELVANE_AVX512_TARGET inline __m256i Weights(__m512d w, __m512d columnFactor, __m512d rowFactor) {
  return _mm512_cvttpd_epi32(_mm512_mul_pd(w, _mm512_mul_pd(columnFactor, rowFactor)));
}

KELVANE_AVX512_TARGET inline void Store(std::int32_t* out, __m256i eight) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), eight);
}

KELVANE_AVX512_TARGET inline void Factors(__m512d t, __m256i i, __m512d* first, __m512d* second) {
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d p = _mm512_add_pd(_mm512_sub_pd(one, t), _mm512_cvtepi32_pd(i));
  const __m512d q = _mm512_sub_pd(one, p);
  *first = _mm512_sub_pd(one, _mm512_mul_pd(q, q));
  *second = _mm512_sub_pd(one, _mm512_mul_pd(p, p));
}

KELVANE_AVX512_TARGET inline __m512d Position(__m512d d, __m512d s, __m512d length, __m512d start) {
  return _mm512_add_pd(_mm512_div_pd(_mm512_mul_pd(d, s), length), start);
}

}  // namespace

// Blocks hold a multiple of eight steps, so the last eight written still lie
// within the arrays.
static_assert(kBlock % 8 == 0);

KELVANE_AVX512_TARGET void Avx512FillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                                           double length, std::int32_t weight, Block* b) {
  const __m512d w = _mm512_set1_pd(weight), len = _mm512_set1_pd(length);
  const __m512d vx0 = _mm512_set1_pd(x0), vy0 = _mm512_set1_pd(y0);
  const __m512d vdx = _mm512_set1_pd(dx), vdy = _mm512_set1_pd(dy);
  const __m512d eight = _mm512_set1_pd(8.0);
  __m512d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 8, s = _mm512_add_pd(s, eight)) {
    const __m512d x = Position(vdx, s, len, vx0), y = Position(vdy, s, len, vy0);
    const __m256i ix = Truncate(x), iy = Truncate(y);
    __m512d col0, col1, row0, row1;
    Factors(x, ix, &col0, &col1);
    Factors(y, iy, &row0, &row1);
    Store(b->ix + j, ix);
    Store(b->iy + j, iy);
    Store(b->w00 + j, Weights(w, col0, row0));
    Store(b->w10 + j, Weights(w, col1, row0));
    Store(b->w01 + j, Weights(w, col0, row1));
    Store(b->w11 + j, Weights(w, col1, row1));
  }
}

KELVANE_AVX512_TARGET void Avx512FillUprightBlock(double s0, int count, double y0, double dy, double length,
                                                  splat::AxisFactors column, std::int32_t weight, Block* b) {
  const __m512d w = _mm512_set1_pd(weight), len = _mm512_set1_pd(length);
  const __m512d vy0 = _mm512_set1_pd(y0), vdy = _mm512_set1_pd(dy);
  const __m512d col0 = _mm512_set1_pd(column.first), col1 = _mm512_set1_pd(column.second);
  const __m512d eight = _mm512_set1_pd(8.0);
  __m512d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 8, s = _mm512_add_pd(s, eight)) {
    const __m512d y = Position(vdy, s, len, vy0);
    const __m256i iy = Truncate(y);
    __m512d row0, row1;
    Factors(y, iy, &row0, &row1);
    Store(b->iy + j, iy);
    Store(b->w00 + j, Weights(w, col0, row0));
    Store(b->w01 + j, Weights(w, col0, row1));
    if (column.second == 0.0) {
      Store(b->w10 + j, _mm256_setzero_si256());
      Store(b->w11 + j, _mm256_setzero_si256());
    } else {
      Store(b->w10 + j, Weights(w, col1, row0));
      Store(b->w11 + j, Weights(w, col1, row1));
    }
  }
}

KELVANE_AVX512_TARGET void Avx512FillGradient(double s0, int count, double length, Block* b) {
  const __m512d len = _mm512_set1_pd(length), scale = _mm512_set1_pd(256.0);
  const __m512d eight = _mm512_set1_pd(8.0);
  __m512d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 8, s = _mm512_add_pd(s, eight))
    Store(b->gradient + j, _mm512_cvttpd_epi32(_mm512_div_pd(_mm512_mul_pd(s, scale), len)));
}


namespace {

// Steps measured in doubles, with no conversion to integers: a step at
// y >= 0 lies on row r exactly when 0 <= y - r < 1 (there truncating is
// flooring), and a weight's product truncates to a exactly when 0 <=
// product - a < 1. A difference in [0, 1) is exact, and rounding carries
// none across 0 or down across 1, so no step is taken for steady that is
// not (a hair below 1 is refused at worst). Where the row is r, r stands for
// the truncation in the factors. The smallest and largest difference of
// all steps tell.
KELVANE_AVX512_TARGET bool WeighEveryStep(double y0, double dy, double length, double columnFactor,
                                          std::int32_t weight, const SteadySteps& first) {
  const __m512d w = _mm512_set1_pd(weight), len = _mm512_set1_pd(length);
  const __m512d vy0 = _mm512_set1_pd(y0), vdy = _mm512_set1_pd(dy), column = _mm512_set1_pd(columnFactor);
  const __m512d one = _mm512_set1_pd(1.0), eight = _mm512_set1_pd(8.0);
  const __m512d upper = _mm512_set1_pd(first.upper), lower = _mm512_set1_pd(first.lower);
  const double steps = std::floor(length) + 1.0;
  __m512d s = FirstSteps(0.0);
  __m512d row = _mm512_add_pd(_mm512_set1_pd(first.firstRow), s);
  __m512d least = _mm512_setzero_pd(), most = least;
  for (double s0 = 0.0; s0 < steps; s0 += 8.0, s = _mm512_add_pd(s, eight), row = _mm512_add_pd(row, eight)) {
    const __m512d y = Position(vdy, s, len, vy0);
    const __m512d p = _mm512_add_pd(_mm512_sub_pd(one, y), row);
    const __m512d q = _mm512_sub_pd(one, p);
    const __m512d up = _mm512_mul_pd(w, _mm512_mul_pd(column, _mm512_sub_pd(one, _mm512_mul_pd(q, q))));
    const __m512d down = _mm512_mul_pd(w, _mm512_mul_pd(column, _mm512_sub_pd(one, _mm512_mul_pd(p, p))));
    const __m512d d0 = _mm512_sub_pd(y, row), d1 = _mm512_sub_pd(up, upper), d2 = _mm512_sub_pd(down, lower);
    // Steps past the last one are not measured.
    const double left = steps - s0;
    const auto valid = left < 8.0 ? static_cast<__mmask8>((1u << static_cast<int>(left)) - 1u) : __mmask8{0xFF};
    least = _mm512_mask_min_pd(least, valid, least, _mm512_min_pd(d0, _mm512_min_pd(d1, d2)));
    most = _mm512_mask_max_pd(most, valid, most, _mm512_max_pd(d0, _mm512_max_pd(d1, d2)));
  }
  return _mm512_reduce_min_pd(least) >= 0.0 && _mm512_reduce_max_pd(most) < 1.0;
}

}  // namespace

// Every step weighed (the common bars need none: line_steady.h's margin),
// eight at a time.
KELVANE_AVX512_TARGET bool Avx512SteadyUpright(double y0, double dy, double length, double columnFactor,
                                               std::int32_t weight, SteadySteps* out) {
  if (!(y0 >= 0.0 && dy >= 0.0 && std::isfinite(y0) && std::isfinite(dy) && std::isfinite(length)))
    return PlainSteadyUpright(y0, dy, length, columnFactor, weight, out);
  *out = WeighStep(dy * 0.0 / length + y0, columnFactor, weight);
  return WeighEveryStep(y0, dy, length, columnFactor, weight, *out);
}

}  // namespace kelvane::line_walk
#endif
