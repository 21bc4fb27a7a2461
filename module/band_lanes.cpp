// The resonator analysis of runs of bands: its plain, SSE2, AVX2, AVX-512 and SIMD128 forms, and the choice among them.
#include "band_lanes.h"

#include <cmath>

#include "lanes/lane_width.h"
#include "module/module.h"
#include "module/power.h"

#if KELVANE_LANES_SSE2
#include <emmintrin.h>
#endif
#if KELVANE_LANES_AVX2 || KELVANE_LANES_AVX512
#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from a register left
// undefined on purpose, which its own warnings take for a fault.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#if KELVANE_LANES_SIMD128
#include <wasm_simd128.h>
#endif

namespace kelvane {
namespace {

constexpr int kSteps = 511;

// Final displacement and change of each band's two resonators, band i's at
// [2i] (first channel) and [2i + 1] (second channel).
struct LaneStates {
  double p[2 * kMaxLaneBands];
  double v[2 * kMaxLaneBands];
};

void PlainLanes(const LaneSamples& samples, const double* k, int count, LaneStates* out) {
  for (int band = 0; band < count; ++band)
    for (int channel = 0; channel < 2; ++channel) {
      double p = 0.0, v = 0.0;
      for (int n = 0; n < kSteps; ++n) {
        p = p + v;
        v = v + samples.pairs[n][channel];
        v = v - p * k[band];
      }
      out->p[2 * band + channel] = p;
      out->v[2 * band + channel] = v;
    }
}

#if KELVANE_LANES_SSE2
// Groups vectors' chains side by side, so that none waits on its own chain of
// dependent steps; a vector holds one band, its two channels in its lanes.
// 32-bit x86 has eight vector registers, x86-64 sixteen.
#if defined(__x86_64__) || defined(_M_X64)
constexpr int kSse2Group = 6;
#else
constexpr int kSse2Group = 3;
#endif

template <int Group>
void Sse2Group(const LaneSamples& samples, const double* k, double* p, double* v) {
  __m128d state[Group], change[Group], spring[Group];
  for (int g = 0; g < Group; ++g) {
    state[g] = _mm_setzero_pd();
    change[g] = _mm_setzero_pd();
    spring[g] = _mm_set1_pd(k[g]);
  }
  for (int n = 0; n < kSteps; ++n) {
    const __m128d s = _mm_load_pd(samples.pairs[n]);
    for (int g = 0; g < Group; ++g) {
      state[g] = _mm_add_pd(state[g], change[g]);
      change[g] = _mm_add_pd(change[g], s);
      change[g] = _mm_sub_pd(change[g], _mm_mul_pd(state[g], spring[g]));
    }
  }
  for (int g = 0; g < Group; ++g) {
    _mm_storeu_pd(p + 2 * g, state[g]);
    _mm_storeu_pd(v + 2 * g, change[g]);
  }
}

// Whole groups, then one group of what is left, so that no band runs alone
// where others could run beside it.
template <int Group>
void Sse2Rest(const LaneSamples& samples, const double* k, int rest, double* p, double* v) {
  if constexpr (Group > 1) {
    if (rest == Group - 1) return Sse2Group<Group - 1>(samples, k, p, v);
    return Sse2Rest<Group - 1>(samples, k, rest, p, v);
  }
}

void Sse2Lanes(const LaneSamples& samples, const double* k, int count, LaneStates* out) {
  int band = 0;
  for (; band + kSse2Group <= count; band += kSse2Group)
    Sse2Group<kSse2Group>(samples, k + band, out->p + 2 * band, out->v + 2 * band);
  if (band < count)
    Sse2Rest<kSse2Group>(samples, k + band, count - band, out->p + 2 * band, out->v + 2 * band);
}
#endif

#if KELVANE_LANES_AVX2
// A vector holds two bands, both channels of each; the product is rounded
// before the subtraction as above.
constexpr int kAvx2Group = 6;

template <int Group>
KELVANE_AVX2_TARGET void Avx2Group(const LaneSamples& samples, const double* k, double* p, double* v) {
  __m256d state[Group], change[Group], spring[Group];
  for (int g = 0; g < Group; ++g) {
    state[g] = _mm256_setzero_pd();
    change[g] = _mm256_setzero_pd();
    spring[g] = _mm256_set_pd(k[2 * g + 1], k[2 * g + 1], k[2 * g], k[2 * g]);
  }
  for (int n = 0; n < kSteps; ++n) {
    const __m256d s = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(samples.pairs[n]));
    for (int g = 0; g < Group; ++g) {
      state[g] = _mm256_add_pd(state[g], change[g]);
      change[g] = _mm256_add_pd(change[g], s);
      change[g] = _mm256_sub_pd(change[g], _mm256_mul_pd(state[g], spring[g]));
    }
  }
  for (int g = 0; g < Group; ++g) {
    _mm256_storeu_pd(p + 4 * g, state[g]);
    _mm256_storeu_pd(v + 4 * g, change[g]);
  }
}

template <int Group>
KELVANE_AVX2_TARGET void Avx2Rest(const LaneSamples& samples, const double* k, int restPairs, double* p,
                                  double* v) {
  if constexpr (Group > 1) {
    if (restPairs == Group - 1) return Avx2Group<Group - 1>(samples, k, p, v);
    return Avx2Rest<Group - 1>(samples, k, restPairs, p, v);
  }
}

// Bands k[0 .. count - 1]; band i's states go to p[2i], v[2i] (first
// channel) and p[2i + 1], v[2i + 1].
void Avx2Bands(const LaneSamples& samples, const double* k, int count, double* p, double* v) {
  int band = 0;
  for (; band + 2 * kAvx2Group <= count; band += 2 * kAvx2Group)
    Avx2Group<kAvx2Group>(samples, k + band, p + 2 * band, v + 2 * band);
  const int restPairs = (count - band) / 2;
  if (restPairs > 0) {
    Avx2Rest<kAvx2Group>(samples, k + band, restPairs, p + 2 * band, v + 2 * band);
    band += 2 * restPairs;
  }
  // An odd band left over runs in one SSE2 vector, its two channels side by side.
  if (band < count) Sse2Group<1>(samples, k + band, p + 2 * band, v + 2 * band);
}

void Avx2Lanes(const LaneSamples& samples, const double* k, int count, LaneStates* out) {
  Avx2Bands(samples, k, count, out->p, out->v);
}
#endif

#if KELVANE_LANES_AVX512
// A vector holds four bands, both channels of each; the product is rounded
// before the subtraction as above (no fused multiply-add: nothing is
// contracted).
constexpr int kAvx512Group = 6;

template <int Group>
KELVANE_AVX512_TARGET void Avx512Group(const LaneSamples& samples, const double* k, double* p, double* v) {
  __m512d state[Group], change[Group], spring[Group];
  for (int g = 0; g < Group; ++g) {
    state[g] = _mm512_setzero_pd();
    change[g] = _mm512_setzero_pd();
    const double* q = k + 4 * g;
    spring[g] = _mm512_set_pd(q[3], q[3], q[2], q[2], q[1], q[1], q[0], q[0]);
  }
  for (int n = 0; n < kSteps; ++n) {
    const __m512d s = _mm512_maskz_broadcast_f64x2(0xFF, _mm_load_pd(samples.pairs[n]));
    for (int g = 0; g < Group; ++g) {
      state[g] = _mm512_add_pd(state[g], change[g]);
      change[g] = _mm512_add_pd(change[g], s);
      change[g] = _mm512_sub_pd(change[g], _mm512_mul_pd(state[g], spring[g]));
    }
  }
  for (int g = 0; g < Group; ++g) {
    _mm512_storeu_pd(p + 8 * g, state[g]);
    _mm512_storeu_pd(v + 8 * g, change[g]);
  }
}

template <int Group>
KELVANE_AVX512_TARGET void Avx512Rest(const LaneSamples& samples, const double* k, int restQuads, double* p,
                                      double* v) {
  if constexpr (Group > 1) {
    if (restQuads == Group - 1) return Avx512Group<Group - 1>(samples, k, p, v);
    return Avx512Rest<Group - 1>(samples, k, restQuads, p, v);
  }
}

void Avx512Lanes(const LaneSamples& samples, const double* k, int count, LaneStates* out) {
  int band = 0;
  for (; band + 4 * kAvx512Group <= count; band += 4 * kAvx512Group)
    Avx512Group<kAvx512Group>(samples, k + band, out->p + 2 * band, out->v + 2 * band);
  const int restQuads = (count - band) / 4;
  if (restQuads > 0) {
    Avx512Rest<kAvx512Group>(samples, k + band, restQuads, out->p + 2 * band, out->v + 2 * band);
    band += 4 * restQuads;
  }
  // Up to three bands left over run in narrower vectors.
  if (band < count) Avx2Bands(samples, k + band, count - band, out->p + 2 * band, out->v + 2 * band);
}
#endif

#if KELVANE_LANES_SIMD128
// As Sse2Group, in WebAssembly's 128-bit lanes: a vector holds one band, its
// two channels side by side, and the engine maps the group onto the
// processor's registers.
constexpr int kSimd128Group = 6;

template <int Group>
void Simd128Group(const LaneSamples& samples, const double* k, double* p, double* v) {
  v128_t state[Group], change[Group], spring[Group];
  for (int g = 0; g < Group; ++g) {
    state[g] = wasm_f64x2_splat(0.0);
    change[g] = wasm_f64x2_splat(0.0);
    spring[g] = wasm_f64x2_splat(k[g]);
  }
  for (int n = 0; n < kSteps; ++n) {
    const v128_t s = wasm_v128_load(samples.pairs[n]);
    for (int g = 0; g < Group; ++g) {
      state[g] = wasm_f64x2_add(state[g], change[g]);
      change[g] = wasm_f64x2_add(change[g], s);
      change[g] = wasm_f64x2_sub(change[g], wasm_f64x2_mul(state[g], spring[g]));
    }
  }
  for (int g = 0; g < Group; ++g) {
    wasm_v128_store(p + 2 * g, state[g]);
    wasm_v128_store(v + 2 * g, change[g]);
  }
}

template <int Group>
void Simd128Rest(const LaneSamples& samples, const double* k, int rest, double* p, double* v) {
  if constexpr (Group > 1) {
    if (rest == Group - 1) return Simd128Group<Group - 1>(samples, k, p, v);
    return Simd128Rest<Group - 1>(samples, k, rest, p, v);
  }
}

void Simd128Lanes(const LaneSamples& samples, const double* k, int count, LaneStates* out) {
  int band = 0;
  for (; band + kSimd128Group <= count; band += kSimd128Group)
    Simd128Group<kSimd128Group>(samples, k + band, out->p + 2 * band, out->v + 2 * band);
  if (band < count)
    Simd128Rest<kSimd128Group>(samples, k + band, count - band, out->p + 2 * band, out->v + 2 * band);
}
#endif

// The levels from the final states, as ResonatorLevels forms them.
void Finish(const LaneStates& states, const double* k, const double* weight, int count, double* first,
            double* second) {
  for (int band = 0; band < count; ++band) {
    if (!(k[band] > 0.0)) {
      first[band] = second[band] = 0.0;
      continue;
    }
    double pa = states.p[2 * band], va = states.v[2 * band];
    double pb = states.p[2 * band + 1], vb = states.v[2 * band + 1];
    pa = pa + va / 2.0;
    pb = pb + vb / 2.0;
    first[band] = weight[band] * std::sqrt(va * va / k[band] + pa * pa);
    second[band] = weight[band] * std::sqrt(vb * vb / k[band] + pb * pb);
  }
}

}  // namespace

