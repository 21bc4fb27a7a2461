#include "host/sample_clock.h"

#include <cmath>
#include <limits>

namespace kelvane::host {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kSmallest = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t kLargestUnsigned = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kNanoseconds = 1'000'000'000, kMicroseconds = 1'000'000;

// A 128-bit value as two words, for the products of 64-bit values, written
// out so that it builds wherever no 128-bit type exists (32-bit targets).
struct Wide {
  std::uint64_t high, low;
};

Wide Multiply(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kHalf = 0xFFFFFFFFu;
  const std::uint64_t lowLow = (a & kHalf) * (b & kHalf), lowHigh = (a & kHalf) * (b >> 32);
  const std::uint64_t highLow = (a >> 32) * (b & kHalf), highHigh = (a >> 32) * (b >> 32);
  // Each term below 2^32: their sum cannot carry out of 64 bits.
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kHalf) + (highLow & kHalf);
  return {highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32), (middle << 32) | (lowLow & kHalf)};
}

Wide Add(Wide x, std::uint64_t y) {
  const std::uint64_t low = x.low + y;
  return {x.high + (low < y ? 1u : 0u), low};
}

// floor(x / divisor) for a divisor from 1 to 2^63, or the largest value
// when the quotient does not fit in 64 bits; long division a bit at a time,
// in which rest stays below the divisor and so never loses its top bit.
std::uint64_t DivideSaturating(Wide x, std::uint64_t divisor) {
  if (x.high >= divisor) return kLargestUnsigned;
  std::uint64_t quotient = 0, rest = x.high;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((x.low >> bit) & 1u);
    quotient <<= 1;
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= 1u;
    }
  }
  return quotient;
}

// floor(ticks * kSampleRate / perSecond + 1/2) on a clock at least as fine
// as the samples: from the whole seconds and the ticks within one, so no
// product leaves 64 bits, and the result is at most the ticks in magnitude.
template <std::int64_t kPerSecond>
std::int64_t TicksToSample(std::int64_t ticks) {
  static_assert(kPerSecond >= kSampleRate && kPerSecond <= kNanoseconds);
  std::int64_t seconds = ticks / kPerSecond, within = ticks % kPerSecond;
  if (within < 0) {  // seconds rounded down, within counted up from them
    within += kPerSecond;
    --seconds;
  }
  return seconds * kSampleRate + (within * kSampleRate + kPerSecond / 2) / kPerSecond;
}

}  // namespace

std::int64_t SecondsToSamples(double seconds) {
  if (std::isnan(seconds)) return 0;
  const double samples = seconds * kSampleRate;
  // 2^63: every double below it in magnitude rounds to a 64-bit value.
  constexpr double kRange = 9223372036854775808.0;
  if (samples >= kRange) return kLargest;
  if (samples < -kRange) return kSmallest;
  return static_cast<std::int64_t>(std::llround(samples));
}

std::int64_t FrameEndSample(std::int64_t n, std::int64_t num, std::int64_t den) {
  constexpr std::int64_t kLargestTerm = (std::int64_t{1} << 32) - 1;
  if (num < 1 || num > kLargestTerm || den < 1 || den > kLargestTerm) return 0;
  const std::uint64_t perFrame = static_cast<std::uint64_t>(den) * kSampleRate;  // below 2^48
  const auto divisor = static_cast<std::uint64_t>(num);
  if (n >= 0) {
    const std::uint64_t end = DivideSaturating(Multiply(static_cast<std::uint64_t>(n), perFrame), divisor);
    return end > static_cast<std::uint64_t>(kLargest) ? kLargest : static_cast<std::int64_t>(end);
  }
  // Before frame 0: floor(-x) is -ceil(x).
  const std::uint64_t magnitude = 0u - static_cast<std::uint64_t>(n);
  const std::uint64_t up = DivideSaturating(Add(Multiply(magnitude, perFrame), divisor - 1), divisor);
  return up >= static_cast<std::uint64_t>(kLargest) + 1 ? kSmallest : -static_cast<std::int64_t>(up);
}

std::int64_t NanosecondsToSample(std::uint64_t nanoseconds) {
  const std::uint64_t seconds = nanoseconds / kNanoseconds, within = nanoseconds % kNanoseconds;
  // At most 2^64 / 10^9 * 44100, far inside 63 bits.
  return static_cast<std::int64_t>(seconds * kSampleRate + (within * kSampleRate + kNanoseconds / 2) / kNanoseconds);
}

std::int64_t NanosecondsToSample(std::int64_t nanoseconds) { return TicksToSample<kNanoseconds>(nanoseconds); }

std::int64_t MicrosecondsToSample(std::int64_t microseconds) { return TicksToSample<kMicroseconds>(microseconds); }

std::uint64_t SampleToNanoseconds(std::int64_t sample) {
  if (sample <= 0) return 0;
  const auto samples = static_cast<std::uint64_t>(sample);
  const std::uint64_t seconds = samples / kSampleRate, within = samples % kSampleRate;
  const std::uint64_t fraction = (within * kNanoseconds + kSampleRate / 2) / kSampleRate;  // at most 10^9
  if (seconds > (kLargestUnsigned - fraction) / kNanoseconds) return kLargestUnsigned;
  return seconds * kNanoseconds + fraction;
}

}  // namespace kelvane::host
