/*
 * Slides a window of interleaved stereo samples along a stream and makes one HostFrame from it per
 * Fill. Fill moves the window's start to the frame's first sample, and Extend reads what is
 * missing at the back. Reaches reads ahead into the same window, so a later Fill finds those
 * samples there. Until the stream ends, its next sample is the one just past the window.
 */
#include "frames/frame_feeder.h"

#include <algorithm>

#include "host/frame_samples.h"

namespace kelvane::program {
namespace {
constexpr std::size_t kBlockSamples = 4096;
}

FrameFeeder::FrameFeeder(const SampleSource& source, std::int64_t firstEnd)
    : source_(source),
      stream_(source.Open(host::WindowStart(firstEnd))),
      windowStart_(host::WindowStart(firstEnd)),
      block_(2 * kBlockSamples) {
  window_.reserve(2 * (host::kFrameSamples + kBlockSamples));
}

void FrameFeeder::Skip(std::int64_t count) {
  const std::int64_t from = windowStart_ + static_cast<std::int64_t>(window_.size() / 2);
  for (std::int64_t skipped = 0; skipped < count;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(count - skipped, kBlockSamples));
    const std::size_t got = stream_->Read(block_.data(), want);
    skipped += static_cast<std::int64_t>(got);
    if (got < want) {
      end_ = from + skipped;
      return;
    }
  }
}

// count must not exceed kBlockSamples, which is all that block_ holds.
bool FrameFeeder::Extend(std::size_t count) {
  const std::size_t got = stream_->Read(block_.data(), count);
  window_.insert(window_.end(), block_.begin(), block_.begin() + 2 * static_cast<std::ptrdiff_t>(got));
  if (got < count) end_ = windowStart_ + static_cast<std::int64_t>(window_.size() / 2);
  return got > 0;
}

bool FrameFeeder::Reaches(std::int64_t sample) {
  // After the end Fill may have padded the window with silence, so end_ is asked instead of the
  // window's size.
  if (end_ >= 0) return sample < end_;
  while (windowStart_ + static_cast<std::int64_t>(window_.size() / 2) <= sample) {
    const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size() / 2);
    if (!Extend(static_cast<std::size_t>(std::min<std::int64_t>(sample + 1 - windowEnd, kBlockSamples))))
      return false;
    if (end_ >= 0) return sample < end_;
  }
  return true;
}

void FrameFeeder::Fill(std::int64_t end, HostFrame* hostFrame) {
  const std::int64_t first = host::WindowStart(end);
  const std::int64_t windowEnd = windowStart_ + static_cast<std::int64_t>(window_.size() / 2);
  if (first < windowStart_) {
    stream_.reset();  // given back first, for the source to go on from
    stream_ = source_.Open(first);
    window_.clear();
    end_ = -1;
  } else if (first >= windowEnd) {
    // Frames further apart than 512 samples: read past the gap without keeping it.
    Skip(first - windowEnd);
    window_.clear();
  } else {
    // Overlapping frames reuse their common samples: at 240 frames a second the ends lie 183 or
    // 184 samples apart, so some 328 of 512 stay. The factor 2 counts both channels.
    window_.erase(window_.begin(), window_.begin() + 2 * (first - windowStart_));
  }
  windowStart_ = first;
  while (window_.size() < 2 * static_cast<std::size_t>(host::kFrameSamples)) {
    if (end_ >= 0 || !Extend(host::kFrameSamples - window_.size() / 2)) {
      window_.resize(2 * host::kFrameSamples, 0.0f);  // past the end
      break;
    }
  }
  host::FillHostFrame(window_.data(), gain_, hostFrame);
}

}  // namespace kelvane::program
