// Where a host's times fall among the samples it hands the module: the one
// rate of those samples, and the rules from seconds, from a frame of a video
// and from a stream's clock to a sample position. Each rule is defined for
// every input of its type; none overflows.
#pragma once

#include <cstdint>

namespace kelvane::host {

// The rate of every sample a host hands the module, whatever the rate of its
// source, so that the same music looks the same from any file or stream.
inline constexpr int kSampleRate = 44100;

// The sample nearest a time in seconds, halves away from zero; NaN is 0, and
// times beyond the 64-bit range of samples give its ends.
std::int64_t SecondsToSamples(double seconds);

// One past the last sample of frame n at num/den frames per second:
// floor(n * kSampleRate * den / num), exactly, or the end of the 64-bit
// range where that lies beyond it.
// NOTE: num and den are a rate's terms, each from 1 to 2^32 - 1; others give 0.
std::int64_t FrameEndSample(std::int64_t n, std::int64_t num, std::int64_t den);

// The sample nearest a time on a stream's clock, halves to the later sample:
// round(ticks * kSampleRate / ticks per second), computed exactly. Unsigned
// nanoseconds as GStreamer stamps buffers, signed nanoseconds, and signed
// microseconds as VLC stamps its blocks.
std::int64_t NanosecondsToSample(std::uint64_t nanoseconds);
std::int64_t NanosecondsToSample(std::int64_t nanoseconds);
std::int64_t MicrosecondsToSample(std::int64_t microseconds);

// The nanosecond nearest a sample's time, halves to the later one: 0 for a
// sample at or before 0, the largest value where it lies beyond the range.
std::uint64_t SampleToNanoseconds(std::int64_t sample);

}  // namespace kelvane::host
