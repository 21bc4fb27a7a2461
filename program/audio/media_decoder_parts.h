// What one MediaDecoder holds of FFmpeg's, shared by the files that open,
// decode and seek it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "audio/media_decoder.h"
#include "descriptor_input.h"
#include "wave_header.h"

namespace kelvane::program {

// Samples read at a time where they are only counted or skipped.
inline constexpr std::size_t kSkipSamples = 4096;

// The most a demuxer may read to find one packet: more than a second of the
// heaviest video between two audio packets; past it the input is junk (a
// long end of zeros, which a demuxer would search to its end).
inline constexpr std::int64_t kReadForAPacket = std::int64_t{64} << 20;

// While one lives, the input's reading is held to kReadForAPacket more.
class PacketReadLimit {
 public:
  explicit PacketReadLimit(DescriptorInput& input) : input_(input) {
    input.readUntil = input.bytesRead + kReadForAPacket;
  }
  ~PacketReadLimit() { input_.readUntil = std::numeric_limits<std::int64_t>::max(); }
  PacketReadLimit(const PacketReadLimit&) = delete;
  PacketReadLimit& operator=(const PacketReadLimit&) = delete;
  bool reached() const { return input_.bytesRead >= input_.readUntil; }

 private:
  DescriptorInput& input_;
};

// The reason Damaged gives where a PacketReadLimit was reached.
inline constexpr char kNoPacketFound[] = "no packet in 64 MB of it";

struct MediaDecoderParts {
  DescriptorInput input;  // first, so that it closes after what reads it
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  bool flushing = false, ended = false;
  std::int64_t lastPts = AV_NOPTS_VALUE;
  std::int64_t firstPacketAt = -1;  // the byte where the audio begins
  std::optional<WaveHeader> wave;   // a regular WAV or Wave64 file's
  bool indexAfterMedia = false;     // read once, an MP4 whose index follows its media
  std::string log;                  // the first error FFmpeg reported

  MediaDecoderParts() = default;
  MediaDecoderParts(const MediaDecoderParts&) = delete;
  MediaDecoderParts& operator=(const MediaDecoderParts&) = delete;
  ~MediaDecoderParts();
};

inline bool IsPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// Throws Error: name is damaged or truncated, and why.
[[noreturn]] void Damaged(const std::string& name, const std::string& why);

}  // namespace kelvane::program
