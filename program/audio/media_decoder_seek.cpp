// Seeking, so that every way of starting past the beginning gives the words
// a reading from the start gives. Where the codec forgets what came before
// within a second and the stream's time stamps tell single samples: a jump
// by time stamps to a second before the sample wanted, then decoding forward
// to it. Elsewhere, decoding forward from the start.
#include <algorithm>
#include <vector>

#include "common/error.h"
#include "common/fault_guard.h"
#include "ffmpeg_log.h"
#include "media_decoder_parts.h"

namespace kelvane::program {
namespace {

// Whether a stream's time stamps name single samples: whole samples, or
// steps under half a sample, which rounding takes back to the sample. The
// millisecond stamps of Matroska do not.
bool StampsNameSamples(AVRational base, int rate) {
  if (base.num <= 0 || base.den <= 0) return false;
  const std::int64_t perSample = std::int64_t{base.num} * rate;
  return std::int64_t{base.den} % perSample == 0 || 2 * perSample <= base.den;
}

// Whether a codec's decoder, started a second before a sample, gives from
// there the words of a reading from the start. Raw samples and the lossless
// codecs decode each packet alone; MP3's bit reservoir and overlapping
// transforms, and Vorbis's overlap, reach back a few packets. Decoders that
// draw noise from a generator running since their start (AAC's noise bands,
// AC-3's dither, WMA's noise coding), and those whose state decays without
// settling to the same words (Opus's speech layer, MP2), do not. (FFmpeg
// calls most audio codecs intra-only: that says only that every packet is
// a key.)
bool Settles(AVCodecID codec) {
  if (IsPcm(codec)) return true;
  switch (codec) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_TTA:
    case AV_CODEC_ID_APE:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_VORBIS:
      return true;
    default:
      return false;
  }
}

}  // namespace

void MediaDecoder::NoteStart() {
  const std::int64_t pts = parts_->lastPts;
  firstPts_ = pts != AV_NOPTS_VALUE ? pts : 0;
  const AVStream& stream = *parts_->format->streams[parts_->stream];
  // A second: more than any of those codecs needs, and blocks enough to
  // check the stamps on.
  preroll_ = pts != AV_NOPTS_VALUE && StampsNameSamples(stream.time_base, rate_) &&
                     Settles(stream.codecpar->codec_id)
                 ? rate_
                 : -1;
}

bool MediaDecoder::Jump(std::int64_t target) {
  MediaDecoderParts& p = *parts_;
  const AVStream* stream = p.format->streams[p.stream];
  const std::int64_t from = target - preroll_;
  if (preroll_ < 0 || from <= 0) return false;
  const std::int64_t time = firstPts_ + av_rescale_q(from, AVRational{1, rate_}, stream->time_base);
  const LogCapture capture(&p.log);
  if (avformat_seek_file(p.format, p.stream, INT64_MIN, time, time, 0) < 0) return false;
  avcodec_flush_buffers(p.codec);
  p.ended = p.flushing = false;
  p.log.clear();
  // A block's stamp is taken once the next one agrees with it: a demuxer may
  // stamp a block or two after a jump by guess (an Ogg page's first packets).
  std::int64_t previousAt = -1, previousCount = 0;
  for (int tries = 0; tries < 64; ++tries) {
    p.lastPts = AV_NOPTS_VALUE;
    try {
      if (!DecodeNext() || p.lastPts == AV_NOPTS_VALUE) return false;
    } catch (const Error&) {
      // What a decoder makes of the packets just after a jump (a reservoir
      // that lies before it) is not damage; a reading from the start tells.
      return false;
    }
    const std::int64_t at = av_rescale_q(p.lastPts - firstPts_, stream->time_base, AVRational{1, rate_});
    if (at > target) return false;
    if (previousAt >= 0 && at == previousAt + previousCount) {
      position_ = at;
      return true;
    }
    previousAt = at;
    previousCount = static_cast<std::int64_t>(pending_.size() / 2);
  }
  return false;
}

void MediaDecoder::Seek(std::int64_t sample) {
  const DecodingScope decoding;
  if (samples_ >= 0) sample = std::clamp<std::int64_t>(sample, 0, samples_);
  if (sample == position_) return;
  // Reading on over two seconds costs about what a jump does.
  const bool far = preroll_ >= 0 && sample - position_ > 2 * static_cast<std::int64_t>(rate_);
  // Where no jump can be made, from the start.
  if ((sample < position_ || far) && !Jump(sample)) Reopen();
  std::vector<float> scratch(2 * kSkipSamples);
  while (position_ < sample) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sample - position_, kSkipSamples));
    if (Read(scratch.data(), want) == 0) break;
  }
}

}  // namespace kelvane::program