void PrepareLaneSamples(const HostFrame* frame, LaneSamples* samples) {
  bool silent = true;
  for (int n = 0; n < kSteps; ++n) {
    samples->pairs[n][0] = frame->samples[0][n];
    samples->pairs[n][1] = frame->samples[1][n];
    silent &= frame->samples[0][n] == 0 && frame->samples[1][n] == 0;
  }
  samples->silent = silent;
}

bool ResonatorLevelsOfBandsWith(lanes::LaneWidth width, const LaneSamples& samples, const double* k,
                                const double* weight, int count, double* first, double* second) {
  LaneStates states;
  switch (width) {
    case lanes::LaneWidth::kPlain: PlainLanes(samples, k, count, &states); break;
#if KELVANE_LANES_SSE2
    case lanes::LaneWidth::k128: Sse2Lanes(samples, k, count, &states); break;
#elif KELVANE_LANES_SIMD128
    case lanes::LaneWidth::k128: Simd128Lanes(samples, k, count, &states); break;
#endif
#if KELVANE_LANES_AVX2
    case lanes::LaneWidth::k256:
      if (lanes::Lanes() < lanes::LaneWidth::k256) return false;
      Avx2Lanes(samples, k, count, &states);
      break;
#endif
#if KELVANE_LANES_AVX512
    case lanes::LaneWidth::k512:
      if (lanes::Lanes() < lanes::LaneWidth::k512) return false;
      Avx512Lanes(samples, k, count, &states);
      break;
#endif
    default: return false;
  }
  Finish(states, k, weight, count, first, second);
  return true;
}

void ResonatorLevelsOfBands(const LaneSamples& samples, const double* k, const double* weight,
                            int count, double* first, double* second) {
  // At rest p = v = 0 to the end, so the amplitude is +0 and so is its
  // product with any weight: the level the plain form gives, without its
  // 511 steps and its power.
  if (samples.silent) {
    for (int band = 0; band < count; ++band) first[band] = second[band] = 0.0;
    return;
  }
#if KELVANE_LANES_AVX512
  if (ResonatorLevelsOfBandsWith(lanes::LaneWidth::k512, samples, k, weight, count, first, second)) return;
#endif
#if KELVANE_LANES_AVX2
  if (ResonatorLevelsOfBandsWith(lanes::LaneWidth::k256, samples, k, weight, count, first, second)) return;
#endif
  ResonatorLevelsOfBandsWith(lanes::kBuildLanes, samples, k, weight, count, first, second);
}

}  // namespace kelvane
