// Which samples each video frame carries: frame n at a rate of F = num / den
// frames per second holds the 512 samples of each channel that end at time
// n / F, counted from the first sample of the piece being rendered.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sample_source.h"
#include "host/sample_clock.h"

namespace kelvane::program {

// Frames per second as a fraction, so that NTSC's 30000/1001 is exact. The
// command line keeps num / den within 1 to 240 and den within
// kMaxRateDenominator, which keeps every product below far inside 64 bits.
struct FrameRate {
  std::int64_t num = 60, den = 1;
  FrameRate() = default;
  FrameRate(std::int64_t whole) : num(whole) {}  // NOLINT: a whole rate reads as a number
  FrameRate(std::int64_t n, std::int64_t d) : num(n), den(d) {}
  friend bool operator==(const FrameRate&, const FrameRate&) = default;
};

inline constexpr std::int64_t kMaxRateDenominator = 10000;

struct FrameClock {
  std::int64_t firstSample = 0;  // the sample at time 0 of the video
  FrameRate rate;

  // One past the last sample of frame n: firstSample + floor(n * 44100 * den / num).
  std::int64_t FrameEnd(std::int64_t n) const { return firstSample + host::FrameEndSample(n, rate.num, rate.den); }
};

// Frames that cover `samples` samples at rate: every frame whose time lies
// before the end, so the video lasts as long as the audio, to a frame.
inline std::int64_t FrameCount(std::int64_t samples, FrameRate rate) {
  const std::int64_t perFrame = kSampleRate * rate.den;  // frame n starts at n * perFrame / num samples
  return samples <= 0 ? 0 : (samples * rate.num + perFrame - 1) / perFrame;
}

// "60", "29.97", "23.976", "12.5": the rate to three decimals at most, for
// messages; "num/den" as ffmpeg takes it is RateFraction.
std::string RateText(FrameRate rate);
std::string RateFraction(FrameRate rate);

}  // namespace kelvane::program
