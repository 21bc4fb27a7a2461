// The fills of a block of steps of an antialiased line: each step's
// position, integer position and pixel weights computed as the point
// computes them, in plain loops, two steps at a time in SSE2 lanes (or
// WebAssembly's SIMD128 lanes), four at a time in AVX2 lanes
// (raster/line_fills_avx2.cpp) and eight at a time in AVX-512 lanes
// (raster/line_fills_avx512.cpp) where the processor has them. Each lane
// performs the plain form's operations in its order, so
// every value has the same bits.
#pragma once

#include <cstdint>

#include "lanes/lane_width.h"
#include "line_block.h"
#include "point_splat.h"

#if KELVANE_LANES_SSE2
#include <emmintrin.h>
#elif KELVANE_LANES_SIMD128
#include <wasm_simd128.h>
#endif

namespace kelvane::line_walk {

// A walked position lies within the surface's rectangle (both end points do
// after clipping), so its truncation fits 32 bits; any other value is moved
// to -1 or 2^31 - 1 first, where the point refuses it as it refuses the value
// itself.
inline std::int32_t TruncateNear(double t) {
  const double held = !(t >= -1.0) ? -1.0 : (t > 2147483647.0 ? 2147483647.0 : t);
  return static_cast<std::int32_t>(held);
}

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

#if KELVANE_LANES_SSE2
// The same two steps at a time, lane by lane: the operations of the fills in
// SSE2 lanes here, in WebAssembly's SIMD128 lanes below, and the fills
// written once over either.
namespace sse2 {

using Doubles = __m128d;
using Ints = __m128i;
inline __m128d Splat(double value) { return _mm_set1_pd(value); }
inline __m128d Add(__m128d a, __m128d b) { return _mm_add_pd(a, b); }
inline __m128i NoWeights() { return _mm_setzero_si128(); }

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

// Gradient values, s * 256 / length.
inline __m128i Gradients(__m128d s, __m128d length) {
  return _mm_cvttpd_epi32(_mm_div_pd(_mm_mul_pd(s, _mm_set1_pd(256.0)), length));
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

}  // namespace sse2
namespace lanes128 = sse2;
#elif KELVANE_LANES_SIMD128
namespace simd128 {

using Doubles = v128_t;
using Ints = v128_t;
inline v128_t Splat(double value) { return wasm_f64x2_splat(value); }
inline v128_t Add(v128_t a, v128_t b) { return wasm_f64x2_add(a, b); }
inline v128_t NoWeights() { return wasm_i32x4_splat(0); }

inline v128_t FirstSteps(double s0) { return wasm_f64x2_add(wasm_f64x2_splat(s0), wasm_f64x2_make(0.0, 1.0)); }

// Both lanes truncated to 32-bit integers in lanes 0 and 1, for values from
// -2^31 to 2^31 - 1 (every caller's): the truncation is a whole double, and
// added to 1.5 * 2^52 it is exact and stays between 2^52 and 2^53, where the
// low word of a double's bits is its integer's, in two's complement. Three
// instructions where engines spend a dozen on the saturating conversion.
inline v128_t Whole(v128_t t) {
  const v128_t biased = wasm_f64x2_add(wasm_f64x2_trunc(t), wasm_f64x2_splat(6755399441055744.0));
  return wasm_i32x4_shuffle(biased, biased, 0, 2, 0, 2);
}

// TruncateNear of both lanes: pmax (-1, t) is -1 for a NaN t, and pmin
// keeps the bound where t passes it.
inline v128_t Truncate(v128_t t) {
  return Whole(wasm_f64x2_pmin(wasm_f64x2_splat(2147483647.0), wasm_f64x2_pmax(wasm_f64x2_splat(-1.0), t)));
}

// A weight times factors of 0 to 1 lies between 0 and the weight: 32 bits.
inline v128_t Weights(v128_t w, v128_t columnFactor, v128_t rowFactor) {
  return Whole(wasm_f64x2_mul(w, wasm_f64x2_mul(columnFactor, rowFactor)));
}

inline v128_t Gradients(v128_t s, v128_t length) {
  return Whole(wasm_f64x2_div(wasm_f64x2_mul(s, wasm_f64x2_splat(256.0)), length));
}

inline void Store(std::int32_t* out, v128_t pair) { wasm_v128_store64_lane(out, pair, 0); }

inline void Factors(v128_t t, v128_t i, v128_t* first, v128_t* second) {
  const v128_t one = wasm_f64x2_splat(1.0);
  const v128_t p = wasm_f64x2_add(wasm_f64x2_sub(one, t), wasm_f64x2_convert_low_i32x4(i));
  const v128_t q = wasm_f64x2_sub(one, p);
  *first = wasm_f64x2_sub(one, wasm_f64x2_mul(q, q));
  *second = wasm_f64x2_sub(one, wasm_f64x2_mul(p, p));
}

inline v128_t Position(v128_t d, v128_t s, v128_t length, v128_t start) {
  return wasm_f64x2_add(wasm_f64x2_div(wasm_f64x2_mul(d, s), length), start);
}

}  // namespace simd128
namespace lanes128 = simd128;
#endif

#if KELVANE_LANES_SSE2 || KELVANE_LANES_SIMD128
// Blocks are filled two steps at a time; a block of an odd count computes
// one step more than it uses, within the arrays.
inline void FillBlock(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
  namespace v = lanes128;
  const v::Doubles w = v::Splat(weight), len = v::Splat(length);
  const v::Doubles vx0 = v::Splat(x0), vy0 = v::Splat(y0);
  const v::Doubles vdx = v::Splat(dx), vdy = v::Splat(dy);
  const v::Doubles two = v::Splat(2.0);
  v::Doubles s = v::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = v::Add(s, two)) {
    const v::Doubles x = v::Position(vdx, s, len, vx0), y = v::Position(vdy, s, len, vy0);
    const v::Ints ix = v::Truncate(x), iy = v::Truncate(y);
    v::Doubles col0, col1, row0, row1;
    v::Factors(x, ix, &col0, &col1);
    v::Factors(y, iy, &row0, &row1);
    v::Store(b->ix + j, ix);
    v::Store(b->iy + j, iy);
    v::Store(b->w00 + j, v::Weights(w, col0, row0));
    v::Store(b->w10 + j, v::Weights(w, col1, row0));
    v::Store(b->w01 + j, v::Weights(w, col0, row1));
    v::Store(b->w11 + j, v::Weights(w, col1, row1));
  }
}

inline void FillUprightBlock(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
  namespace v = lanes128;
  const v::Doubles w = v::Splat(weight), len = v::Splat(length);
  const v::Doubles vy0 = v::Splat(y0), vdy = v::Splat(dy);
  const v::Doubles col0 = v::Splat(column.first), col1 = v::Splat(column.second);
  const v::Doubles two = v::Splat(2.0);
  v::Doubles s = v::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = v::Add(s, two)) {
    const v::Doubles y = v::Position(vdy, s, len, vy0);
    const v::Ints iy = v::Truncate(y);
    v::Doubles row0, row1;
    v::Factors(y, iy, &row0, &row1);
    v::Store(b->iy + j, iy);
    v::Store(b->w00 + j, v::Weights(w, col0, row0));
    v::Store(b->w01 + j, v::Weights(w, col0, row1));
    // On a whole column the neighbour's factor is 0, and so is every weight
    // made from it (weight * (0 * row) truncates to 0).
    if (column.second == 0.0) {
      v::Store(b->w10 + j, v::NoWeights());
      v::Store(b->w11 + j, v::NoWeights());
    } else {
      v::Store(b->w10 + j, v::Weights(w, col1, row0));
      v::Store(b->w11 + j, v::Weights(w, col1, row1));
    }
  }
}

