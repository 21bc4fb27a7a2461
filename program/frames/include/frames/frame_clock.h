// Which samples each video frame carries: frame n at F frames per second
// holds the 512 samples of each channel that end at time n / F, counted from
// the first sample of the piece being rendered.
#pragma once

#include <cstdint>

#include "audio/sample_source.h"

namespace kelvane::program {

struct FrameClock {
  std::int64_t firstSample = 0;  // the sample at time 0 of the video
  int fps = 60;

  // One past the last sample of frame n: firstSample + floor(n * rate / fps).
  std::int64_t FrameEnd(std::int64_t n) const { return firstSample + n * kSampleRate / fps; }
};

// Frames that cover `samples` samples at fps: every frame whose time lies
// before the end, so the video lasts as long as the audio, to a frame.
constexpr std::int64_t FrameCount(std::int64_t samples, int fps) {
  return samples <= 0 ? 0 : (samples * fps + kSampleRate - 1) / kSampleRate;
}

// Seconds, within kMaxSeconds, as the nearest sample; guarded so that no
// value of a double is converted out of range.
std::int64_t SecondsToSamples(double seconds);

}  // namespace kelvane::program
