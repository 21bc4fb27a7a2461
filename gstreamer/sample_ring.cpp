/*
 * Stores converted samples at their absolute stream position modulo the capacity. Both writers let
 * MoveTo bring end_ to the new position, store from there, then call Advance, which drops the
 * oldest positions. Fill only reads. Nothing here locks, so callers must keep writes and fills
 * apart.
 */
#include "sample_ring.h"

#include <algorithm>
#include <cmath>

namespace kelvane::gst {
namespace {
constexpr std::int64_t Slot(std::int64_t position, std::int64_t capacity) {
  // The remainder takes the sign of the dividend, so position -1 gives -1 and is moved to the last
  // slot, 262143.
  const std::int64_t slot = position % capacity;
  return slot < 0 ? slot + capacity : slot;
}
}  // namespace

std::int8_t Sample8(std::int16_t s) {
  // s / 256 is exact; lround rounds halves away from zero, as kelvane does.
  const double scaled = std::clamp(static_cast<double>(s) / 256.0, -128.0, 127.0);
  // Clamping comes before rounding: 32767 / 256 is about 127.996, which would round to 128 and not
  // fit in 8 bits.
  return static_cast<std::int8_t>(std::lround(scaled));
}

SampleRing::SampleRing() : left_(kCapacity), right_(kCapacity) {}

void SampleRing::Reset() { start_ = end_ = 0; }

bool SampleRing::MoveTo(std::int64_t first) {
  if (empty() || first < end_ || first - end_ >= kCapacity) {
    start_ = end_ = first;
    return true;
  }
  // A hole in the stream: silence, as the module would hear it.
  while (end_ < first) {
    left_[Slot(end_, kCapacity)] = 0;
    right_[Slot(end_, kCapacity)] = 0;
    ++end_;
  }
  // The silence may have overwritten the oldest slots, so their positions must no longer count as
  // held.
  start_ = std::max(start_, end_ - kCapacity);
  return false;
}

void SampleRing::Advance(std::size_t count) {
  end_ += static_cast<std::int64_t>(count);
  start_ = std::max(start_, end_ - kCapacity);
}

bool SampleRing::Write(std::int64_t first, const std::int16_t* stereo, std::size_t count) {
  bool afresh = MoveTo(first);
  // Of more than the ring holds, only the last part is kept.
  const std::size_t skip = count > static_cast<std::size_t>(kCapacity) ? count - kCapacity : 0;
  afresh = afresh || skip > 0;
  // With 100 samples more than the capacity, the ring restarts at first + 100 and nothing earlier
  // is held.
  if (skip > 0) start_ = end_ = first + static_cast<std::int64_t>(skip);
  for (std::size_t i = skip; i < count; ++i) {
    const std::int64_t slot = Slot(end_ + static_cast<std::int64_t>(i - skip), kCapacity);
    left_[slot] = Sample8(stereo[2 * i]);
    right_[slot] = Sample8(stereo[2 * i + 1]);
  }
  Advance(count - skip);
  return afresh;
}

bool SampleRing::WriteSilence(std::int64_t first, std::size_t count) {
  bool afresh = MoveTo(first);
  const std::size_t kept = std::min(count, static_cast<std::size_t>(kCapacity));
  afresh = afresh || kept < count;
  if (kept < count) start_ = end_ = first + static_cast<std::int64_t>(count - kept);
  for (std::size_t i = 0; i < kept; ++i) {
    const std::int64_t slot = Slot(end_ + static_cast<std::int64_t>(i), kCapacity);
    left_[slot] = 0;
    right_[slot] = 0;
  }
  Advance(kept);
  return afresh;
}

void SampleRing::Fill(std::int64_t end, HostFrame* frame) const {
  frame->hostWord = 0;
  // For end = 100 in a stream held from 0, the first 412 samples are silence and the last 100 are
  // positions 0 to 99.
  const std::int64_t first = end - kFrameSamples;
  for (int i = 0; i < kFrameSamples; ++i) {
    const std::int64_t p = first + i;
    const bool held = p >= start_ && p < end_;
    frame->samples[0][i] = held ? left_[Slot(p, kCapacity)] : 0;
    frame->samples[1][i] = held ? right_[Slot(p, kCapacity)] : 0;
  }
}

}  // namespace kelvane::gst
