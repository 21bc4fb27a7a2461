#include "audio/audio_file.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "audio/media_decoder.h"
#include "common/error.h"
#include "common/limits.h"
#include "resampler.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kBlockSamples = 4096;
constexpr std::int64_t kMaxSamples = static_cast<std::int64_t>(kMaxSeconds) * kSampleRate;
// Streams kept once given back: play reads the sound and the picture apart.
constexpr std::size_t kParked = 2;

// The nearest whole sample at kSampleRate, as the resampler makes it; whole
// seconds apart so that no product leaves 64 bits.
std::int64_t LengthAtSampleRate(std::int64_t samples, std::int64_t rate) {
  const std::int64_t seconds = samples / rate, rest = samples % rate;
  return seconds * kSampleRate + (rest * kSampleRate * 2 + rate) / (2 * rate);
}

class AudioFileStream : public SampleStream {
 public:
  // A file from its start.
  AudioFileStream(const std::string& path, std::int64_t fileSamples, bool exact, std::int64_t length, bool estimated)
      : reader_(std::make_unique<MediaDecoder>(path, fileSamples, exact)), length_(length), estimated_(estimated) {
    if (reader_->rate() != kSampleRate) StartResampler();
  }

  // A source read once, from its start, whose length shows at its end.
  explicit AudioFileStream(std::unique_ptr<MediaDecoder> reader)
      : reader_(std::move(reader)), length_(kMaxSamples + 1), readOnce_(true) {
    if (reader_->rate() != kSampleRate) StartResampler();
  }

  std::int64_t position() const { return position_; }

  // Moves on to sample `first` (negative: silence first), from a position
  // at or before it, the sample at 0 or before for a new stream. The
  // resampler is never started afresh partway: its output then differs from
  // a reading from the start in the last bits, which the pictures' 8-bit
  // samples now and then show, so what lies before is read and dropped.
  void MoveTo(std::int64_t first) {
    if (first <= position_) {
      position_ = std::min(first, position_);
      return;
    }
    const std::int64_t from = std::max<std::int64_t>(position_, 0);
    if (resampler_ == nullptr)
      reader_->Seek(std::max<std::int64_t>(first, 0));
    else
      discard_ += std::max<std::int64_t>(first, 0) - from;
    position_ = first;
  }

  std::size_t Read(float* stereo, std::size_t count) override {
    std::size_t done = 0;
    if (position_ < 0) {
      const auto silence = static_cast<std::size_t>(std::min<std::int64_t>(-position_, count));
      std::fill_n(stereo, 2 * silence, 0.0f);
      done = silence;
      position_ += static_cast<std::int64_t>(silence);
    }
    while (done < count && position_ < length_) {
      auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(count - done), length_ - position_));
      std::size_t got = Pull(stereo + 2 * done, want);
      if (readOnce_) {
        if (length_ > kMaxSamples && position_ + static_cast<std::int64_t>(got) > kMaxSamples)
          throw Error(reader_->name() + " is too long: more than 1000 hours");
        if (length_ <= position_) break;
        got = std::min<std::size_t>(got, static_cast<std::size_t>(length_ - position_));
        want = std::min<std::size_t>(want, static_cast<std::size_t>(length_ - position_));
      }
      if (got == 0 && estimated_) {
        // The length was only the header's estimate: the sound ends here.
        length_ = position_;
        break;
      }
      if (got == 0) {
        // The decoder or the filter came out a little short of the length:
        // the rest is silence, so every stream of a file has one length.
        std::fill_n(stereo + 2 * done, 2 * want, 0.0f);
        got = want;
      }
      done += got;
      position_ += static_cast<std::int64_t>(got);
    }
    return done;
  }

 private:
  void StartResampler() {
    resampler_ = std::make_unique<Resampler>(static_cast<double>(reader_->rate()));
    input_.resize(2 * kBlockSamples);
    output_.resize(2 * kBlockSamples);
  }

  // Up to count samples of the file at kSampleRate; 0 when it has no more.
  // A source read once learns its length when its input ends.
  std::size_t Pull(float* stereo, std::size_t count) {
    if (resampler_ == nullptr) {
      const std::size_t got = reader_->Read(stereo, count);
      if (readOnce_ && got == 0) length_ = position_;
      return got;
    }
    while (true) {
      if (outputAt_ < outputEnd_) {
        if (discard_ > 0) {
          const auto drop = static_cast<std::size_t>(
              std::min<std::int64_t>(discard_, static_cast<std::int64_t>(outputEnd_ - outputAt_)));
          outputAt_ += drop;
          discard_ -= static_cast<std::int64_t>(drop);
          continue;
        }
        const std::size_t n = std::min(count, outputEnd_ - outputAt_);
        std::copy_n(output_.data() + 2 * outputAt_, 2 * n, stereo);
        outputAt_ += n;
        return n;
      }
      if (drained_) return 0;
      if (!inputEnded_ && inputAt_ == inputEnd_) {
        inputEnd_ = reader_->Read(input_.data(), kBlockSamples);
        inputAt_ = 0;
        inputEnded_ = inputEnd_ == 0;
        inputSamples_ += static_cast<std::int64_t>(inputEnd_);
        if (readOnce_ && inputEnded_) length_ = LengthAtSampleRate(inputSamples_, reader_->rate());
      }
      std::size_t used = 0;
      outputEnd_ = resampler_->Process(inputEnded_ ? nullptr : input_.data() + 2 * inputAt_,
                                       inputEnd_ - inputAt_, &used, output_.data(), kBlockSamples);
      outputAt_ = 0;
      inputAt_ += used;
      drained_ = inputEnded_ && outputEnd_ == 0;
    }
  }

  std::unique_ptr<MediaDecoder> reader_;
  std::unique_ptr<Resampler> resampler_;
  std::int64_t length_;
  std::int64_t position_ = 0;  // sample at kSampleRate that Read gives next
  bool readOnce_ = false;     // length_ is a bound until the input ends
  bool estimated_ = false;    // length_ is the header's guess, not a count
  std::int64_t inputSamples_ = 0;
  std::int64_t discard_ = 0;  // filter output before position_, still to drop
  std::vector<float> input_, output_;
  std::size_t inputAt_ = 0, inputEnd_ = 0, outputAt_ = 0, outputEnd_ = 0;
  bool inputEnded_ = false, drained_ = false;
};

}  // namespace

