// The audio of a frame as the module takes it: the window of 512 samples of
// each channel that ends at the frame's position, each sample converted to
// signed 8 bits, and the HostFrame record filled from them.
#pragma once

#include <cstdint>

#include "kelvane/host_interface.h"

namespace kelvane::host {

// Samples of each channel in a frame's window.
inline constexpr int kFrameSamples = 512;

// The first sample of the window that ends at `end` (one past its last).
constexpr std::int64_t WindowStart(std::int64_t end) { return end - kFrameSamples; }

// A 16-bit sample at full scale -1..1: s / 32768, exactly.
constexpr float FullScale(std::int16_t sample) { return static_cast<float>(sample) / 32768.0f; }

// A sample at full scale -1..1 as the module's signed 8-bit sample: scaled
// by 128, clamped to -128..127 and rounded half away from zero; NaN is
// silence.
std::int8_t ToSample8(float fullScale);

// Fills the record from the window, kFrameSamples interleaved stereo pairs
// at full scale, each sample multiplied by gain before its conversion.
void FillHostFrame(const float* stereo, float gain, HostFrame* frame);

}  // namespace kelvane::host
