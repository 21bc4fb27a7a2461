/*
 * Converts both channels' float samples to the signed 8-bit ones a module draws from, limiting
 * what is too loud.
 */
#include "host/host_frame.h"

#include <algorithm>
#include <cmath>

namespace kelvane::host {

std::int8_t ToSample8(float value) {
  double scaled = static_cast<double>(value) * 128.0;
  if (std::isnan(scaled)) scaled = 0.0;
  // 1.0 scales to 128, one too many for int8, and becomes 127.
  scaled = std::clamp(scaled, -128.0, 127.0);
  return static_cast<std::int8_t>(std::lround(scaled));
}

void FillHostFrame(const float* left, const float* right, HostFrame* frame) {
  frame->hostWord = 0;
  for (int i = 0; i < kFrameSamples; ++i) {
    frame->samples[0][i] = ToSample8(left[i]);
    frame->samples[1][i] = ToSample8(right[i]);
  }
}

}  // namespace kelvane::host