// Streams given back, kept to go on from: a later stream from at or past
// one of them reads on from there, which spares a reading from the start
// where no jump can be made (and costs nothing where one can).
struct AudioFile::Park {
  std::mutex mutex;
  std::deque<std::unique_ptr<AudioFileStream>> streams;  // the latest given back last

  // The stream furthest on at or before first, if any.
  std::unique_ptr<AudioFileStream> Take(std::int64_t first) {
    const std::lock_guard lock(mutex);
    auto best = streams.end();
    for (auto it = streams.begin(); it != streams.end(); ++it)
      if ((*it)->position() <= first && (best == streams.end() || (*it)->position() > (*best)->position())) best = it;
    if (best == streams.end()) return nullptr;
    std::unique_ptr<AudioFileStream> taken = std::move(*best);
    streams.erase(best);
    return taken;
  }

  void Give(std::unique_ptr<AudioFileStream> stream) {
    std::unique_ptr<AudioFileStream> oldest;
    const std::lock_guard lock(mutex);
    streams.push_back(std::move(stream));
    if (streams.size() > kParked) {
      oldest = std::move(streams.front());
      streams.pop_front();
    }
  }
};

namespace {

// A stream of the file that goes back to its park when done with, unless
// reading it failed.
class ParkedStream : public SampleStream {
 public:
  ParkedStream(std::unique_ptr<AudioFileStream> stream, std::shared_ptr<AudioFile::Park> park)
      : stream_(std::move(stream)), park_(std::move(park)) {}
  ~ParkedStream() override {
    if (failed_) return;
    try {
      park_->Give(std::move(stream_));
    } catch (const std::bad_alloc&) {
    }
  }

  std::size_t Read(float* stereo, std::size_t count) override {
    failed_ = true;
    const std::size_t got = stream_->Read(stereo, count);
    failed_ = false;
    return got;
  }

 private:
  std::unique_ptr<AudioFileStream> stream_;
  std::shared_ptr<AudioFile::Park> park_;
  bool failed_ = false;
};

}  // namespace

AudioFile::AudioFile(std::string path, bool estimatedLength)
    : path_(std::move(path)), park_(std::make_shared<Park>()) {
  const MediaDecoder reader(path_, -1, false,
                            estimatedLength ? MediaDecoder::Length::kEstimated : MediaDecoder::Length::kCounted);
  rate_ = reader.rate();
  fileSamples_ = reader.samples();
  exact_ = reader.exactLength();
  estimated_ = estimatedLength && !exact_;
  if (static_cast<double>(fileSamples_) / rate_ > kMaxSeconds)
    throw Error(path_ + " is too long: more than 1000 hours");
  length_ = LengthAtSampleRate(fileSamples_, rate_);
  if (length_ == 0) throw Error(path_ + " holds no audio");
  // Creating the filter once here reports a rate it cannot convert from
  // before any work begins.
  if (rate_ != kSampleRate) Resampler check(rate_);
}

AudioFile::~AudioFile() = default;

std::unique_ptr<SampleStream> AudioFile::Open(std::int64_t first) const {
  std::unique_ptr<AudioFileStream> stream = first >= 0 ? park_->Take(first) : nullptr;
  if (stream == nullptr) stream = std::make_unique<AudioFileStream>(path_, fileSamples_, exact_, length_, estimated_);
  stream->MoveTo(first);
  return std::make_unique<ParkedStream>(std::move(stream), park_);
}

std::unique_ptr<SampleStream> StreamFromStart(std::unique_ptr<MediaDecoder> decoder) {
  return std::make_unique<AudioFileStream>(std::move(decoder));
}

}  // namespace kelvane::program

