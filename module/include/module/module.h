// The module's own operations: its entry points, the resonator analysis and
// the coefficient table. Hosts never call these directly; they go through
// the descriptor that QueryModule returns (kelvane/host_interface.h).
#pragma once

#include <cstdint>

#include "kelvane/host_interface.h"

namespace kelvane {

inline constexpr int kBandCount = 1000;

// 1.02^(i/2 - 470) for entry i; zero until ModuleInit runs.
extern double BandCoefficients[kBandCount];
// BandCoefficients[i]^0.7, the weight of that band's level, made by
// ModuleInit beside the coefficients so that a render takes no power.
extern double BandWeights[kBandCount];

// Fills BandCoefficients and BandWeights. Must not overlap a render call.
void KELVANE_CDECL ModuleInit();
// Clears the buffer and draws the frequency display of the frame; returns 1.
std::int32_t KELVANE_CDECL ModuleRender(std::uint32_t* pixels, std::int32_t width,
                                        std::int32_t height, std::int32_t pitch,
                                        const HostFrame* frame);
// Do nothing and report success, whatever they are passed.
std::int32_t KELVANE_CDECL ModuleStubA(...);
std::int32_t KELVANE_CDECL ModuleStubB(...);

// Weighted swing of a resonator tuned by k, run over samples 0 to 510 of one
// channel: k^0.7 * amplitude. 0 when k is not positive (the table unfilled).
double ResonatorLevel(const std::int8_t* channel, double k);
// ResonatorLevel of both channels of a frame, computed together, with the
// weight k^0.7 passed in (from BandWeights); equal to the two separate calls
// bit for bit.
void ResonatorLevels(const HostFrame* frame, double k, double weight, double* first, double* second);
// Mean absolute value of the 512 samples of a channel, 0 to 128.
double MeanAbsLevel(const std::int8_t* channel);

}  // namespace kelvane

#if defined(_WIN32)
#define KELVANE_EXPORT __declspec(dllexport)
#else
#define KELVANE_EXPORT __attribute__((visibility("default")))
#endif

// The address of the one static descriptor; every call returns the same.
extern "C" KELVANE_EXPORT const kelvane::ModuleInfo* KELVANE_CDECL QueryModule();
