// What one MediaDecoder holds of FFmpeg's, shared by the files that open,
// decode and seek it.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstddef>
#include <cstdint>
#include <string>

#include "audio/media_decoder.h"
#include "descriptor_input.h"

namespace kelvane::program {

// Samples read at a time where they are only counted or skipped.
inline constexpr std::size_t kSkipSamples = 4096;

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
