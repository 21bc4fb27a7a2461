/*
 * Keeps recent stereo audio in a circular buffer addressed by absolute sample position. Each write
 * first brings end_ to its own position, then appends from there; Fill reads back through the same
 * slot mapping. After each write end_ - start_ is at most kCapacity, so no two held positions
 * share a slot.
 */
#include "host/sample_ring.h"

#include <algorithm>
#include <array>

#include "host/frame_samples.h"

namespace kelvane::host {
namespace {

// The remainder of a negative position is negative or zero, hence the shift: position -1 lands in
// slot kCapacity - 1.
std::size_t Slot(std::int64_t position) {
  const std::int64_t slot = position % SampleRing::kCapacity;
  return static_cast<std::size_t>(slot < 0 ? slot + SampleRing::kCapacity : slot);
}

float AtFullScale(std::int16_t sample) { return FullScale(sample); }
float AtFullScale(float sample) { return sample; }

}  // namespace

SampleRing::SampleRing() : stereo_(2 * kCapacity) {}

void SampleRing::Reset() { start_ = end_ = 0; }

bool SampleRing::MoveTo(std::int64_t first) {
  // Overlap also starts afresh: with end_ at 1000, a block at 999 drops all that was held.
  if (empty() || first < end_ || first - end_ >= kCapacity) {
    start_ = end_ = first;
    return true;
  }
  // A hole in the stream: silence, as the module would hear it.
  for (; end_ < first; ++end_) {
    stereo_[2 * Slot(end_)] = 0.0f;
    stereo_[2 * Slot(end_) + 1] = 0.0f;
  }
  start_ = std::max(start_, end_ - kCapacity);
  return false;
}

template <typename Sample>
bool SampleRing::Store(std::int64_t first, const Sample* stereo, std::size_t count) {
  bool afresh = MoveTo(first);
  const std::size_t skip = count > static_cast<std::size_t>(kCapacity) ? count - kCapacity : 0;
  if (skip > 0) {
    // A count of kCapacity + 10 skips 10 pairs, which later ones would overwrite, and holds
    // positions from first + 10.
    start_ = end_ = first + static_cast<std::int64_t>(skip);
    afresh = true;
  }
  for (std::size_t i = skip; i < count; ++i, ++end_) {
    const std::size_t slot = Slot(end_);
    stereo_[2 * slot] = stereo != nullptr ? AtFullScale(stereo[2 * i]) : 0.0f;
    stereo_[2 * slot + 1] = stereo != nullptr ? AtFullScale(stereo[2 * i + 1]) : 0.0f;
  }
  // The oldest slots may now hold new samples, so start_ gives up their former positions.
  start_ = std::max(start_, end_ - kCapacity);
  return afresh;
}

bool SampleRing::Write(std::int64_t first, const std::int16_t* stereo, std::size_t count) {
  return Store(first, stereo, count);
}

bool SampleRing::Write(std::int64_t first, const float* stereo, std::size_t count) {
  return Store(first, stereo, count);
}

bool SampleRing::WriteSilence(std::int64_t first, std::size_t count) {
  // Sample cannot be deduced from nullptr, so it is named.
  return Store<float>(first, nullptr, count);
}

void SampleRing::Fill(std::int64_t end, HostFrame* frame) const {
  std::array<float, 2 * kFrameSamples> window{};
  const std::int64_t first = WindowStart(end);
  for (int i = 0; i < kFrameSamples; ++i) {
    const std::int64_t p = first + i;
    if (p < start_ || p >= end_) continue;
    window[2 * i] = stereo_[2 * Slot(p)];
    window[2 * i + 1] = stereo_[2 * Slot(p) + 1];
  }
  FillHostFrame(window.data(), 1.0f, frame);
}

}  // namespace kelvane::host
