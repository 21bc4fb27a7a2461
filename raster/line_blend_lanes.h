// MixColours' channels in 16-bit lanes of 128 bits, SSE2's or WebAssembly's
// SIMD128, the step weights widened to them, and the few moves of words in
// and out of the lanes that the blenders of a block of steps share, under
// one set of names (lanes128) so that the blenders are written once. With
// weights of 0 to 256 each channel's c * w + p * (256 - w) stays below 2^16,
// so the lanes compute the mix exactly.
#pragma once

#include <cstdint>

#include "lanes/lane_width.h"

#if KELVANE_LANES_SSE2
#include <emmintrin.h>

namespace kelvane::line_walk::sse2 {

using Lanes = __m128i;

inline __m128i Zero() { return _mm_setzero_si128(); }
inline __m128i SplatWord(std::uint32_t w) { return _mm_set1_epi32(static_cast<int>(w)); }
inline __m128i Splat16(std::int32_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
inline __m128i Or(__m128i a, __m128i b) { return _mm_or_si128(a, b); }

// The low or the high eight bytes as 16-bit lanes.
inline __m128i LowBytes16(__m128i x) { return _mm_unpacklo_epi8(x, _mm_setzero_si128()); }
inline __m128i HighBytes16(__m128i x) { return _mm_unpackhi_epi8(x, _mm_setzero_si128()); }
// 16-bit lanes of a, then of b, as bytes, held to 0..255.
inline __m128i Bytes(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }

// Words w0, w1 in the low half; w0 to w3.
inline __m128i TwoWords(std::uint32_t w0, std::uint32_t w1) {
  return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(w0)), _mm_cvtsi32_si128(static_cast<int>(w1)));
}
inline __m128i FourWords(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  return _mm_unpacklo_epi64(TwoWords(w0, w1), TwoWords(w2, w3));
}
template <int I>
inline std::uint32_t Word(__m128i x) {
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(x, I)));
}

// Two words at p in the low half; the low half stored at p.
inline __m128i LoadPair(const std::uint32_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void StorePair(std::uint32_t* p, __m128i x) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x); }

// Two words at a and two at c; the low half stored at a, the high at c.
inline __m128i LoadPairs(const std::uint32_t* a, const std::uint32_t* c) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)));
}
inline void StorePairs(std::uint32_t* a, std::uint32_t* c, __m128i x) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(a), x);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(c), _mm_unpackhi_epi64(x, x));
}

