// DrawGlowDisc: the glow disc, row by row, two pixels at a time in SSE2 lanes where the build has them.
#include <cmath>
#include <cstdint>

#include "lanes/lane_width.h"
#include "raster/raster.h"

#if KELVANE_LANES_SSE2
#include <emmintrin.h>
#endif

namespace kelvane {
namespace {

// One pixel inside the radius with strength v; the mode is fixed per loop so
// that the pixel loop carries no choice.
template <std::int32_t Mode>
inline void BlendGlow(std::uint32_t* pixel, Colour colour, Colour flat, std::int32_t v) {
  if constexpr (Mode == glow_blend::kAddWithSpill) *pixel = AddWithSpill(*pixel, colour, v);
  if constexpr (Mode == glow_blend::kKeepOverflow)
    *pixel = AddKeepOverflow(MixColours(colour, 0, v), *pixel);
  if constexpr (Mode == glow_blend::kMix) *pixel = MixColours(colour, *pixel, v);
  if constexpr (Mode == glow_blend::kAddSaturating) *pixel = AddSaturating(flat, *pixel);
}

struct GlowBox {
  std::int32_t x0, y0, x1, y1;
};

#if KELVANE_LANES_SSE2
// Two pixels blended at once in 16-bit lanes [b g r 0] per pixel, for
// strengths 0 to 256: every product and sum then stays below 2^16 and equals
// the 32-bit arithmetic of the blend operations.
struct GlowLanes {
  __m128i colour16;  // the colour's channels, top byte cleared, for both pixels
  __m128i flat;      // mode 20's amount, in both 32-bit lanes
};

inline __m128i KeepOverflowOrSaturate(__m128i a, __m128i b, bool saturate) {
  const __m128i high = _mm_set1_epi32(0x00FEFEFE);
  const __m128i sum = _mm_add_epi32(_mm_and_si128(a, high), _mm_and_si128(b, high));
  const __m128i carry = _mm_srli_epi32(_mm_and_si128(sum, _mm_set1_epi32(0x01010100)), 7);
  const __m128i mask = _mm_sub_epi32(_mm_slli_epi32(carry, 7), carry);  // carry * 127
  const __m128i kept = saturate ? _mm_and_si128(_mm_or_si128(sum, mask), high) : _mm_and_si128(sum, mask);
  return _mm_or_si128(kept, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

// v holds the two strengths in its 32-bit lanes 0 and 1.
template <std::int32_t Mode>
inline __m128i BlendGlowTwo(__m128i old, __m128i v, const GlowLanes& lanes) {
  if constexpr (Mode == glow_blend::kAddSaturating) {
    return KeepOverflowOrSaturate(lanes.flat, old, true);
  } else {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w16 = _mm_unpacklo_epi64(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 0, 0, 0)),
                                           _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 2, 2)));
    const __m128i scaled = _mm_mullo_epi16(lanes.colour16, w16);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    if constexpr (Mode == glow_blend::kKeepOverflow) {
      const __m128i m = _mm_srli_epi16(scaled, 8);
      return KeepOverflowOrSaturate(_mm_packus_epi16(m, m), old, false);
    } else {
      const __m128i p16 = _mm_and_si128(_mm_unpacklo_epi8(old, zero),
                                        _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1));
      __m128i sum;
      if constexpr (Mode == glow_blend::kMix) {
        const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(256), w16);
        sum = _mm_srli_epi16(_mm_add_epi16(scaled, _mm_mullo_epi16(p16, rest)), 8);
      } else {  // AddWithSpill
        sum = _mm_add_epi16(p16, _mm_srli_epi16(scaled, 8));
        const __m128i excess = _mm_subs_epu16(sum, _mm_set1_epi16(255));
        // Each channel gains a quarter of the other two channels' excess.
        const __m128i first = _mm_shufflehi_epi16(_mm_shufflelo_epi16(excess, _MM_SHUFFLE(3, 0, 0, 1)),
                                                  _MM_SHUFFLE(3, 0, 0, 1));
        const __m128i second = _mm_shufflehi_epi16(_mm_shufflelo_epi16(excess, _MM_SHUFFLE(3, 1, 2, 2)),
                                                   _MM_SHUFFLE(3, 1, 2, 2));
        sum = _mm_add_epi16(sum, _mm_srli_epi16(_mm_add_epi16(first, second), 2));
        sum = _mm_min_epi16(sum, _mm_set1_epi16(255));
      }
      return _mm_or_si128(_mm_packus_epi16(sum, sum), alpha);
    }
  }
}
#endif

// InScale: every strength lies in 0 to 256 (weight does), so the pixels may
// go through the 16-bit lanes.
template <std::int32_t Mode, bool InScale>
void DrawGlowRows(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                  const Surface* surface, GlowBox box) {
  // Mode 20 adds the same amount everywhere inside the radius.
  const Colour flat = MixColours(colour, 0, weight);
  const double weightD = static_cast<double>(weight);
#if KELVANE_LANES_SSE2
  const GlowLanes lanes{
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour & 0x00FFFFFFu)), _mm_setzero_si128()),
      _mm_set1_epi32(static_cast<int>(flat))};
