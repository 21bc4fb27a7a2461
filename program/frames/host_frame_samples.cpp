/*
 * Converts float samples to signed 8-bit, clamping before the cast so it cannot overflow: 1.0
 * scales to 128 and becomes 127.
 */
#include "frames/host_frame_samples.h"

#include <algorithm>
#include <cmath>

namespace kelvane::program {

std::int8_t ToSample8(float value) {
  double scaled = static_cast<double>(value) * 128.0;
  if (std::isnan(scaled)) scaled = 0.0;
  scaled = std::clamp(scaled, -128.0, 127.0);
  return static_cast<std::int8_t>(std::lround(scaled));
}

}  // namespace kelvane::program
