/*
 * Passes interleaved stereo floats from a pushing thread to a reading one, through a buffer
 * guarded by one mutex. Push never waits for room; Take waits while the queue is open and empty.
 * QueueStream repeats Take until its count is met or the queue ends.
 */
#include "audio/sample_queue.h"

#include <algorithm>

namespace kelvane::program {

class QueueStream : public SampleStream {
 public:
  explicit QueueStream(SampleQueue& queue) : queue_(queue) {}

  // Fewer than asked only at the end, as a stream's reads are.
  std::size_t Read(float* stereo, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      const std::size_t got = queue_.Take(stereo + 2 * done, count - done);
      if (got == 0) break;
      done += got;
    }
    return done;
  }

 private:
  // A reference, so the queue must outlive its streams.
  SampleQueue& queue_;
};

void SampleQueue::Push(const float* stereo, std::size_t count) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;
    samples_.insert(samples_.end(), stereo, stereo + 2 * count);
  }
  pushed_.notify_all();
}

void SampleQueue::Close() {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  pushed_.notify_all();
}

std::unique_ptr<SampleStream> SampleQueue::Stream() { return std::make_unique<QueueStream>(*this); }

std::size_t SampleQueue::Take(float* stereo, std::size_t count) {
  std::unique_lock lock(mutex_);
  // Close doesn't discard what is queued: with 300 samples left and 500 asked, Take gives 300,
  // then 0.
  pushed_.wait(lock, [&] { return closed_ || !samples_.empty(); });
  const std::size_t taken = std::min(count, samples_.size() / 2);
  std::copy_n(samples_.begin(), 2 * taken, stereo);
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(2 * taken));
  return taken;
}

}  // namespace kelvane::program
