#include "audio/audio_file.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "audio/media_decoder.h"
#include "common/error.h"
#include "common/limits.h"
#include "resampler.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kBlockSamples = 4096;
// Output samples run through the filter before the first one wanted after a
// seek, so that it has settled by then.
constexpr std::int64_t kPreroll = 8192;
constexpr std::int64_t kMaxSamples = static_cast<std::int64_t>(kMaxSeconds) * kSampleRate;

// The nearest whole sample at kSampleRate, as the resampler makes it; whole
// seconds apart so that no product leaves 64 bits.
std::int64_t LengthAtSampleRate(std::int64_t samples, std::int64_t rate) {
  const std::int64_t seconds = samples / rate, rest = samples % rate;
  return seconds * kSampleRate + (rest * kSampleRate * 2 + rate) / (2 * rate);
}

class AudioFileStream : public SampleStream {
 public:
  AudioFileStream(const std::string& path, std::int64_t fileSamples, bool exact, std::int64_t length,
                  std::int64_t first, bool estimated)
      : reader_(std::make_unique<MediaDecoder>(path, fileSamples, exact)),
        length_(length),
        position_(first),
        estimated_(estimated) {
    const std::int64_t rate = reader_->rate();
    if (rate == kSampleRate) {
      reader_->Seek(std::max<std::int64_t>(first, 0));
      return;
    }
    StartResampler();
    // Start the filter at an input sample that falls exactly on an output
    // sample, so that the output keeps the same time grid as from the start.
    const std::int64_t common = std::gcd(rate, static_cast<std::int64_t>(kSampleRate));
    const std::int64_t inputPeriod = rate / common, outputPeriod = kSampleRate / common;
    const std::int64_t periods = std::max<std::int64_t>(0, first - kPreroll) / outputPeriod;
    reader_->Seek(periods * inputPeriod);
    discard_ = std::max<std::int64_t>(first, 0) - periods * outputPeriod;
  }

  // A source read once, from its start, whose length shows at its end.
  explicit AudioFileStream(std::unique_ptr<MediaDecoder> reader)
      : reader_(std::move(reader)), length_(kMaxSamples + 1), position_(0), readOnce_(true) {
    if (reader_->rate() != kSampleRate) StartResampler();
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
  std::int64_t position_;     // sample at kSampleRate that Read gives next
  bool readOnce_ = false;     // length_ is a bound until the input ends
  bool estimated_ = false;    // length_ is the header's guess, not a count
  std::int64_t inputSamples_ = 0;
  std::int64_t discard_ = 0;  // filter output before position_, from the pre-roll
  std::vector<float> input_, output_;
  std::size_t inputAt_ = 0, inputEnd_ = 0, outputAt_ = 0, outputEnd_ = 0;
  bool inputEnded_ = false, drained_ = false;
};

}  // namespace

AudioFile::AudioFile(std::string path, bool estimatedLength) : path_(std::move(path)) {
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

std::unique_ptr<SampleStream> AudioFile::Open(std::int64_t first) const {
  return std::make_unique<AudioFileStream>(path_, fileSamples_, exact_, length_, first, estimated_);
}

std::unique_ptr<SampleStream> StreamFromStart(std::unique_ptr<MediaDecoder> decoder) {
  return std::make_unique<AudioFileStream>(std::move(decoder));
}

}  // namespace kelvane::program
