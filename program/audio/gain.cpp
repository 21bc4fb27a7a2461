/*
 * Turns loudness into gain and gain into a sample factor, with libebur128 doing the measuring.
 * MeasureLoudness runs one stretch of a source through a meter of its own and returns a single
 * figure. FollowingGain keeps its meter between calls: Add feeds it, and Advance reads it and
 * moves the gain. Both take interleaved stereo at kSampleRate, as NewMeter sets up.
 */
#include "audio/gain.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/error.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kBlockSamples = 4096;
constexpr double kFollowSeconds = 2.0;

ebur128_state* NewMeter(int mode) {
  ebur128_state* state = ebur128_init(2, kSampleRate, mode);
  if (state == nullptr) throw Error("cannot measure loudness: out of memory");
  return state;
}

}  // namespace

float GainFactor(double decibels) {
  if (decibels == 0.0) return 1.0f;
  return static_cast<float>(std::pow(10.0, decibels / 20.0));
}

double AutoGainDb(double loudness) {
  if (!std::isfinite(loudness)) return 0.0;
  // At -20 LUFS this gives -15 + 20 = 5 dB; at -60 it would give 45, which the limit cuts to 36.
  return std::clamp(kTargetLoudness - loudness, kMinAutoGainDb, kMaxAutoGainDb);
}

double MeasureLoudness(const SampleSource& audio, std::int64_t first, std::int64_t samples) {
  const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(NewMeter(EBUR128_MODE_I), [](ebur128_state* s) {
    ebur128_destroy(&s);
  });
  const auto stream = audio.Open(first);
  std::vector<float> block(2 * kBlockSamples);
  while (samples > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(samples, kBlockSamples));
    const std::size_t got = stream->Read(block.data(), want);
    // A stretch that reaches past the end of the source is measured over what there is.
    if (got == 0) break;
    ebur128_add_frames_float(meter.get(), block.data(), got);
    samples -= static_cast<std::int64_t>(got);
  }
  double loudness = -std::numeric_limits<double>::infinity();
  if (ebur128_loudness_global(meter.get(), &loudness) != EBUR128_SUCCESS)
    return -std::numeric_limits<double>::infinity();
  return loudness;
}

struct FollowingGain::Meter {
  ebur128_state* state = NewMeter(EBUR128_MODE_S);
  ~Meter() { ebur128_destroy(&state); }
};

FollowingGain::FollowingGain() : meter_(std::make_unique<Meter>()) {}

FollowingGain::~FollowingGain() = default;

void FollowingGain::Add(const float* stereo, std::size_t samples) {
  ebur128_add_frames_float(meter_->state, stereo, samples);
}

double FollowingGain::Advance(double seconds) {
  double loudness = -std::numeric_limits<double>::infinity();
  if (ebur128_loudness_shortterm(meter_->state, &loudness) != EBUR128_SUCCESS || !std::isfinite(loudness) ||
      loudness < -70.0)
    return decibels_;  // silence so far: keep the gain as it is
  const double target = AutoGainDb(loudness);
  if (!settled_) {
    // The first usable reading is taken whole, so the gain does not slide there from 0 dB.
    decibels_ = target;
    settled_ = true;
  } else {
    // A step of 0.1 s closes 1 - exp(-0.05), about 4.9 %, of the gap; negative time counts as
    // none.
    decibels_ += (target - decibels_) * (1.0 - std::exp(-std::max(seconds, 0.0) / kFollowSeconds));
  }
  return decibels_;
}

}  // namespace kelvane::program
