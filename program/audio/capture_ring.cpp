/*
 * Keeps the latest stretch of captured stereo in a fixed buffer that one side writes and others
 * read by sample number. Numbers count from the first sample written and never wrap; only the
 * place in the buffer does. One mutex guards the samples, the count and the arrival time, and each
 * write wakes whoever waits for more. Streams opened on the ring keep their own position and read
 * through it.
 */
#include "audio/capture_ring.h"

#include <algorithm>
#include <chrono>

#include "audio/sdl_sound.h"

namespace kelvane::program {
namespace {

class RingStream : public SampleStream {
 public:
  RingStream(const CaptureRing& ring, std::int64_t first) : ring_(ring), position_(first) {}

  // Never ends and never waits: samples not yet written come back as silence, and the position
  // moves past them all the same.
  std::size_t Read(float* stereo, std::size_t count) override {
    ring_.Read(position_, stereo, count);
    position_ += static_cast<std::int64_t>(count);
    return count;
  }

 private:
  // Held by reference, so the ring must outlive its streams.
  const CaptureRing& ring_;
  std::int64_t position_;
};

}  // namespace

CaptureRing::CaptureRing(std::size_t samples) : size_(static_cast<std::int64_t>(samples)), samples_(2 * samples) {}

void CaptureRing::Write(const float* stereo, std::size_t count, double when) {
  const std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = At(written_ + static_cast<std::int64_t>(i));
    samples_[2 * at] = stereo[2 * i];
    samples_[2 * at + 1] = stereo[2 * i + 1];
  }
  written_ += static_cast<std::int64_t>(count);
  arrived_ = when;
  wrote_.notify_all();
}

std::int64_t CaptureRing::AwaitBeyond(std::int64_t than, double until) const {
  std::unique_lock lock(mutex_);
  const double left = until - SdlSeconds();
  // The count is tested before sleeping, and a timeout returns it too, so the result may still be
  // no greater than `than`.
  if (left > 0.0)
    wrote_.wait_for(lock, std::chrono::duration<double>(left), [&] { return written_ > than; });
  return written_;
}

std::int64_t CaptureRing::written() const {
  const std::lock_guard lock(mutex_);
  return written_;
}

std::int64_t CaptureRing::TakeSince(std::int64_t from, std::vector<float>* fresh, double* arrived) const {
  const std::lock_guard lock(mutex_);
  fresh->clear();
  for (std::int64_t n = std::max({from, written_ - size_, std::int64_t{0}}); n < written_; ++n) {
    fresh->push_back(samples_[2 * At(n)]);
    fresh->push_back(samples_[2 * At(n) + 1]);
  }
  *arrived = arrived_;
  return written_;
}

void CaptureRing::Read(std::int64_t first, float* stereo, std::size_t count) const {
  const std::lock_guard lock(mutex_);
  const std::int64_t oldest = std::max<std::int64_t>(written_ - size_, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t n = first + static_cast<std::int64_t>(i);
    // With room for 4 and 10 written, 6 to 9 are held: reading 8 from 4 gives two silent samples,
    // those four, then two silent.
    const bool held = n >= oldest && n < written_;
    stereo[2 * i] = held ? samples_[2 * At(n)] : 0.0f;
    stereo[2 * i + 1] = held ? samples_[2 * At(n) + 1] : 0.0f;
  }
}

std::unique_ptr<SampleStream> CaptureRing::Open(std::int64_t first) const {
  return std::make_unique<RingStream>(*this, first);
}

}  // namespace kelvane::program