#endif
  for (std::int32_t y = box.y0; y <= box.y1; ++y) {
    std::uint32_t* pixel = PixelAddress(surface, box.x0, y);
    const double ey = static_cast<double>(y) - cy;
    const double eySquared = ey * ey;
    std::int32_t x = box.x0;
#if KELVANE_LANES_SSE2
    // Two pixels a vector: square root and division are correctly rounded in
    // the lanes as in the scalar form, so every f and v comes out the same.
    const __m128d centreX = _mm_set1_pd(cx), ey2 = _mm_set1_pd(eySquared);
    const __m128d radiusV = _mm_set1_pd(radius), one = _mm_set1_pd(1.0);
    const __m128d weightV = _mm_set1_pd(weightD), zero = _mm_setzero_pd();
    for (; x < box.x1; x += 2, pixel += 2) {
      const __m128d xs = _mm_set_pd(static_cast<double>(x + 1), static_cast<double>(x));
      const __m128d ex = _mm_sub_pd(xs, centreX);
      const __m128d d = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(ex, ex), ey2));
      const __m128d f = _mm_sub_pd(one, _mm_div_pd(d, radiusV));
      // At or beyond the radius (or not a number): skipped.
      const __m128d insideMask = _mm_cmpgt_pd(f, zero);
      const int inside = _mm_movemask_pd(insideMask);
      if (inside == 0) continue;
      // Lanes that are skipped may hold any value; 0 < f <= 1 elsewhere, so
      // v lies within the range of weight.
      const __m128i v = _mm_cvttpd_epi32(_mm_mul_pd(weightV, f));
      if constexpr (InScale) {
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
        const __m128i keep = _mm_shuffle_epi32(_mm_castpd_si128(insideMask), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128i blended = BlendGlowTwo<Mode>(old, v, lanes);
        // A pixel outside the radius keeps its word.
        const __m128i result = _mm_or_si128(_mm_and_si128(keep, blended), _mm_andnot_si128(keep, old));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(pixel), result);
      } else {
        if (inside & 1) BlendGlow<Mode>(pixel, colour, flat, _mm_cvtsi128_si32(v));
        if (inside & 2)
          BlendGlow<Mode>(pixel + 1, colour, flat, _mm_cvtsi128_si32(_mm_shuffle_epi32(v, 1)));
      }
    }
#endif
    for (; x <= box.x1; ++x, ++pixel) {
      const double ex = static_cast<double>(x) - cx;
      const double f = 1.0 - std::sqrt(ex * ex + eySquared) / radius;
      if (!(f > 0.0)) continue;  // at or beyond the radius
      // 0 < f <= 1, so v lies within the range of weight.
      BlendGlow<Mode>(pixel, colour, flat, static_cast<std::int32_t>(weightD * f));
    }
  }
}

}  // namespace

// A centre or radius that is not a number, an infinite centre and a radius
// of 0 or below draw nothing. The box is clamped in double precision before
// it becomes integer, so any centre and radius convert defined.
void DrawGlowDisc(double cx, double cy, double radius, std::int32_t mode, Colour colour,
                  std::int32_t weight, const Surface* surface) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 20) return;
  if (!(radius > 0.0) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  // The last column and row are never touched.
  const double lastColumn = static_cast<double>(surface->width) - 2.0;
  const double lastRow = static_cast<double>(surface->height) - 2.0;
  double left = std::floor(cx - radius), top = std::floor(cy - radius);
  double right = std::ceil(cx + radius), bottom = std::ceil(cy + radius);
  if (left < 0.0) left = 0.0;
  if (top < 0.0) top = 0.0;
  if (right > lastColumn) right = lastColumn;
  if (bottom > lastRow) bottom = lastRow;
  if (!(left <= right && top <= bottom)) return;

  const GlowBox box{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
  // Mode 20's amount does not depend on the strength.
  const bool inScale = (weight >= 0 && weight <= 256) || mode == glow_blend::kAddSaturating;
  switch (mode) {
    case glow_blend::kAddWithSpill:
      (inScale ? DrawGlowRows<glow_blend::kAddWithSpill, true> : DrawGlowRows<glow_blend::kAddWithSpill, false>)(
          cx, cy, radius, colour, weight, surface, box);
      break;
    case glow_blend::kKeepOverflow:
      (inScale ? DrawGlowRows<glow_blend::kKeepOverflow, true> : DrawGlowRows<glow_blend::kKeepOverflow, false>)(
          cx, cy, radius, colour, weight, surface, box);
      break;
    case glow_blend::kMix:
      (inScale ? DrawGlowRows<glow_blend::kMix, true> : DrawGlowRows<glow_blend::kMix, false>)(
          cx, cy, radius, colour, weight, surface, box);
      break;
    default:
      DrawGlowRows<glow_blend::kAddSaturating, true>(cx, cy, radius, colour, weight, surface, box);
      break;
  }
}

}  // namespace kelvane
