// Seeking: a jump by time stamps, reckoned from those of the first block, to
// a little before the sample wanted, then decoding forward to it; from the
// start where time stamps cannot be trusted.
#include <algorithm>
#include <vector>

#include "common/fault_guard.h"
#include "ffmpeg_log.h"
#include "media_decoder_parts.h"

namespace kelvane::program {
namespace {

// Samples decoded before the one wanted, so that a codec that carries state
// from block to block has settled by then: within a second.
std::int64_t Preroll(const AVStream& stream, int rate) {
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream.codecpar->codec_id);
  const bool intra = codec != nullptr && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  return intra ? 0 : rate;
}

}  // namespace

void MediaDecoder::NoteStart() {
  const std::int64_t pts = parts_->lastPts;
  firstPts_ = pts != AV_NOPTS_VALUE ? pts : 0;
}

void MediaDecoder::SeekByTime(std::int64_t target) {
  MediaDecoderParts& p = *parts_;
  const AVStream* stream = p.format->streams[p.stream];
  const std::int64_t from = std::max<std::int64_t>(0, target - Preroll(*stream, rate_));
  const std::int64_t time = firstPts_ + av_rescale_q(from, AVRational{1, rate_}, stream->time_base);
  bool found = false;
  {
    const LogCapture capture(&p.log);
    if (avformat_seek_file(p.format, p.stream, INT64_MIN, time, time, 0) >= 0) {
      avcodec_flush_buffers(p.codec);
      p.ended = p.flushing = false;
      p.log.clear();
      pending_.clear();
      pendingAt_ = 0;
      p.lastPts = AV_NOPTS_VALUE;
      if (DecodeNext() && p.lastPts != AV_NOPTS_VALUE) {
        const std::int64_t at = av_rescale_q(p.lastPts - firstPts_, stream->time_base, AVRational{1, rate_});
        if (at >= 0 && at <= target) {
          position_ = at;
          found = true;
        }
      }
    }
  }
  // Where time stamps cannot be trusted, read from the start.
  if (!found) Reopen();
}

void MediaDecoder::Seek(std::int64_t sample) {
  const DecodingScope decoding;
  if (samples_ >= 0) sample = std::clamp<std::int64_t>(sample, 0, samples_);
  if (sample == position_) return;
  if (sample < position_ || sample - position_ > 2 * static_cast<std::int64_t>(rate_)) SeekByTime(sample);
  std::vector<float> scratch(2 * kSkipSamples);
  while (position_ < sample) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sample - position_, kSkipSamples));
    if (Read(scratch.data(), want) == 0) break;
  }
}

}  // namespace kelvane::program
