#include "frames/frame_clock.h"

#include <algorithm>
#include <cmath>


namespace kelvane::program {

std::int64_t SecondsToSamples(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double clamped = std::clamp(seconds, -kMaxSeconds, kMaxSeconds);
  return static_cast<std::int64_t>(std::llround(clamped * kSampleRate));
}

}  // namespace kelvane::program
