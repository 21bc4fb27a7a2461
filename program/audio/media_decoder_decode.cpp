// The decode loop: packets of the audio stream read and sent to the codec,
// decoded blocks received and kept as stereo floats until they are read.
#include <algorithm>

#include "common/error.h"
#include "common/interrupt.h"
#include "ffmpeg_log.h"
#include "media_decoder_parts.h"
#include "block_to_stereo.h"

namespace kelvane::program {
namespace {

[[noreturn]] void Failed(const MediaDecoderParts& p, const std::string& name, int code) {
  if (code == AVERROR_EXIT || PendingInterrupt() != 0) throw Interrupted();
  Damaged(name, p.log.empty() ? ErrorText(code) : p.log);
}

// The block just received, into stereo; returns its samples. The first
// block sets the rate, which no later one may change.
std::size_t TakeBlock(const AVFrame& f, const std::string& name, int& rate, std::vector<float>& stereo) {
  const int channels = f.ch_layout.nb_channels;
  if (channels <= 0 || channels > kMaxChannels) Damaged(name, "a block has " + std::to_string(channels) + " channels");
  if (rate == 0) rate = f.sample_rate;
  if (f.sample_rate != rate)
    throw Error(name + " changes its sample rate from " + std::to_string(rate) + " to " +
                std::to_string(f.sample_rate) + " Hz partway, which is not played");
  const auto count = static_cast<std::size_t>(std::max(f.nb_samples, 0));
  stereo.resize(2 * count);
  if (!ToStereo(f, stereo.data())) Damaged(name, "samples in an unknown format");
  return count;
}

// Sends the codec the next packet of the audio stream, or at the end of the
// input the end of the stream.
void SendPacket(MediaDecoderParts& p, const std::string& name) {
  const PacketReadLimit limit(p.input);
  int result = av_read_frame(p.format, p.packet);
  if (result < 0 && limit.reached()) Damaged(name, kNoPacketFound);
  if (result == AVERROR_EOF ||
      (result < 0 && avio_feof(p.input.io) && result != AVERROR_EXIT && p.log.empty())) {
    p.flushing = true;
    result = avcodec_send_packet(p.codec, nullptr);
    if (result < 0 && result != AVERROR_EOF) Failed(p, name, result);
    return;
  }
  // Not damage where the demuxer cannot reach back: a file that only a
  // reader that can seek reads whole.
  if ((result < 0 || !p.log.empty()) && p.indexAfterMedia && result != AVERROR_EXIT && PendingInterrupt() == 0)
    throw Error(name + " is an MP4 whose index follows its media, which audio read once has passed when the " +
                "index tells where it is: give the file itself, or move the index to the front " +
                "(ffmpeg -i IN -c copy -movflags +faststart OUT)");
  if (result < 0 || !p.log.empty()) Failed(p, name, result);
  if (p.packet->stream_index != p.stream) {
    av_packet_unref(p.packet);
    return;
  }
  if ((p.packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
    // Raw samples read to the end of a stream come in a short last
    // packet; only a sample cut in two is damage.
    const int blockAlign = p.codec->block_align;
    if (!IsPcm(p.codec->codec_id) || blockAlign <= 0 || p.packet->size % blockAlign != 0)
      Damaged(name, "the stream ends partway through a packet");
  }
  result = avcodec_send_packet(p.codec, p.packet);
  if (p.firstPacketAt < 0) p.firstPacketAt = p.packet->pos;
  av_packet_unref(p.packet);
  if ((result < 0 && result != AVERROR(EAGAIN)) || !p.log.empty()) Failed(p, name, result);
}

}  // namespace

bool MediaDecoder::DecodeNext() {
  MediaDecoderParts& p = *parts_;
  const LogCapture capture(&p.log);
  while (!p.ended) {
    const int result = avcodec_receive_frame(p.codec, p.frame);
    if (!p.log.empty()) Failed(p, name_, result);
    if (result == 0) {
      const std::size_t count = TakeBlock(*p.frame, name_, rate_, pending_);
      pendingAt_ = 0;
      p.lastPts = p.frame->best_effort_timestamp;
      av_frame_unref(p.frame);
      if (count == 0) continue;
      return true;
    }
    if (result == AVERROR_EOF) {
      p.ended = true;
      break;
    }
    if (result != AVERROR(EAGAIN)) Failed(p, name_, result);
    if (p.flushing) {
      p.ended = true;
      break;
    }
    SendPacket(p, name_);
  }
  pending_.clear();
  pendingAt_ = 0;
  return false;
}

}  // namespace kelvane::program
