#include "frames/frame_feeder.h"

#include <algorithm>

#include "frames/host_frame_samples.h"

namespace kelvane::program {
namespace {
constexpr std::size_t kBlockSamples = 4096;
}

FrameFeeder::FrameFeeder(const SampleSource& source, std::int64_t firstEnd)
    : source_(source),
      stream_(source.Open(firstEnd - kHostFrameSamples)),
      windowStart_(firstEnd - kHostFrameSamples),
      block_(2 * kBlockSamples) {
  window_.reserve(2 * (kHostFrameSamples + kBlockSamples));
}

void FrameFeeder::Skip(std::int64_t count) {
  while (count > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count, kBlockSamples));
    if (stream_->Read(block_.data(), want) == 0) return;
    count -= static_cast<std::int64_t>(want);
  }
}

void FrameFeeder::Fill(std::int64_t end, HostFrame* hostFrame) {
  const std::int64_t first = end - kHostFrameSamples;
  const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size() / 2);
  if (first < windowStart_) {
    stream_ = source_.Open(first);
    window_.clear();
  } else if (first >= windowEnd) {
    // Frames further apart than 512 samples: read past the gap without keeping it.
    Skip(first - windowEnd);
    window_.clear();
  } else {
    window_.erase(window_.begin(), window_.begin() + 2 * (first - windowStart_));
  }
  windowStart_ = first;
  while (window_.size() < 2 * static_cast<std::size_t>(kHostFrameSamples)) {
    const std::size_t want = kHostFrameSamples - window_.size() / 2;
    const std::size_t got = stream_->Read(block_.data(), want);
    if (got == 0) {
      window_.resize(2 * kHostFrameSamples, 0.0f);  // past the end
      break;
    }
    window_.insert(window_.end(), block_.begin(), block_.begin() + 2 * static_cast<std::ptrdiff_t>(got));
  }
  hostFrame->hostWord = 0;
  for (int i = 0; i < kHostFrameSamples; ++i) {
    hostFrame->samples[0][i] = ToSample8(window_[2 * i]);
    hostFrame->samples[1][i] = ToSample8(window_[2 * i + 1]);
  }
}

}  // namespace kelvane::program