// 0 <= s <= length, so the quotient lies in 0 to 256 and truncates defined.
inline void FillGradient(double s0, int count, double length, Block* b) {
  namespace v = lanes128;
  const v::Doubles len = v::Splat(length), two = v::Splat(2.0);
  v::Doubles s = v::FirstSteps(s0);
  for (int j = 0; j < count; j += 2, s = v::Add(s, two)) v::Store(b->gradient + j, v::Gradients(s, len));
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

#if KELVANE_LANES_AVX2
// The fills above four steps at a time, for processors with AVX2 lanes.
void Avx2FillBlock(double s0, int count, double x0, double y0, double dx, double dy, double length,
                   std::int32_t weight, Block* b);
void Avx2FillUprightBlock(double s0, int count, double y0, double dy, double length,
                          splat::AxisFactors column, std::int32_t weight, Block* b);
void Avx2FillGradient(double s0, int count, double length, Block* b);
#endif
#if KELVANE_LANES_AVX512
// And eight steps at a time, for processors with AVX-512 lanes.
void Avx512FillBlock(double s0, int count, double x0, double y0, double dx, double dy, double length,
                     std::int32_t weight, Block* b);
void Avx512FillUprightBlock(double s0, int count, double y0, double dy, double length,
                            splat::AxisFactors column, std::int32_t weight, Block* b);
void Avx512FillGradient(double s0, int count, double length, Block* b);
#endif

// The fills of a block in lanes of width Lanes (or the widest narrower one
// that this build has).
template <lanes::LaneWidth Lanes>
inline void FillSteps(double s0, int count, double x0, double y0, double dx, double dy,
                      double length, std::int32_t weight, Block* b) {
#if KELVANE_LANES_AVX512
  if constexpr (Lanes >= lanes::LaneWidth::k512) return Avx512FillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
#endif
#if KELVANE_LANES_AVX2
  if constexpr (Lanes >= lanes::LaneWidth::k256) return Avx2FillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
#endif
  FillBlock(s0, count, x0, y0, dx, dy, length, weight, b);
}
template <lanes::LaneWidth Lanes>
inline void FillUprightSteps(double s0, int count, double y0, double dy, double length,
                             splat::AxisFactors column, std::int32_t weight, Block* b) {
#if KELVANE_LANES_AVX512
  if constexpr (Lanes >= lanes::LaneWidth::k512)
    return Avx512FillUprightBlock(s0, count, y0, dy, length, column, weight, b);
#endif
#if KELVANE_LANES_AVX2
  if constexpr (Lanes >= lanes::LaneWidth::k256)
    return Avx2FillUprightBlock(s0, count, y0, dy, length, column, weight, b);
#endif
  FillUprightBlock(s0, count, y0, dy, length, column, weight, b);
}
template <lanes::LaneWidth Lanes>
inline void FillGradientSteps(double s0, int count, double length, Block* b) {
#if KELVANE_LANES_AVX512
  if constexpr (Lanes >= lanes::LaneWidth::k512) return Avx512FillGradient(s0, count, length, b);
#endif
#if KELVANE_LANES_AVX2
  if constexpr (Lanes >= lanes::LaneWidth::k256) return Avx2FillGradient(s0, count, length, b);
#endif
  FillGradient(s0, count, length, b);
}

}  // namespace kelvane::line_walk
