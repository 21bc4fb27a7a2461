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

// The bytes a raw-sample stream's header claims: a WAV's or Wave64's data
// chunk as the file has it, else the count of samples FFmpeg kept from the
// header; -1 where the sizes were never filled in and the samples run to
// the end of the file; nullopt where nothing is claimed.
std::optional<std::int64_t> RawSampleClaim(const MediaDecoderParts& p, const AVStream& stream, int rate) {
  const int blockAlign = stream.codecpar->block_align;
  if (!IsPcm(stream.codecpar->codec_id) || blockAlign <= 0) return std::nullopt;
  if (p.wave) return p.wave->sized ? p.wave->dataBytes : -1;
  std::int64_t samples = stream.nb_frames > 0 ? stream.nb_frames : 0;
  if (stream.duration > 0 && p.format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
    samples = std::max(samples, av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate}));
  if (samples <= 0) return std::nullopt;
  const bool huge = samples > (std::int64_t{1} << 50) / blockAlign;
  const std::int64_t claimed = huge ? std::int64_t{1} << 50 : samples * blockAlign;
  return IsPlaceholderSize(claimed) || IsPlaceholderSize(claimed + 36) ? -1 : claimed;
}

}  // namespace

void MediaDecoder::FindLength(Length length) {
  const AVStream* stream = parts_->format->streams[parts_->stream];
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  const bool lossless = codec != nullptr && (codec->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                        (codec->props & AV_CODEC_PROP_LOSSY) == 0;
  const bool headerLength = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
                            parts_->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  const std::optional<std::int64_t> claimed = RawSampleClaim(*parts_, *stream, rate_);
  const std::int64_t available = parts_->input.size - std::max<std::int64_t>(parts_->firstPacketAt, 0);
  if (claimed && *claimed < 0 && available >= 0) {
    // Sizes never filled in: raw samples to the end of the file, whose
    // length tells how many without reading them.
    const int blockAlign = stream->codecpar->block_align;
    if (available % blockAlign != 0) Damaged(name_, "the stream ends partway through a sample");
    samples_ = available / blockAlign;
  } else if (claimed && *claimed > available) {
    // A raw-sample file shorter than its header says is cut.
    throw Error(name_ + " is truncated: its header promises more audio than the file holds");
  } else if (claimed) {
    samples_ = *claimed / stream->codecpar->block_align;
    exactLength_ = true;
  } else if (lossless && headerLength) {
    // A lossless codec's container counts its samples; an early end is
    // damage, not the end.
    samples_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
    exactLength_ = true;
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

void MediaDecoder::HeaderLength() {
  // Read once as a file is read: to the end its header gives, damaged where
  // it ends before (a file cut short of its header is refused either way).
  const AVStream* stream = parts_->format->streams[parts_->stream];
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  const bool lossless = codec != nullptr && (codec->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                        (codec->props & AV_CODEC_PROP_LOSSY) == 0;
  const int blockAlign = stream->codecpar->block_align;
  if (IsPcm(stream->codecpar->codec_id) && parts_->wave) {
    if (parts_->wave->sized && blockAlign > 0) samples_ = parts_->wave->dataBytes / blockAlign;
  } else if (lossless && stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
             parts_->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
    samples_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
  }
  exactLength_ = samples_ >= 0;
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
