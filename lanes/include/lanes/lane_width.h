// The widths of vector lanes that the fast paths come in, the one question
// put to the processor about them, and the switch that holds every fast path
// to narrower lanes than the processor has.
//
// Every fast form computes the bits its plain form computes, so the choice
// is one of speed alone. A build's narrowest lanes are fixed when it is
// compiled (SSE2 on x86, SIMD128 in WebAssembly's build for it, plain code
// elsewhere); wider ones are taken at run
// time where the processor has them. Tests flip the switch to hold each fast
// path to the plain form at each width this machine has.
#pragma once

#include <atomic>

namespace kelvane::lanes {

// Narrowest first: a path may take lanes of a width only where it may take
// every narrower width too.
enum class LaneWidth : int {
  kPlain,  // no vector lanes
  k128,    // SSE2 on x86, SIMD128 on WebAssembly
  k256,    // AVX2 on x86-64
  k512,    // AVX-512 (F, BW, VL and DQ) on x86-64
};

// The lanes a build takes without asking. WebAssembly has no run-time
// question: a module is built with SIMD128 or without it, and the page loads
// the one its browser can run.
#if defined(__SSE2__) || defined(_M_X64)
#define KELVANE_LANES_SSE2 1
inline constexpr LaneWidth kBuildLanes = LaneWidth::k128;
#elif defined(__wasm_simd128__)
#define KELVANE_LANES_SIMD128 1
inline constexpr LaneWidth kBuildLanes = LaneWidth::k128;
#else
inline constexpr LaneWidth kBuildLanes = LaneWidth::kPlain;
#endif

// Forms in AVX2 and AVX-512 lanes are compiled beside the others (GNU's
// target attribute) on x86-64 alone: the 32-bit Windows module needs nothing
// beyond SSE2.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define KELVANE_LANES_AVX2 1
#define KELVANE_LANES_AVX512 1
// Mark a function compiled for AVX2, to be called only where Lanes() is k256
// or wider, and for AVX-512, only where it is k512. No fused multiply-add
// comes with either: every build contracts nothing (-ffp-contract=off), so
// products are rounded before they are added, as everywhere else.
#define KELVANE_AVX2_TARGET __attribute__((target("avx2")))
#define KELVANE_AVX512_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq")))
inline constexpr LaneWidth kWidestBuilt = LaneWidth::k512;
#else
inline constexpr LaneWidth kWidestBuilt = kBuildLanes;
#endif

// The widest lanes this processor has of those this build has forms for;
// the processor is asked once.
inline LaneWidth ProcessorLanes() {
#if KELVANE_LANES_AVX2
  static const LaneWidth widest = [] {
    __builtin_cpu_init();
    // The four parts of AVX-512 that the forms use; the compiler's check
    // asks the system too, whether it keeps the wide registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx2"))
      return LaneWidth::k512;
    return __builtin_cpu_supports("avx2") ? LaneWidth::k256 : kBuildLanes;
  }();
  return widest;
#else
  return kBuildLanes;
#endif
}

namespace detail {
inline std::atomic<LaneWidth> limit{kWidestBuilt};
}  // namespace detail

// From the next call of a fast path on, until set again: no lanes wider than
// widest are taken (and never fewer than the build's own, which need no
// choice). LimitLanes(kWidestBuilt) lets the processor decide again.
inline void LimitLanes(LaneWidth widest) { detail::limit.store(widest, std::memory_order_relaxed); }

// The lanes the fast paths take: the processor's widest, within the limit.
inline LaneWidth Lanes() {
  const LaneWidth limit = detail::limit.load(std::memory_order_relaxed);
  const LaneWidth processor = ProcessorLanes();
  const LaneWidth taken = limit < processor ? limit : processor;
  return taken < kBuildLanes ? kBuildLanes : taken;
}

}  // namespace kelvane::lanes
