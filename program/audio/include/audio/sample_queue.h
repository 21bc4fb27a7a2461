// Samples handed from one thread to a stream that another reads in order:
// a read waits until samples come, and the stream ends once the queue is
// closed and read out. What listen records from its capture goes this way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "audio/sample_source.h"

namespace kelvane::program {

class SampleQueue {
 public:
  // Appends count samples of interleaved stereo; nothing once closed.
  void Push(const float* stereo, std::size_t count);
  // No more samples come: the stream ends after those pushed.
  void Close();
  // The one stream of what is pushed, from the first sample on.
  std::unique_ptr<SampleStream> Stream();

 private:
  friend class QueueStream;
  // Takes up to count samples into stereo, waiting for some; 0 at the end.
  std::size_t Take(float* stereo, std::size_t count);

  std::mutex mutex_;
  std::condition_variable pushed_;
  std::deque<float> samples_;  // interleaved stereo
  bool closed_ = false;
};

}  // namespace kelvane::program
