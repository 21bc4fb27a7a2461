#include "audio/shared_reading.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "host/frame_samples.h"

namespace kelvane::program {
namespace {
constexpr std::size_t kBlockSamples = 4096;
}

struct SharedReading::Reading {
  const SampleSource& source;
  std::int64_t kept;
  std::unique_ptr<SampleStream> stream;  // the reading, at end
  std::deque<float> held;                // interleaved stereo, from start to end
  std::int64_t start = 0, end = 0;
  bool ended = false;  // the stream has no more
  std::vector<float> block = std::vector<float>(2 * kBlockSamples);

  Reading(const SampleSource& s, std::int64_t k) : source(s), kept(k) {}

  bool Shares(std::int64_t first) const { return stream != nullptr && first >= start && first <= end + kept; }

  void Begin(std::int64_t at) {
    stream.reset();  // given back first, for the source to go on from
    held.clear();
    stream = source.Open(at);
    start = end = at;
    ended = false;
  }

  // Reads a block on, dropping what lies more than `kept` behind; false at
  // the end.
  bool More() {
    if (ended) return false;
    const std::size_t got = stream->Read(block.data(), kBlockSamples);
    if (got == 0) {
      ended = true;
      return false;
    }
    held.insert(held.end(), block.begin(), block.begin() + 2 * static_cast<std::ptrdiff_t>(got));
    end += static_cast<std::int64_t>(got);
    if (const std::int64_t drop = end - start - kept; drop > 0) {
      held.erase(held.begin(), held.begin() + 2 * drop);
      start += drop;
    }
    return true;
  }
};

namespace {

class SharingStream : public SampleStream {
 public:
  SharingStream(std::shared_ptr<SharedReading::Reading> reading, std::int64_t first)
      : reading_(std::move(reading)), position_(first) {}

  std::size_t Read(float* stereo, std::size_t count) override {
    SharedReading::Reading& r = *reading_;
    std::size_t done = 0;
    while (done < count) {
      if (position_ >= r.start && position_ < r.end) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(r.end - position_, static_cast<std::int64_t>(count - done)));
        const auto from = r.held.begin() + 2 * (position_ - r.start);
        std::copy(from, from + 2 * static_cast<std::ptrdiff_t>(n), stereo + 2 * done);
        Advance(n, done);
        continue;
      }
      if (r.Shares(position_)) {
        if (!r.More()) break;  // the end
        continue;
      }
      // Fallen behind what is held (or left far ahead by a reading begun
      // elsewhere): a stream of its own, until the reading holds it again.
      if (own_ == nullptr || ownAt_ != position_) {
        own_.reset();
        own_ = r.source.Open(position_);
        ownAt_ = position_;
      }
      const std::size_t got = own_->Read(stereo + 2 * done, count - done);
      if (got == 0) break;
      Advance(got, done);
      ownAt_ = position_;
    }
    return done;
  }

 private:
  void Advance(std::size_t n, std::size_t& done) {
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }

  std::shared_ptr<SharedReading::Reading> reading_;
  std::int64_t position_;
  std::unique_ptr<SampleStream> own_;
  std::int64_t ownAt_ = 0;
};

}  // namespace

SharedReading::SharedReading(const SampleSource& source, std::int64_t kept)
    : source_(source), reading_(std::make_shared<Reading>(source, kept)) {}

SharedReading::~SharedReading() = default;

std::unique_ptr<SampleStream> SharedReading::Open(std::int64_t first) const {
  if (!reading_->Shares(first)) reading_->Begin(host::WindowStart(first));
  return std::make_unique<SharingStream>(reading_, first);
}

}  // namespace kelvane::program
