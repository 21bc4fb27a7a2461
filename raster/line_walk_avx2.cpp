// The fills of raster/line_walk.h four steps at a time, in AVX2 lanes, for
// x86-64 processors that have them (asked at run time). Each lane performs
// the plain form's operations in its order, rounded as the plain form rounds
// (no fused multiply-add is enabled here), so every value has the same bits.
#include "line_walk.h"

#if KELVANE_LINE_WALK_AVX2
#include <immintrin.h>

namespace kelvane::line_walk {
namespace {

#define KELVANE_AVX2 __attribute__((target("avx2")))

// Steps s0 .. s0 + 3; whole numbers below 2^53, so adding 4 to each lane
// gives the next four exactly.
KELVANE_AVX2 inline __m256d FirstSteps(double s0) {
  return _mm256_add_pd(_mm256_set1_pd(s0), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
}

// TruncateNear: max returns its second operand for a NaN.
KELVANE_AVX2 inline __m128i Truncate(__m256d t) {
  return _mm256_cvttpd_epi32(
      _mm256_min_pd(_mm256_max_pd(t, _mm256_set1_pd(-1.0)), _mm256_set1_pd(2147483647.0)));
}

KELVANE_AVX2 inline __m128i Weights(__m256d w, __m256d columnFactor, __m256d rowFactor) {
  return _mm256_cvttpd_epi32(_mm256_mul_pd(w, _mm256_mul_pd(columnFactor, rowFactor)));
}

KELVANE_AVX2 inline void Store(std::int32_t* out, __m128i four) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), four);
}

KELVANE_AVX2 inline void Factors(__m256d t, __m128i i, __m256d* first, __m256d* second) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d p = _mm256_add_pd(_mm256_sub_pd(one, t), _mm256_cvtepi32_pd(i));
  const __m256d q = _mm256_sub_pd(one, p);
  *first = _mm256_sub_pd(one, _mm256_mul_pd(q, q));
  *second = _mm256_sub_pd(one, _mm256_mul_pd(p, p));
}

KELVANE_AVX2 inline __m256d Position(__m256d d, __m256d s, __m256d length, __m256d start) {
  return _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(d, s), length), start);
}

}  // namespace

// Blocks hold a multiple of four steps, so the last four written still lie
// within the arrays.
static_assert(kBlock % 4 == 0);

KELVANE_AVX2 void WideFillBlock(double s0, int count, double x0, double y0, double dx, double dy,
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

KELVANE_AVX2 void WideFillUprightBlock(double s0, int count, double y0, double dy, double length,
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

KELVANE_AVX2 void WideFillGradient(double s0, int count, double length, Block* b) {
  const __m256d len = _mm256_set1_pd(length), scale = _mm256_set1_pd(256.0);
  const __m256d four = _mm256_set1_pd(4.0);
  __m256d s = FirstSteps(s0);
  for (int j = 0; j < count; j += 4, s = _mm256_add_pd(s, four))
    Store(b->gradient + j, _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_mul_pd(s, scale), len)));
}

namespace {

// MixInScale's channels on 16-bit lanes, as sse2::MixLanes.
KELVANE_AVX2 inline __m256i MixLanes(__m256i p16, __m256i c16, __m256i w16) {
  const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(256), w16);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c16, w16), _mm256_mullo_epi16(p16, rest)), 8);
}

// Eight step weights, each widened to the four 16-bit lanes of its pixel, in
// the order in which the unpacked pixels lie.
KELVANE_AVX2 inline void WidenWeights(const std::int32_t* w, __m256i* first, __m256i* second) {
  const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i narrow = _mm256_packs_epi32(eight, eight);
  const __m256i doubled = _mm256_unpacklo_epi16(narrow, narrow);
  *first = _mm256_unpacklo_epi32(doubled, doubled);
  *second = _mm256_unpackhi_epi32(doubled, doubled);
}

// The column's words of four rows.
KELVANE_AVX2 inline __m128i FourRows(const std::uint32_t* a, std::ptrdiff_t pitch) {
  return _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[0])), _mm_cvtsi32_si128(static_cast<int>(a[pitch]))),
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[2 * pitch])),
                         _mm_cvtsi32_si128(static_cast<int>(a[3 * pitch]))));
}

// Four rows written back: the column's new words, the neighbour's top byte.
KELVANE_AVX2 inline void PutFourRows(std::uint32_t* a, std::ptrdiff_t pitch, __m128i r) {
  a[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(r));
  a[pitch] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 1));
  a[2 * pitch] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 2));
  a[3 * pitch] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 3));
  a[1] |= 0xFF000000u;
  a[pitch + 1] |= 0xFF000000u;
  a[2 * pitch + 1] |= 0xFF000000u;
  a[3 * pitch + 1] |= 0xFF000000u;
}

}  // namespace

// Eight rows of the column at a time; see UprightBlender::BlendRows. Each
// 128-bit half of the lanes does what the SSE2 form does with four rows.
KELVANE_AVX2 int WideBlendWholeColumnRows(const Block& b, int i, int count, std::uint32_t* row,
                                          std::ptrdiff_t pitch, Colour colour, std::int64_t rows) {
  const __m256i c16 = _mm256_broadcastsi128_si256(
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu)), _mm_setzero_si128()));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 7 < count; i += 8) {
    std::uint32_t* a = row + pitch * i;
    // Rows asked for ahead stay on the surface.
    __builtin_prefetch(row + pitch * std::min<std::int64_t>(i + kRowsAhead, rows), 1);
    __builtin_prefetch(row + pitch * std::min<std::int64_t>(i + kRowsAhead + 4, rows), 1);
    const __m256i pixels =
        _mm256_inserti128_si256(_mm256_castsi128_si256(FourRows(a, pitch)), FourRows(a + 4 * pitch, pitch), 1);
    __m256i lower01, lower23, upper01, upper23;
    WidenWeights(b.w01 + i - 1, &lower01, &lower23);
    WidenWeights(b.w00 + i, &upper01, &upper23);
    const __m256i p01 = MixLanes(MixLanes(_mm256_unpacklo_epi8(pixels, zero), c16, lower01), c16, upper01);
    const __m256i p23 = MixLanes(MixLanes(_mm256_unpackhi_epi8(pixels, zero), c16, lower23), c16, upper23);
    const __m256i result = _mm256_or_si256(_mm256_packus_epi16(p01, p23), opaque);
    PutFourRows(a, pitch, _mm256_castsi256_si128(result));
    PutFourRows(a + 4 * pitch, pitch, _mm256_extracti128_si256(result, 1));
  }
  return i;
}

bool HasWideLanes() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace kelvane::line_walk
#endif