// Four 32-bit integers: loaded, made, added, subtracted, compared (all ones
// where equal), and whether every lane is all ones.
inline __m128i Load4(const std::int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Make4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) { return _mm_set_epi32(d, c, b, a); }
inline __m128i Splat4(std::int32_t v) { return _mm_set1_epi32(v); }
inline __m128i Add4(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i Sub4(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
inline __m128i Equal4(__m128i a, __m128i b) { return _mm_cmpeq_epi32(a, b); }
inline __m128i And(__m128i a, __m128i b) { return _mm_and_si128(a, b); }
inline bool AllSet(__m128i x) { return _mm_movemask_epi8(x) == 0xFFFF; }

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

namespace kelvane::line_walk {
namespace lanes128 = sse2;
}  // namespace kelvane::line_walk

#elif KELVANE_LANES_SIMD128
#include <wasm_simd128.h>

// The same operations in WebAssembly's lanes; every one exact on integers,
// so each gives the bits its SSE2 namesake gives.
namespace kelvane::line_walk::simd128 {

using Lanes = v128_t;

inline v128_t Zero() { return wasm_i32x4_splat(0); }
inline v128_t SplatWord(std::uint32_t w) { return wasm_i32x4_splat(static_cast<std::int32_t>(w)); }
inline v128_t Splat16(std::int32_t v) { return wasm_i16x8_splat(static_cast<std::int16_t>(v)); }
inline v128_t Or(v128_t a, v128_t b) { return wasm_v128_or(a, b); }

inline v128_t LowBytes16(v128_t x) { return wasm_u16x8_extend_low_u8x16(x); }
inline v128_t HighBytes16(v128_t x) { return wasm_u16x8_extend_high_u8x16(x); }
inline v128_t Bytes(v128_t a, v128_t b) { return wasm_u8x16_narrow_i16x8(a, b); }

inline v128_t TwoWords(std::uint32_t w0, std::uint32_t w1) {
  return wasm_i32x4_make(static_cast<std::int32_t>(w0), static_cast<std::int32_t>(w1), 0, 0);
}
inline v128_t FourWords(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
  return wasm_i32x4_make(static_cast<std::int32_t>(w0), static_cast<std::int32_t>(w1),
                         static_cast<std::int32_t>(w2), static_cast<std::int32_t>(w3));
}
template <int I>
inline std::uint32_t Word(v128_t x) {
  return static_cast<std::uint32_t>(wasm_i32x4_extract_lane(x, I));
}

inline v128_t LoadPair(const std::uint32_t* p) { return wasm_v128_load64_zero(p); }
inline void StorePair(std::uint32_t* p, v128_t x) { wasm_v128_store64_lane(p, x, 0); }

inline v128_t LoadPairs(const std::uint32_t* a, const std::uint32_t* c) {
  return wasm_v128_load64_lane(c, wasm_v128_load64_zero(a), 1);
}
inline void StorePairs(std::uint32_t* a, std::uint32_t* c, v128_t x) {
  wasm_v128_store64_lane(a, x, 0);
  wasm_v128_store64_lane(c, x, 1);
}

inline v128_t Load4(const std::int32_t* p) { return wasm_v128_load(p); }
inline v128_t Make4(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) { return wasm_i32x4_make(a, b, c, d); }
inline v128_t Splat4(std::int32_t v) { return wasm_i32x4_splat(v); }
inline v128_t Add4(v128_t a, v128_t b) { return wasm_i32x4_add(a, b); }
inline v128_t Sub4(v128_t a, v128_t b) { return wasm_i32x4_sub(a, b); }
inline v128_t Equal4(v128_t a, v128_t b) { return wasm_i32x4_eq(a, b); }
inline v128_t And(v128_t a, v128_t b) { return wasm_v128_and(a, b); }
inline bool AllSet(v128_t x) { return wasm_i32x4_all_true(x); }

inline v128_t MixLanes(v128_t p16, v128_t c16, v128_t w16) {
  const v128_t rest = wasm_i16x8_sub(wasm_i16x8_splat(256), w16);
  return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_mul(c16, w16), wasm_i16x8_mul(p16, rest)), 8);
}

// As sse2::RowWeights: a0 four times then b0 four times; a1 then b1.
inline void RowWeights(const std::int32_t* a, const std::int32_t* b, v128_t* first, v128_t* second) {
  const v128_t pairs = wasm_i32x4_shuffle(wasm_v128_load64_zero(a), wasm_v128_load64_zero(b), 0, 4, 1, 5);
  const v128_t narrow = wasm_i16x8_narrow_i32x4(pairs, pairs);
  *first = wasm_i16x8_shuffle(narrow, narrow, 0, 0, 0, 0, 1, 1, 1, 1);
  *second = wasm_i16x8_shuffle(narrow, narrow, 2, 2, 2, 2, 3, 3, 3, 3);
}

inline void FourWeights(const std::int32_t* w, v128_t* first, v128_t* second) {
  const v128_t narrow = wasm_i16x8_narrow_i32x4(wasm_v128_load(w), wasm_v128_load(w));
  *first = wasm_i16x8_shuffle(narrow, narrow, 0, 0, 0, 0, 1, 1, 1, 1);
  *second = wasm_i16x8_shuffle(narrow, narrow, 2, 2, 2, 2, 3, 3, 3, 3);
}

}  // namespace kelvane::line_walk::simd128

namespace kelvane::line_walk {
namespace lanes128 = simd128;
}  // namespace kelvane::line_walk
#endif
