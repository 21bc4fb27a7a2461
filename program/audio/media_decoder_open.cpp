// Opening a source: the format told from its first bytes, the refusals of
// what is not audio we read, the audio stream and its decoder, and the first
// decoded block.
#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/interrupt.h"
#include "ffmpeg_log.h"
#include "media_decoder_parts.h"

namespace kelvane::program {
namespace {

int Interrupt(void*) { return PendingInterrupt() != 0 ? 1 : 0; }

[[noreturn]] void OutOfMemory(const std::string& name) { throw Error("out of memory opening " + name); }

[[noreturn]] void Unsupported(const std::string& name, const std::string& detail = "") {
  throw Error(name + " is not in a supported audio format" + detail);
}

// The input asked to open other files or addresses: a playlist or a
// reference, refused rather than followed.
[[noreturn]] void NamesOtherFiles(const std::string& name) {
  throw Error(name + " names other files or addresses to read (a playlist?), which are not opened: " +
              "give the audio itself");
}

// Whether bytes begin as the containers of audio do; the probe cannot
// name a container whose header is cut short, but that is damage.
bool StartsLikeAContainer(const std::uint8_t* bytes, std::ptrdiff_t size) {
  if (size < 8) return false;
  const std::string start(reinterpret_cast<const char*>(bytes), 4);
  for (const char* magic : {"RIFF", "RF64", "FORM", "fLaC", "OggS", "caff", "wvpk", "\x1a\x45\xdf\xa3"})
    if (start == magic) return true;
  return std::string(reinterpret_cast<const char*>(bytes) + 4, 4) == "ftyp";
}

// Whether bytes from the start of an MP4 or QuickTime file reach its media
// (mdat) before its index (moov): read once, the media has gone by when the
// index tells where it is. Top-level boxes only; false where neither shows.
bool IndexFollowsMedia(const std::uint8_t* bytes, std::size_t size) {
  const auto word = [&](std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
  };
  for (std::size_t at = 0; at + 16 <= size;) {
    const std::string type(reinterpret_cast<const char*>(bytes) + at + 4, 4);
    if (type == "moov") return false;
    if (type == "mdat") return true;
    std::uint64_t length = word(at, 4);
    if (length == 1) length = word(at + 8, 8);
    if (length < 8 || length > size - at) return false;
    at += static_cast<std::size_t>(length);
  }
  return false;
}

// A format context that reads through the decoder's descriptor alone.
AVFormatContext* FormatReading(DescriptorInput& input, const std::string& name) {
  AVFormatContext* format = avformat_alloc_context();
  if (format == nullptr) OutOfMemory(name);
  format->pb = input.io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = &RefuseOtherInput;
  format->opaque = &input;
  format->interrupt_callback = {&Interrupt, nullptr};
  format->error_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  return format;
}

// The container's format, told from its contents apart from opening it, so
// that a known format that then fails to open is damaged, not foreign; lists
// of other files are refused. *score: how sure the probe is.
const AVInputFormat* ProbeFormat(MediaDecoderParts& p, const std::string& name, int* score) {
  const AVInputFormat* kind = nullptr;
  *score = av_probe_input_buffer2(p.input.io, &kind, "", nullptr, 0, 0);
  if (*score < 0 || kind == nullptr) {
    ThrowIfInterrupted();
    if (p.input.bytesRead == 0) throw Error(name + " is empty");
    if (StartsLikeAContainer(p.input.io->buffer, p.input.io->buf_end - p.input.io->buffer))
      Damaged(name, "its header is cut short or damaged");
    Unsupported(name);
  }
  p.log.clear();
  for (const char* list : {"hls", "concat", "dash", "image2"})
    if (std::strcmp(kind->name, list) == 0)
      throw Error(name + " is a list (" + kind->name + ") that names other files to read, which are not opened: " +
                  "give the audio itself");
  return kind;
}

void OpenContainer(MediaDecoderParts& p, const AVInputFormat* kind, int score, const std::string& name) {
  int result = avformat_open_input(&p.format, nullptr, kind, nullptr);
  if (result < 0) {
    ThrowIfInterrupted();
    if (p.input.refused) NamesOtherFiles(name);
    // Only a format told by its contents, not by a guess, is damaged.
    if (score <= AVPROBE_SCORE_EXTENSION) Unsupported(name);
    Damaged(name, std::string(kind->name) + ": " + (p.log.empty() ? ErrorText(result) : p.log));
  }
  {
    const PacketReadLimit limit(p.input);
    result = avformat_find_stream_info(p.format, nullptr);
    if (limit.reached()) Damaged(name, kNoPacketFound);
  }
  ThrowIfInterrupted();
  if (p.input.refused) NamesOtherFiles(name);
  if (result < 0) Damaged(name, ErrorText(result));
  p.log.clear();  // probing reads ahead and may stumble where decoding will not
}

// The audio stream to decode; every other stream is skipped unread.
int ChooseAudioStream(AVFormatContext& format, const std::string& name) {
  const int result = av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (result < 0) {
    bool other = false;
    for (unsigned i = 0; i < format.nb_streams; ++i)
      other = other || format.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (other) throw Error(name + " has no audio stream, only video");
    Unsupported(name, " (no audio stream found)");
  }
  for (unsigned i = 0; i < format.nb_streams; ++i)
    if (static_cast<int>(i) != result) format.streams[i]->discard = AVDISCARD_ALL;
  return result;
}

void OpenCodec(MediaDecoderParts& p, const std::string& name) {
  const AVCodecParameters* parameters = p.format->streams[p.stream]->codecpar;
  const int channels = parameters->ch_layout.nb_channels;
  if (channels > kMaxChannels)
    throw Error(name + " claims " + std::to_string(channels) + " channels; at most " +
                std::to_string(kMaxChannels) + " are read");
  if (channels <= 0 || parameters->sample_rate <= 0) Unsupported(name, " (no sample rate or channels in it)");
  // The reference decoder for Opus where there is one, as players use.
  const AVCodec* decoder = parameters->codec_id == AV_CODEC_ID_OPUS ? avcodec_find_decoder_by_name("libopus") : nullptr;
  if (decoder == nullptr) decoder = avcodec_find_decoder(parameters->codec_id);
  // A header that names no codec (a WAV's format tag changed) is no audio
  // of a kind FFmpeg knows; one it knows may lack a decoder here.
  if (parameters->codec_id == AV_CODEC_ID_NONE)
    throw Error(name + " holds no audio that can be decoded: its header names no known codec");
  if (decoder == nullptr)
    throw Error(name + " holds " + avcodec_get_name(parameters->codec_id) + " audio, which cannot be decoded here");
  p.codec = avcodec_alloc_context3(decoder);
  p.packet = av_packet_alloc();
  p.frame = av_frame_alloc();
  if (p.codec == nullptr || p.packet == nullptr || p.frame == nullptr) OutOfMemory(name);
  if (avcodec_parameters_to_context(p.codec, parameters) < 0) Damaged(name, "its codec parameters are unusable");
  p.codec->pkt_timebase = p.format->streams[p.stream]->time_base;
  // One thread: its output must not depend on how work is spread, and its
  // errors reach this thread's log.
  p.codec->thread_count = 1;
  p.codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  const int result = avcodec_open2(p.codec, decoder, nullptr);
  if (result < 0) Damaged(name, p.log.empty() ? ErrorText(result) : p.log);
}

}  // namespace

void MediaDecoder::Open() {
  parts_ = std::make_unique<MediaDecoderParts>();
  MediaDecoderParts& p = *parts_;
  regular_ = OpenDescriptorInput(path_, name_, p.input);
  if (regular_) p.wave = ReadWaveHeader(p.input.fd);
  if (p.wave && p.wave->sized) {
    // FFmpeg walks what follows the samples chunk by chunk, to the end of
    // the file, where a long end of zeros is millions of empty chunks; what
    // follows holds nothing the samples need.
    const std::int64_t dataEnd = p.wave->dataStart + p.wave->dataBytes + (p.wave->dataBytes & 1);
    p.input.size = std::min(p.input.size, dataEnd);
  }
  p.format = FormatReading(p.input, name_);

  const LogCapture capture(&p.log);
  int score = 0;
  const AVInputFormat* kind = ProbeFormat(p, name_, &score);
  // Read once, the header is in what the probe kept; FFmpeg gives no
  // length for a WAV it cannot seek in.
  if (!regular_) {
    const auto kept = static_cast<std::size_t>(p.input.io->buf_end - p.input.io->buffer);
    p.wave = ParseWaveHeader(p.input.io->buffer, kept);
    p.indexAfterMedia = IndexFollowsMedia(p.input.io->buffer, kept);
  }
  OpenContainer(p, kind, score, name_);
  p.stream = ChooseAudioStream(*p.format, name_);
  OpenCodec(p, name_);

  position_ = 0;
  pending_.clear();
  pendingAt_ = 0;
  const int firstRate = rate_;
  rate_ = 0;
  if (!DecodeNext()) throw Error(name_ + " holds no audio");
  if (firstRate != 0 && rate_ != firstRate) Damaged(name_, "its rate differs from one reading to the next");
  NoteStart();
}

}  // namespace kelvane::program
