/*
 * Turns interleaved float pairs into the module's signed 8-bit record, the first of each pair into
 * samples[0], the second into samples[1].
 */
#include "host/frame_samples.h"

#include <algorithm>
#include <cmath>

namespace kelvane::host {

static_assert(sizeof(HostFrame::samples[0]) == kFrameSamples);

std::int8_t ToSample8(float fullScale) {
  // In double, where 128 times any float is exact: only lround rounds.
  double scaled = static_cast<double>(fullScale) * 128.0;
  if (std::isnan(scaled)) scaled = 0.0;
  // Clamped before rounding: full scale 1.0 scales to 128, which does not fit in 8 bits, and
  // becomes 127.
  scaled = std::clamp(scaled, -128.0, 127.0);
  return static_cast<std::int8_t>(std::lround(scaled));
}

void FillHostFrame(const float* stereo, float gain, HostFrame* frame) {
  frame->hostWord = 0;
  for (int i = 0; i < kFrameSamples; ++i) {
    frame->samples[0][i] = ToSample8(stereo[2 * i] * gain);
    frame->samples[1][i] = ToSample8(stereo[2 * i + 1] * gain);
  }
}

}  // namespace kelvane::host
