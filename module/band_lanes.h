// The resonator analysis of several bands at once, lane by lane: each lane
// of a vector runs one band of one channel through the same additions,
// multiplications and subtractions, in the same order, as ResonatorLevel, so
// every level has the same bits. SSE2 on every x86 target, AVX2 and
// AVX-512 where the processor has them (lanes/lane_width.h), SIMD128 in
// WebAssembly's build for it, plain code elsewhere.
#pragma once

#include <cstdint>

#include "kelvane/host_interface.h"
#include "lanes/lane_width.h"

namespace kelvane {

// Samples 0 to 510 of both channels as doubles, side by side: the value a
// lane adds at each step.
struct LaneSamples {
  alignas(32) double pairs[511][2];
  // No sample read is other than 0: every resonator stays at rest, and every
  // level is the +0 that the plain form computes.
  bool silent;
};
void PrepareLaneSamples(const HostFrame* frame, LaneSamples* samples);

// Most bands one call takes.
inline constexpr int kMaxLaneBands = 60;

// first[i] and second[i] become ResonatorLevels(frame, k[i], weight[i]) for
// i below count (at most kMaxLaneBands), bit for bit, in the widest lanes
// that lanes::Lanes() allows.
void ResonatorLevelsOfBands(const LaneSamples& samples, const double* k, const double* weight,
                            int count, double* first, double* second);

// The same through lanes of one width only (kPlain the plain form), for the
// tests that hold each to the plain form and the benchmarks. False when this
// build has no form of that width or lanes::Lanes() does not allow it.
bool ResonatorLevelsOfBandsWith(lanes::LaneWidth width, const LaneSamples& samples, const double* k,
                                const double* weight, int count, double* first, double* second);

}  // namespace kelvane
