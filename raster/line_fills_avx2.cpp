// The fills of a block of steps of an antialiased line, four steps at a time in AVX2 lanes.
//
// For x86-64 processors that have them (asked at run time). Each lane
// performs the plain form's operations of raster/line_fills.h in its order,
// rounded as the plain form rounds (no fused multiply-add is enabled here),
// so every value has the same bits.
#include "line_fills.h"
#include "line_steady.h"

#if KELVANE_LANES_AVX2
#include <immintrin.h>

#include <cmath>

namespace kelvane::line_walk {
namespace {

// Steps s0 .. s0 + 3; whole numbers below 2^53, so adding 4 to each lane
// gives the next four exactly.
KELVANE_AVX2_TARGET inline __m256d FirstSteps(double s0) {
  return _mm256_add_pd(_mm256_set1_pd(s0), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
}

// TruncateNear: max returns its second operand for a NaN.
KELVANE_AVX2_TARGET inline __m128i Truncate(__m256d t) {
  return _mm256_cvttpd_epi32(
      _mm256_min_pd(_mm256_max_pd(t, _mm256_set1_pd(-1.0)), _mm256_set1_pd(2147483647.0)));
}

KELVANE_AVX2_TARGET inline __m128i Weights(__m256d w, __m256d columnFactor, __m256d rowFactor) {
  return _mm256_cvttpd_epi32(_mm256_mul_pd(w, _mm256_mul_pd(columnFactor, rowFactor)));
}

KELVANE_AVX2_TARGET inline void Store(std::int32_t* out, __m128i four) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), four);
}

KELVANE_AVX2_TARGET inline void Factors(__m256d t, __m128i i, __m256d* first, __m256d* second) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d p = _mm256_add_pd(_mm256_sub_pd(one, t), _mm256_cvtepi32_pd(i));
  const __m256d q = _mm256_sub_pd(one, p);
  *first = _mm256_sub_pd(one, _mm256_mul_pd(q, q));
  *second = _mm256_sub_pd(one, _mm256_mul_pd(p, p));
}

KELVANE_AVX2_TARGET inline __m256d Position(__m256d d, __m256d s, __m256d length, __m256d start) {
  return _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(d, s), length), start);
}

}  // namespace

// Blocks hold a multiple of four steps, so the last four written still lie
// within the arrays.
static_assert(kBlock % 4 == 0);

KELVANE_AVX2_TARGET void Avx2FillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                                double length, std::int32_t weight, Block* b) {
  const __m256d w = _mm256_set1_pd(weight), len = _mm256_set1_pd(length);
  const __m256d vx0 = _mm256_set1_pd(x0), vy0 = _mm256_set1_pd(y0);
  const __m256d vdx = _mm256_set1_pd(dx), vdy = _mm256_set1_pd(dy);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 4, s = _mm256_add_pd(s, four)) {
    const __m256d x = Position(vdx, s, len, vx0), y = Position(vdy, s, len, vy0);
    const __m128i ix = Truncate(x), iy = Truncate(y);
    __m256d col0, col1, row0, row1;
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

KELVANE_AVX2_TARGET void Avx2FillUprightBlock(double s0, int count, double y0, double dy, double length,
                                       splat::AxisFactors column, std::int32_t weight, Block* b) {
  const __m256d w = _mm256_set1_pd(weight), len = _mm256_set1_pd(length);
  const __m256d vy0 = _mm256_set1_pd(y0), vdy = _mm256_set1_pd(dy);
  const __m256d col0 = _mm256_set1_pd(column.first), col1 = _mm256_set1_pd(column.second);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 4, s = _mm256_add_pd(s, four)) {
    const __m256d y = Position(vdy, s, len, vy0);
    const __m128i iy = Truncate(y);
    __m256d row0, row1;
    Factors(y, iy, &row0, &row1);
    Store(b->iy + j, iy);
    Store(b->w00 + j, Weights(w, col0, row0));
    Store(b->w01 + j, Weights(w, col0, row1));
    if (column.second == 0.0) {
      Store(b->w10 + j, _mm_setzero_si128());
      Store(b->w11 + j, _mm_setzero_si128());
    } else {
      Store(b->w10 + j, Weights(w, col1, row0));
      Store(b->w11 + j, Weights(w, col1, row1));
    }
  }
}

KELVANE_AVX2_TARGET void Avx2FillGradient(double s0, int count, double length, Block* b) {
  const __m256d len = _mm256_set1_pd(length), scale = _mm256_set1_pd(256.0);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 4, s = _mm256_add_pd(s, four))
    Store(b->gradient + j, _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(s, scale), len)));
}


KELVANE_AVX2_TARGET bool Avx2SteadyUpright(double y0, double dy, double length, double columnFactor,
                                           std::int32_t weight, SteadySteps* out) {
  const __m256d w = _mm256_set1_pd(weight), len = _mm256_set1_pd(length);
  const __m256d vy0 = _mm256_set1_pd(y0), vdy = _mm256_set1_pd(dy), column = _mm256_set1_pd(columnFactor);
  const __m256d four = _mm256_set1_pd(4.0);
  const double steps = std::floor(length) + 1.0;
  __m256d s = FirstSteps(0.0);
  __m128i expected = _mm_setzero_si128(), upper = expected, lower = expected, bad = expected;
  for (double s0 = 0.0; s0 < steps; s0 += 4.0, s = _mm256_add_pd(s, four)) {
    const __m256d y = Position(vdy, s, len, vy0);
    const __m128i iy = Truncate(y);
    __m256d row0, row1;
    Factors(y, iy, &row0, &row1);
    const __m128i w00 = Weights(w, column, row0), w01 = Weights(w, column, row1);
    if (s0 == 0.0) {
      *out = {_mm_cvtsi128_si32(iy), _mm_cvtsi128_si32(w00), _mm_cvtsi128_si32(w01)};
      expected = _mm_add_epi32(_mm_set1_epi32(out->firstRow), _mm_set_epi32(3, 2, 1, 0));
      upper = _mm_set1_epi32(out->upper);
      lower = _mm_set1_epi32(out->lower);
    }
    __m128i differs = _mm_or_si128(_mm_xor_si128(iy, expected),
                                   _mm_or_si128(_mm_xor_si128(w00, upper), _mm_xor_si128(w01, lower)));
    // Steps past the last one are not compared.
    const double left = steps - s0;
    if (left < 4.0)
      differs = _mm_and_si128(differs, _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(left)), _mm_set_epi32(3, 2, 1, 0)));
    bad = _mm_or_si128(bad, differs);
    expected = _mm_add_epi32(expected, _mm_set1_epi32(4));
  }
  return _mm_testz_si128(bad, bad) != 0;
}

}  // namespace kelvane::line_walk
#endif
