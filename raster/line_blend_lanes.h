// MixColours' channels in 16-bit SSE2 lanes, and step weights widened to
// them: what the blenders of a block of steps share. With weights of 0 to
// 256 each channel's c * w + p * (256 - w) stays below 2^16, so the lanes
// compute the mix exactly.
#pragma once

#include <cstdint>

#include "lanes/lane_width.h"

#if KELVANE_LANES_SSE2
#include <emmintrin.h>

namespace kelvane::line_walk::sse2 {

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

}  // namespace kelvane::line_walk::sse2
#endif
