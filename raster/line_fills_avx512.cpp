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

#include <cmath>

// GCC 12's AVX-512 headers start some results from a register left
// undefined on purpose, which its own warnings take for a fault.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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


// Rows below y = 1 are never asked about: the caller's lines start there.
// From y >= 1 on, 1 - y, its sum with the truncation and 1 minus that are
// all exact (each a multiple of y's last place, within 0 to y), so the two
// row weights of a step depend on the fraction y - iy alone, which is exact
// too. Steps whose fraction is one already found good need no weights of
// their own: eight steps cost a division and a few comparisons, and a step
// of a new fraction (the rows cross a power of two, so the sum rounds on
// another grid) is weighed in full.
KELVANE_AVX512_TARGET bool Avx512SteadyUpright(double y0, double dy, double length, double columnFactor,
                                               std::int32_t weight, SteadySteps* out) {
  if (!(y0 >= 1.0 && dy >= 0.0)) return PlainSteadyUpright(y0, dy, length, columnFactor, weight, out);
  const auto weigh = [&](double y, std::int32_t* iy, std::int32_t* upper, std::int32_t* lower) {
    *iy = TruncateNear(y);
    const double py = (1.0 - y) + *iy;
    const double qy = 1.0 - py;
    *upper = Weight(weight, columnFactor, 1.0 - qy * qy);
    *lower = Weight(weight, columnFactor, 1.0 - py * py);
  };
  const double first = dy * 0.0 / length + y0;
  weigh(first, &out->firstRow, &out->upper, &out->lower);
  // The fractions found good so far, the latest four: a step's position
  // may round a last place either way, so neighbouring steps take turns.
  __m512d good[4];
  for (__m512d& g : good) g = _mm512_set1_pd(first - out->firstRow);
  int next = 0;

  const __m512d len = _mm512_set1_pd(length), vy0 = _mm512_set1_pd(y0), vdy = _mm512_set1_pd(dy);
  const __m512d eight = _mm512_set1_pd(8.0);
  const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  const double steps = std::floor(length) + 1.0;
  __m512d s = FirstSteps(0.0);
  __m256i expected = _mm256_add_epi32(_mm256_set1_epi32(out->firstRow), lane);
  for (double s0 = 0.0; s0 < steps; s0 += 8.0, s = _mm512_add_pd(s, eight)) {
    const __m512d y = Position(vdy, s, len, vy0);
    const __m256i iy = _mm512_cvttpd_epi32(y);
    const __m512d fraction = _mm512_sub_pd(y, _mm512_cvtepi32_pd(iy));
    const double left = steps - s0;
    const auto valid = left < 8.0 ? static_cast<__mmask8>((1u << static_cast<int>(left)) - 1u) : __mmask8{0xFF};
    if (_mm256_mask_cmpneq_epi32_mask(valid, iy, expected) != 0) return false;
    __mmask8 known = 0;
    for (const __m512d& g : good) known |= _mm512_cmp_pd_mask(fraction, g, _CMP_EQ_OQ);
    auto fresh = static_cast<unsigned>(valid & ~known);
    if (fresh != 0) {
      alignas(64) double ys[8];
      _mm512_store_pd(ys, y);
      while (fresh != 0) {
        std::int32_t row = 0, upper = 0, lower = 0;
        const double yj = ys[__builtin_ctz(fresh)];
        weigh(yj, &row, &upper, &lower);
        if (upper != out->upper || lower != out->lower) return false;
        good[next] = _mm512_set1_pd(yj - row);
        next = (next + 1) % 4;
        // Lanes of the same fraction are good too.
        fresh &= ~static_cast<unsigned>(_mm512_cmp_pd_mask(fraction, good[(next + 3) % 4], _CMP_EQ_OQ));
      }
    }
    expected = _mm256_add_epi32(expected, _mm256_set1_epi32(8));
  }
  return true;
}

}  // namespace kelvane::line_walk
#endif
