/*
 * Decodes one source once, front to back, and lets several streams read it at different places
 * without decoding it again. The open streams share a window of decoded samples: a stream copies
 * from it while its position lies inside, and has the next block decoded into it when it needs
 * more. The window is cut back to the slowest open stream, so what that one has passed is dropped
 * and cannot be opened again. One mutex guards the window, the places and the decoder.
 */
#include "audio/streamed_audio.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

#include "audio/audio_file.h"
#include "common/error.h"
#include "audio/media_decoder.h"

namespace kelvane::program {
namespace {
constexpr std::size_t kBlockSamples = 4096;
}

struct StreamedAudio::Shared {
  std::mutex mutex;
  std::unique_ptr<SampleStream> decoded;  // at kSampleRate, from the start
  std::deque<float> held;                 // interleaved stereo from heldStart
  std::int64_t heldStart = 0;
  // Atomic because length() reads it without the mutex; it stays kUnknownLength until the decoder
  // has reported its end.
  std::atomic<std::int64_t> length{kUnknownLength};
  bool ended = false;
  std::exception_ptr failure;          // the decoding's, given to every stream
  std::multiset<std::int64_t> places;  // where each open stream reads next
  std::vector<float> block = std::vector<float>(2 * kBlockSamples);

  std::int64_t HeldEnd() const { return heldStart + static_cast<std::int64_t>(held.size() / 2); }

  // Drops what no open stream will read again.
  void Trim() {
    // With no stream open nothing is kept, so a later one can start no earlier than the end of
    // what was decoded. With places 100 and 300 and samples 40 to 500 held, drop is 60 and 120
    // floats go, two to a sample.
    const std::int64_t keepFrom = places.empty() ? HeldEnd() : std::max<std::int64_t>(*places.begin(), 0);
    const std::int64_t drop = std::min(keepFrom, HeldEnd()) - heldStart;
    if (drop <= 0) return;
    held.erase(held.begin(), held.begin() + 2 * drop);
    heldStart += drop;
  }

  // Decodes the next block; false at the end.
  bool DecodeMore() {
    if (failure != nullptr) std::rethrow_exception(failure);
    if (ended) return false;
    std::size_t got = 0;
    try {
      got = decoded->Read(block.data(), kBlockSamples);
    } catch (...) {
      // Kept so that a later call, from whichever stream, throws the same failure instead of
      // reading on from a decoder that has failed.
      failure = std::current_exception();
      throw;
    }
    if (got == 0) {
      ended = true;
      length = HeldEnd();
      decoded.reset();  // closes the input at once
      return false;
    }
    held.insert(held.end(), block.begin(), block.begin() + 2 * static_cast<std::ptrdiff_t>(got));
    Trim();
    return true;
  }
};

namespace {

class SharedStream : public SampleStream {
 public:
  SharedStream(std::shared_ptr<StreamedAudio::Shared> shared, std::int64_t first)
      : shared_(std::move(shared)), position_(first) {
    const std::lock_guard lock(shared_->mutex);
    // Checked before the place is inserted: a constructor that throws never runs the destructor
    // that would erase it.
    if (std::max<std::int64_t>(first, 0) < shared_->heldStart)
      throw Error("audio read once cannot be read again from " + std::to_string(first));
    place_ = shared_->places.insert(first);
  }

  ~SharedStream() override {
    const std::lock_guard lock(shared_->mutex);
    // Erased by iterator, since streams at the same position have equal entries and erasing by
    // value would remove them all.
    shared_->places.erase(place_);
    shared_->Trim();
  }

  std::size_t Read(float* stereo, std::size_t count) override {
    Shared& s = *shared_;
    const std::lock_guard lock(s.mutex);
    std::size_t done = 0;
    // Time before 0 is silence: at position -100 a Read of 256 writes 100 samples of zeros, then
    // goes on to the window for the other 156.
    if (position_ < 0) {
      done = static_cast<std::size_t>(std::min<std::int64_t>(-position_, static_cast<std::int64_t>(count)));
      std::fill_n(stereo, 2 * done, 0.0f);
      position_ += static_cast<std::int64_t>(done);
    }
    while (done < count) {
      if (position_ < s.HeldEnd()) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(s.HeldEnd() - position_, static_cast<std::int64_t>(count - done)));
        const auto from = s.held.begin() + 2 * (position_ - s.heldStart);
        std::copy(from, from + 2 * static_cast<std::ptrdiff_t>(n), stereo + 2 * done);
        done += n;
        position_ += static_cast<std::int64_t>(n);
        continue;
      }
      // Move on before decoding, so that what this stream skips is not held.
      Move();
      if (!s.DecodeMore()) break;
    }
    Move();
    s.Trim();
    return done;
  }

 private:
  using Shared = StreamedAudio::Shared;

  void Move() {
    if (*place_ == position_) return;
    shared_->places.erase(place_);
    place_ = shared_->places.insert(position_);
  }

  std::shared_ptr<Shared> shared_;
  std::int64_t position_;
  std::multiset<std::int64_t>::iterator place_;
};

}  // namespace

StreamedAudio::StreamedAudio(const std::string& path)
    : StreamedAudio(StreamFromStart(std::make_unique<MediaDecoder>(path))) {}

StreamedAudio::StreamedAudio(std::unique_ptr<SampleStream> source) : shared_(std::make_shared<Shared>()) {
  shared_->decoded = std::move(source);
}

StreamedAudio::~StreamedAudio() = default;

std::int64_t StreamedAudio::length() const { return shared_->length; }

std::unique_ptr<SampleStream> StreamedAudio::Open(std::int64_t first) const {
  return std::make_unique<SharedStream>(shared_, first);
}

}  // namespace kelvane::program
