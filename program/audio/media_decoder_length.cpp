// How long a regular file is: the count its container gives where that is
// exact, else the container's estimate where that will do, else what
// decoding it once gives.
#include <algorithm>
#include <optional>
#include <vector>

#include "common/error.h"
#include "media_decoder_parts.h"

namespace kelvane::program {
namespace {

// What a streaming writer puts in a RIFF size it cannot go back to fill.
bool IsPlaceholderSize(std::int64_t bytes) { return bytes >= 0xFFFF0000LL && bytes <= 0xFFFFFFFFLL; }

// The bytes a raw-sample stream's header claims for `samples`, where that
// is more than the file holds from the audio's start.
std::optional<std::int64_t> ClaimedBeyondTheFile(const MediaDecoderParts& p, const AVStream& stream,
                                                 std::int64_t samples) {
  const int blockAlign = stream.codecpar->block_align;
  if (!IsPcm(stream.codecpar->codec_id) || blockAlign <= 0) return std::nullopt;
  const std::int64_t size = avio_size(p.input.io);
  const std::int64_t start = std::max<std::int64_t>(p.firstPacketAt, 0);
  const bool huge = samples > (std::int64_t{1} << 50) / blockAlign;
  const std::int64_t claimed = huge ? std::int64_t{1} << 50 : samples * blockAlign;
  if (size > 0 && claimed > size - start) return claimed;
  return std::nullopt;
}

}  // namespace

void MediaDecoder::FindLength(Length length) {
  const AVStream* stream = parts_->format->streams[parts_->stream];
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  const bool lossless = codec != nullptr && (codec->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                        (codec->props & AV_CODEC_PROP_LOSSY) == 0;
  const bool headerLength = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
                            parts_->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  if (lossless && headerLength) {
    // A lossless codec's container counts its samples; an early end is
    // damage, not the end.
    samples_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
    exactLength_ = true;
    if (const auto claimed = ClaimedBeyondTheFile(*parts_, *stream, samples_)) {
      if (!IsPlaceholderSize(*claimed) && !IsPlaceholderSize(*claimed + 36))
        throw Error(name_ + " is truncated: its header promises more audio than the file holds");
      // Sizes never filled in: the audio runs to the end of the file.
      samples_ = CountSamples();
      exactLength_ = false;
    }
  } else if (length == Length::kEstimated && (headerLength || parts_->format->duration > 0)) {
    // Where the estimate is off, the audio ends early (and that is its end)
    // or is cut at the estimate.
    samples_ = headerLength ? av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_})
                           : av_rescale_q(parts_->format->duration, AV_TIME_BASE_Q, AVRational{1, rate_});
  } else {
    // A lossy codec's or an estimated length is only what decoding gives.
    samples_ = CountSamples();
  }
  if (samples_ <= 0) throw Error(name_ + " holds no audio");
}

std::int64_t MediaDecoder::CountSamples() {
  std::vector<float> scratch(2 * kSkipSamples);
  const std::int64_t keep = samples_;
  samples_ = -1;
  std::int64_t counted = 0;
  for (std::size_t got; (got = Read(scratch.data(), kSkipSamples)) > 0;) counted += static_cast<std::int64_t>(got);
  samples_ = keep;
  Reopen();
  return counted;
}

}  // namespace kelvane::program
