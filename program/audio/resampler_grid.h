// Where a Resampler begun partway through a signal gives, once it has
// settled, the words of one that has run from the start.
//
// libsoxr filters in blocks: a stage takes its input a fixed step at a time
// (a transform's length less its filter's), and the conversion from R to
// kSampleRate Hz walks through phases that come back every R / gcd(R, 44100)
// input samples; where a last stage works in blocks of its own, its output
// must fall on their edges too. Begun at an input sample where every edge
// and every phase fall as they do for one begun at 0, the resampler does,
// past the blocks that hold its start, the same arithmetic on the same
// samples. Those samples are the multiples of one step, the grid. Neither
// the steps nor the blocks are in libsoxr's interface, so they are watched
// (fed a sample at a time, it gives output as a block completes), and the
// grid they give is then tried on noise: begun afresh at its first and
// second points against a run from the start. A conversion whose grid is
// too coarse to be worth it, or fails the trial, has none; a file at that
// rate is read from its start.
#pragma once

#include <cstdint>
#include <optional>

namespace kelvane::program {

struct RestartPoint {
  std::int64_t input = 0;   // the input sample a fresh resampler begins at
  std::int64_t output = 0;  // its first output sample: input * kSampleRate / rate
};

// For the conversion from `rate` to kSampleRate: the latest point from which
// a fresh resampler gives, at every output sample from `target` on, the
// words of one run from the start; nothing where no point past 0 does. The
// grid of a rate is watched for once and kept; its trial comes when first
// asked for a target two points in, where it costs no more than it spares.
// Safe from any thread.
std::optional<RestartPoint> RestartBefore(int rate, std::int64_t target);

}  // namespace kelvane::program
