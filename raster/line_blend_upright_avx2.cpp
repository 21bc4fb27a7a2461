// The rows of an upright line on a whole column, blended eight at a time in AVX2 lanes.
//
// For x86-64 processors that have them (asked at run time). Each 128-bit
// half of the lanes does what the SSE2 form of UprightBlender::BlendRows does
// with four rows, so every pixel has the same bits.
#include "line_blend_upright.h"

#if KELVANE_LANES_AVX2
#include <immintrin.h>

namespace kelvane::line_walk {
namespace {

// MixInScale's channels on 16-bit lanes, as sse2::MixLanes.
KELVANE_AVX2_TARGET inline __m256i MixLanes(__m256i p16, __m256i c16, __m256i w16) {
  const __m256i rest = _mm256_sub_epi16(_mm256_set1_epi16(256), w16);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(c16, w16), _mm256_mullo_epi16(p16, rest)), 8);
}

// Eight step weights, each widened to the four 16-bit lanes of its pixel, in
// the order in which the unpacked pixels lie.
KELVANE_AVX2_TARGET inline void WidenWeights(const std::int32_t* w, __m256i* first, __m256i* second) {
  const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i narrow = _mm256_packs_epi32(eight, eight);
  const __m256i doubled = _mm256_unpacklo_epi16(narrow, narrow);
  *first = _mm256_unpacklo_epi32(doubled, doubled);
  *second = _mm256_unpackhi_epi32(doubled, doubled);
}

// The column's words of four rows.
KELVANE_AVX2_TARGET inline __m128i FourRows(const std::uint32_t* a, std::ptrdiff_t stride) {
  return _mm_unpacklo_epi64(
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[0])), _mm_cvtsi32_si128(static_cast<int>(a[stride]))),
      _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[2 * stride])),
                         _mm_cvtsi32_si128(static_cast<int>(a[3 * stride]))));
}

// Four rows written back: the column's new words, the neighbour's top byte.
KELVANE_AVX2_TARGET inline void PutFourRows(std::uint32_t* a, std::ptrdiff_t stride, __m128i r) {
  a[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(r));
  a[stride] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 1));
  a[2 * stride] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 2));
  a[3 * stride] = static_cast<std::uint32_t>(_mm_extract_epi32(r, 3));
  a[1] |= 0xFF000000u;
  a[stride + 1] |= 0xFF000000u;
  a[2 * stride + 1] |= 0xFF000000u;
  a[3 * stride + 1] |= 0xFF000000u;
}

}  // namespace

KELVANE_AVX2_TARGET int Avx2BlendWholeColumnRows(const std::int32_t* lead, const std::int32_t* trail, int k,
                                                 int count, std::uint32_t* row, std::ptrdiff_t stride,
                                                 Colour colour, std::int64_t reach) {
  const __m256i c16 = _mm256_broadcastsi128_si256(
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu)), _mm_setzero_si128()));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; k + 7 < count; k += 8) {
    std::uint32_t* a = row + stride * k;
    // Rows asked for ahead stay on the surface.
    __builtin_prefetch(row + stride * std::min<std::int64_t>(k + kRowsAhead, reach), 1);
    __builtin_prefetch(row + stride * std::min<std::int64_t>(k + kRowsAhead + 4, reach), 1);
    const __m256i pixels =
        _mm256_inserti128_si256(_mm256_castsi128_si256(FourRows(a, stride)), FourRows(a + 4 * stride, stride), 1);
    __m256i lead01, lead23, trail01, trail23;
    WidenWeights(lead + k - 1, &lead01, &lead23);
    WidenWeights(trail + k, &trail01, &trail23);
    const __m256i p01 = MixLanes(MixLanes(_mm256_unpacklo_epi8(pixels, zero), c16, lead01), c16, trail01);
    const __m256i p23 = MixLanes(MixLanes(_mm256_unpackhi_epi8(pixels, zero), c16, lead23), c16, trail23);
    const __m256i result = _mm256_or_si256(_mm256_packus_epi16(p01, p23), opaque);
    PutFourRows(a, stride, _mm256_castsi256_si128(result));
    PutFourRows(a + 4 * stride, stride, _mm256_extracti128_si256(result, 1));
  }
  return k;
}

}  // namespace kelvane::line_walk
#endif
