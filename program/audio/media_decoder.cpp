/*
 * Turns a file or pipe into interleaved stereo floats with FFmpeg, reading through one descriptor
 * and callbacks of its own. Open probes the input, sets up demuxer and codec and decodes a first
 * block; the constructor then settles the length of a regular file. Read drains pending_ and calls
 * DecodeNext for more, and Seek jumps by time stamp, then reads forward to the exact sample.
 * FFmpeg's state lives in Parts, which Open replaces as a whole. An error in FFmpeg's log during
 * decoding counts as damage even where the call succeeded, so the log is cleared at points where
 * messages do not matter.
 */
#include "audio/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/error.h"
#include "common/fault_guard.h"
#include "common/interrupt.h"

namespace kelvane::program {
namespace {

constexpr int kIoBufferBytes = 1 << 16;
// Samples decoded per call where the sound is thrown away, in counting and in seeking forward.
constexpr std::size_t kSkipSamples = 4096;

// The first error FFmpeg reports on this thread while a decoder is at work:
// a demuxer or codec that resyncs past damage says so only in its log. The
// rest of the log is dropped, so the user sees one line of ours.
thread_local std::string* capturedError = nullptr;

extern "C" void OnFfmpegLog(void*, int level, const char* format, va_list args) {
  // The first message wins, since a filled string is not overwritten; threads without a Capture
  // drop theirs.
  if (level > AV_LOG_ERROR || capturedError == nullptr || !capturedError->empty()) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  // Trimming may leave nothing, but DecodeNext takes an empty log to mean no error, so a stock
  // text stands in below.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.' || text.back() == '!'))
    text.pop_back();
  *capturedError = text.empty() ? "the decoder reported an error" : text;
}

// Directs this thread's FFmpeg errors into a string for the length of a scope. Captures nest:
// SeekByTime holds one while DecodeNext makes another, and each puts back the one before it. The
// string must outlive the scope.
class Capture {
 public:
  explicit Capture(std::string* into) : previous_(capturedError) { capturedError = into; }
  ~Capture() { capturedError = previous_; }

 private:
  std::string* previous_;
};

void InstallLogOnce() {
  // The callback is global to the process, so it is set once; the thread_local pointer keeps the
  // decoders of different threads apart.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(OnFfmpegLog); });
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Relies on FFmpeg numbering its PCM codecs in one run ahead of the ADPCM ones.
bool IsPcm(AVCodecID id) { return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT; }

// What a streaming writer puts in a RIFF size it cannot go back to fill.
bool IsPlaceholderSize(std::int64_t bytes) { return bytes >= 0xFFFF0000LL && bytes <= 0xFFFFFFFFLL; }

// Whether bytes begin as the containers of audio do; the probe cannot
// name a container whose header is cut short, but that is damage.
bool StartsLikeAContainer(const std::uint8_t* bytes, std::ptrdiff_t size) {
  // The last test below reads bytes 4 to 7, so eight are needed.
  if (size < 8) return false;
  const std::string start(reinterpret_cast<const char*>(bytes), 4);
  for (const char* magic : {"RIFF", "RF64", "FORM", "fLaC", "OggS", "caff", "wvpk", "\x1a\x45\xdf\xa3"})
    if (start == magic) return true;
  // MP4 and its relatives begin with a four-byte box size, and the name comes after it.
  return std::string(reinterpret_cast<const char*>(bytes) + 4, 4) == "ftyp";
}

// The descriptor that /dev/stdin, /dev/fd/N or /proc/self/fd/N names, or -1.
int NamedDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    // Between one and six digits are accepted, which keeps std::stoi within range: /dev/fd/12
    // gives 12.
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 6) continue;
    const std::string number = path.substr(prefix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    return std::stoi(number);
  }
  return -1;
}

}  // namespace

// Everything FFmpeg holds for one opening of the input. FFmpeg keeps this object's address for its
// callbacks, so it must stay in one place while io and format exist.
struct MediaDecoder::Parts {
  int fd = -1;
  // Tells an input that delivered nothing from one that was not recognised.
  std::int64_t bytesRead = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  // flushing: the input is used up and the codec is handing out what it still holds. ended:
  // nothing more will come.
  bool flushing = false, ended = false;
  // The time stamp of the block decoded last, in the stream's time base.
  std::int64_t lastPts = AV_NOPTS_VALUE;
  std::int64_t firstPacketAt = -1;  // the byte where the audio begins
  bool refused = false;             // the input asked to open something else
  // The first error logged since the last clear.
  std::string log;

  ~Parts() {
    // The order matters: closing the format may still use io, and io uses fd. With
    // AVFMT_FLAG_CUSTOM_IO the format leaves io to us. The buffer is freed through io because
    // FFmpeg may have replaced the one allocated in Open.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) ::close(fd);
  }

  // Reads from the descriptor, waking every tenth of a second to notice
  // Ctrl-C, so that a pipe that never delivers cannot hold the program.
  static int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* parts = static_cast<Parts*>(opaque);
    while (true) {
      if (PendingInterrupt() != 0) return AVERROR_EXIT;
      pollfd wait{parts->fd, POLLIN, 0};
      const int ready = ::poll(&wait, 1, 100);
      if (ready < 0 && errno != EINTR) return AVERROR(errno);
      // A timeout or an interrupted wait goes round again, past the interrupt check.
      if (ready <= 0) continue;
      const ssize_t got = ::read(parts->fd, buffer, static_cast<std::size_t>(size));
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return AVERROR(errno);
      }
      // FFmpeg wants the end of input as AVERROR_EOF, not as a count of zero.
      if (got == 0) return AVERROR_EOF;
      parts->bytesRead += got;
      return static_cast<int>(got);
    }
  }

  static std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* parts = static_cast<Parts*>(opaque);
    // FFmpeg asks for the size through the seek callback; the read position must not move.
    if (whence == AVSEEK_SIZE) {
      struct stat status{};
      return fstat(parts->fd, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek would not understand.
    const off_t at = ::lseek(parts->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
  }

  // Playlists and references must not make the decoder open other files or
  // addresses: everything read comes through our one descriptor.
  static int RefuseOpen(AVFormatContext* format, AVIOContext**, const char*, int, AVDictionary**) {
    // Remembered because the error code that comes back need not show the cause; Open looks at the
    // flag to choose its message.
    static_cast<Parts*>(format->opaque)->refused = true;
    return AVERROR(EPERM);
  }

  static int Interrupt(void*) { return PendingInterrupt() != 0 ? 1 : 0; }
};

bool IsRegularFile(const std::string& path) {
  struct stat status{};
  // stat follows links, so a link to a regular file counts as one. A path that cannot be examined
  // gives false, and Open reports why.
  return path != "-" && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string SourceName(const std::string& path) { return path == "-" ? "standard input" : path; }

MediaDecoder::MediaDecoder(const std::string& path, std::int64_t knownSamples, bool knownExact, Length length)
    : path_(path), name_(SourceName(path)) {
  SetDecodingInput(name_);
  const DecodingScope decoding;
  InstallLogOnce();
  Open();
  // Counting would use up a source that can be read only once, so samples_ stays at -1.
  if (!regular_) return;
  if (knownSamples >= 0) {
    samples_ = knownSamples;
    exactLength_ = knownExact;
    return;
  }
  const AVStream* stream = parts_->format->streams[parts_->stream];
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  // FFmpeg marks codecs that have both modes as lossy and lossless; those do not count as lossless
  // here.
  const bool lossless = codec != nullptr && (codec->props & AV_CODEC_PROP_LOSSLESS) != 0 &&
                        (codec->props & AV_CODEC_PROP_LOSSY) == 0;
  // A duration worked out from the bit rate is only a guess, so it is not taken as the header's
  // length.
  const bool headerLength = stream->duration != AV_NOPTS_VALUE && stream->duration > 0 &&
                            parts_->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
  if (lossless && headerLength) {
    // A lossless codec's container counts its samples; an early end is
    // damage, not the end.
    samples_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, rate_});
    exactLength_ = true;
    const int blockAlign = stream->codecpar->block_align;
    if (IsPcm(stream->codecpar->codec_id) && blockAlign > 0) {
      const std::int64_t size = avio_size(parts_->io);
      // firstPacketAt is -1 where the demuxer gave no position; the whole file is then taken as
      // room for audio.
      const std::int64_t start = std::max<std::int64_t>(parts_->firstPacketAt, 0);
      // Limits the count before multiplying, so that an absurd header cannot overflow 64 bits.
      const bool huge = samples_ > (std::int64_t{1} << 50) / blockAlign;
      const std::int64_t claimed = huge ? std::int64_t{1} << 50 : samples_ * blockAlign;
      // With 4-byte blocks, 1,000,000 samples claim 4,000,000 bytes; if 3,000,000 follow the start
      // of the audio, the claim does not fit.
      if (size > 0 && claimed > size - start) {
        if (!IsPlaceholderSize(claimed) && !IsPlaceholderSize(claimed + 36))
          throw Error(name_ + " is truncated: its header promises more audio than the file holds");
        // Sizes never filled in: the audio runs to the end of the file.
        samples_ = CountSamples();
        // From here an early end is the end of the audio, and Read does not report it as damage.
        exactLength_ = false;
      }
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

MediaDecoder::~MediaDecoder() {
  const DecodingScope decoding;
  // Released here, while the scope stands; left to the member's own destruction, the parts would
  // go after it had ended.
  parts_.reset();
}

// Starts from nothing each time: new Parts, position 0 and a first block waiting in pending_. It
// may throw at any step, as what has been acquired by then belongs to parts_ and is freed with it.
void MediaDecoder::Open() {
  parts_ = std::make_unique<Parts>();
  Parts& p = *parts_;
  if (path_ == "-") {
    if (isatty(0)) throw Error("standard input is a terminal: pipe the audio into it");
    // A duplicate, so that closing ours leaves standard input open; it is numbered 3 or above to
    // keep off the standard descriptors.
    p.fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (p.fd < 0) throw Error(std::string("cannot read standard input: ") + std::strerror(errno));
  } else {
    struct stat status{};
    if (stat(path_.c_str(), &status) != 0) throw Error("cannot open " + path_ + ": " + std::strerror(errno));
    if (S_ISDIR(status.st_mode)) throw Error(path_ + " is a folder, not an audio file");
    regular_ = S_ISREG(status.st_mode);
    if (regular_ && status.st_size == 0) throw Error(path_ + " is empty");
    // A descriptor named by path is taken as it is: opened again, a pipe
    // whose writer has finished would wait for another.
    const int named = regular_ ? -1 : NamedDescriptor(path_);
    p.fd = named >= 0 ? fcntl(named, F_DUPFD_CLOEXEC, 3) : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // Opening a FIFO waits for a writer, and a signal breaks that wait with EINTR; Ctrl-C is then
    // reported as an interrupt, not as a file that cannot be opened.
    if (p.fd < 0 && errno == EINTR) ThrowIfInterrupted();
    if (p.fd < 0) throw Error("cannot open " + path_ + ": " + std::strerror(errno));
  }
  // FFmpeg may resize or replace this buffer, so it has to come from its own allocator.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) throw Error("out of memory opening " + name_);
  p.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &p, &Parts::ReadPacket, nullptr,
                            regular_ ? &Parts::SeekPacket : nullptr);
  if (p.io == nullptr) {
    // Parts frees the buffer only through io, which does not exist here.
    av_free(buffer);
    throw Error("out of memory opening " + name_);
  }
  if (!regular_) p.io->seekable = 0;
  p.format = avformat_alloc_context();
  if (p.format == nullptr) throw Error("out of memory opening " + name_);
  p.format->pb = p.io;
  p.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  p.format->io_open = &Parts::RefuseOpen;
  p.format->opaque = &p;
  p.format->interrupt_callback = {&Parts::Interrupt, nullptr};
  // Asks the demuxer to check and report damage it might otherwise pass over; the codec is told
  // the same below.
  p.format->error_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;

  const Capture capture(&p.log);
  // Telling the format apart from opening it: a known format that then
  // fails to open is damaged, not foreign.
  const AVInputFormat* kind = nullptr;
  // The name is left empty so that the contents alone decide. The bytes probed stay in p.io for
  // avformat_open_input, which is what lets a pipe be probed.
  int result = av_probe_input_buffer2(p.io, &kind, "", nullptr, 0, 0);
  const int score = result;
  if (result < 0 || kind == nullptr) {
    // Ctrl-C makes the probe fail as well, so it is looked at before the input is blamed.
    ThrowIfInterrupted();
    if (p.bytesRead == 0) throw Error(name_ + " is empty");
    if (StartsLikeAContainer(p.io->buffer, p.io->buf_end - p.io->buffer))
      Damaged("its header is cut short or damaged");
    throw Error(name_ + " is not in a supported audio format");
  }
  p.log.clear();
  // Refused by name before opening, so the message can say which kind of list it is; other formats
  // that reach outside are caught through p.refused.
  for (const char* list : {"hls", "concat", "dash", "image2"})
    if (std::strcmp(kind->name, list) == 0)
      throw Error(name_ + " is a list (" + kind->name + ") that names other files to read, which are not opened: " +
                  "give the audio itself");
  // On failure this frees the context and sets p.format to null, so Parts does not free it again.
  result = avformat_open_input(&p.format, nullptr, kind, nullptr);
  if (result < 0) {
    ThrowIfInterrupted();
    if (p.refused)
      throw Error(name_ + " names other files or addresses to read (a playlist?), which are not opened: give the audio itself");
    // Only a format told by its contents, not by a guess, is damaged.
    if (score <= AVPROBE_SCORE_EXTENSION) throw Error(name_ + " is not in a supported audio format");
    Damaged(std::string(kind->name) + ": " + (p.log.empty() ? ErrorText(result) : p.log));
  }
  // Packets read ahead here are kept by FFmpeg and come out of av_read_frame later, so no sound is
  // lost.
  result = avformat_find_stream_info(p.format, nullptr);
  ThrowIfInterrupted();
  if (p.refused)
    throw Error(name_ + " names other files or addresses to read (a playlist?), which are not opened: give the audio itself");
  if (result < 0) Damaged(ErrorText(result));
  p.log.clear();  // probing reads ahead and may stumble where decoding will not

  result = av_find_best_stream(p.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (result < 0) {
    bool other = false;
    for (unsigned i = 0; i < p.format->nb_streams; ++i)
      other = other || p.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    if (other) throw Error(name_ + " has no audio stream, only video");
    throw Error(name_ + " is not in a supported audio format (no audio stream found)");
  }
  p.stream = result;
  // Lets the demuxer skip the other streams; DecodeNext still checks the index of each packet.
  for (unsigned i = 0; i < p.format->nb_streams; ++i)
    if (static_cast<int>(i) != p.stream) p.format->streams[i]->discard = AVDISCARD_ALL;
  const AVCodecParameters* parameters = p.format->streams[p.stream]->codecpar;
  const int channels = parameters->ch_layout.nb_channels;
  if (channels > kMaxChannels)
    throw Error(name_ + " claims " + std::to_string(channels) + " channels; at most " +
                std::to_string(kMaxChannels) + " are read");
  if (channels <= 0 || parameters->sample_rate <= 0)
    throw Error(name_ + " is not in a supported audio format (no sample rate or channels in it)");
  // The reference decoder for Opus where there is one, as players use.
  const AVCodec* decoder = parameters->codec_id == AV_CODEC_ID_OPUS ? avcodec_find_decoder_by_name("libopus") : nullptr;
  if (decoder == nullptr) decoder = avcodec_find_decoder(parameters->codec_id);
  if (decoder == nullptr)
    throw Error(name_ + " holds " + avcodec_get_name(parameters->codec_id) + " audio, which cannot be decoded here");
  p.codec = avcodec_alloc_context3(decoder);
  p.packet = av_packet_alloc();
  p.frame = av_frame_alloc();
  if (p.codec == nullptr || p.packet == nullptr || p.frame == nullptr) throw Error("out of memory opening " + name_);
  if (avcodec_parameters_to_context(p.codec, parameters) < 0) Damaged("its codec parameters are unusable");
  // Gives the codec the unit of the packets' time stamps.
  p.codec->pkt_timebase = p.format->streams[p.stream]->time_base;
  // One thread: its output must not depend on how work is spread, and its
  // errors reach this thread's log.
  p.codec->thread_count = 1;
  p.codec->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
  result = avcodec_open2(p.codec, decoder, nullptr);
  if (result < 0) Damaged(p.log.empty() ? ErrorText(result) : p.log);

  position_ = 0;
  decoded_ = 0;
  pending_.clear();
  pendingAt_ = 0;
  // Setting rate_ to zero makes DecodeNext take the rate from the first block, not from the
  // header. On a reopening it must match the earlier rate, because samples_ and the positions are
  // counted in it.
  const int firstRate = rate_;
  rate_ = 0;
  // Decoding now makes a broken file fail on opening, and gives rate_ and the first time stamp.
  // The block stays in pending_ for Read.
  if (!DecodeNext()) throw Error(name_ + " holds no audio");
  if (firstRate != 0 && rate_ != firstRate) Damaged("its rate differs from one reading to the next");
  // Streams need not begin at time 0; SeekByTime measures from this stamp.
  firstPts_ = p.lastPts != AV_NOPTS_VALUE ? p.lastPts : 0;
}

void MediaDecoder::Reopen() {
  const std::int64_t samples = samples_;
  const bool exact = exactLength_;
  Open();
  samples_ = samples;
  exactLength_ = exact;
}

void MediaDecoder::Damaged(const std::string& why) const {
  // The reason ends up inside brackets, so its closing full stops and newlines are dropped.
  std::string reason = why;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n')) reason.pop_back();
  throw Error(name_ + " is damaged or truncated (" + reason + ")");
}

// Asks the codec for a block first and feeds it a packet only when it wants one, as one packet may
// yield several blocks or none. At the end of the input the codec is flushed until it is empty. It
// overwrites pending_, so callers must be done with what is there.
bool MediaDecoder::DecodeNext() {
  Parts& p = *parts_;
  const Capture capture(&p.log);
  // Does not return: it throws Interrupted if Ctrl-C is behind the failure, otherwise an Error
  // with the logged text or, without one, the text of the code.
  const auto fail = [&](int code) {
    if (code == AVERROR_EXIT || PendingInterrupt() != 0) throw Interrupted();
    Damaged(p.log.empty() ? ErrorText(code) : p.log);
  };
  while (!p.ended) {
    int result = avcodec_receive_frame(p.codec, p.frame);
    // Tested before the result, because a decoder that skips over damage can still return a block.
    if (!p.log.empty()) fail(result);
    if (result == 0) {
      const AVFrame& f = *p.frame;
      const int channels = f.ch_layout.nb_channels;
      if (channels <= 0 || channels > kMaxChannels) Damaged("a block has " + std::to_string(channels) + " channels");
      if (rate_ == 0) rate_ = f.sample_rate;
      if (f.sample_rate != rate_)
        throw Error(name_ + " changes its sample rate from " + std::to_string(rate_) + " to " +
                    std::to_string(f.sample_rate) + " Hz partway, which is not played");
      p.lastPts = f.best_effort_timestamp;
      const auto count = static_cast<std::size_t>(std::max(f.nb_samples, 0));
      pending_.resize(2 * count);
      pendingAt_ = 0;
      const auto format = static_cast<AVSampleFormat>(f.format);
      const bool planar = av_sample_fmt_is_planar(format) != 0;
      // A mono block has only channel 0, which then fills both sides.
      const int second = channels > 1 ? 1 : 0;
      for (int side = 0; side < 2; ++side) {
        const int channel = side == 0 ? 0 : second;
        // Planar blocks have an array per channel, packed ones a single interleaved array. In a
        // packed block of 6 channels, sample 2 of the right side is element 2 * 6 + 1 = 13; in a
        // planar one it is element 2 of array 1.
        const std::uint8_t* data = planar ? f.extended_data[channel] : f.extended_data[0];
        const std::size_t stride = planar ? 1 : static_cast<std::size_t>(channels);
        const std::size_t offset = planar ? 0 : static_cast<std::size_t>(channel);
        float* out = pending_.data() + side;
        for (std::size_t i = 0; i < count; ++i) {
          const std::size_t at = i * stride + offset;
          float value = 0.0f;
          switch (av_get_packed_sample_fmt(format)) {
            case AV_SAMPLE_FMT_U8:
              // Unsigned bytes have silence at 0x80: 0 becomes -1 and 255 becomes 127/128.
              value = static_cast<float>(data[at] - 0x80) * (1.0f / 0x80);
              break;
            case AV_SAMPLE_FMT_S16:
              value = static_cast<float>(reinterpret_cast<const std::int16_t*>(data)[at]) * (1.0f / 0x8000);
              break;
            case AV_SAMPLE_FMT_S32:
              value = static_cast<float>(reinterpret_cast<const std::int32_t*>(data)[at]) * (1.0f / 2147483648.0f);
              break;
            case AV_SAMPLE_FMT_S64:
              value = static_cast<float>(static_cast<double>(reinterpret_cast<const std::int64_t*>(data)[at]) /
                                         9223372036854775808.0);
              break;
            case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(data)[at]; break;
            case AV_SAMPLE_FMT_DBL: value = static_cast<float>(reinterpret_cast<const double*>(data)[at]); break;
            default: Damaged(std::string("samples in an unknown format"));
          }
          out[2 * i] = value;
        }
      }
      av_frame_unref(p.frame);
      // An empty block is passed over, so true means that pending_ holds at least one sample.
      if (count == 0) continue;
      decoded_ += static_cast<std::int64_t>(count);
      return true;
    }
    if (result == AVERROR_EOF) {
      p.ended = true;
      break;
    }
    if (result != AVERROR(EAGAIN)) fail(result);
    // A flushed codec that still asks for input has nothing left; without this the loop would go
    // on reading past the end.
    if (p.flushing) {
      p.ended = true;
      break;
    }
    result = av_read_frame(p.format, p.packet);
    // Some demuxers end with another error code. That passes for the end only if the input is at
    // its end, nothing was logged and it is not an interrupt.
    if (result == AVERROR_EOF || (result < 0 && avio_feof(p.io) && result != AVERROR_EXIT && p.log.empty())) {
      p.flushing = true;
      // A null packet tells the codec to hand out the blocks it has held back.
      result = avcodec_send_packet(p.codec, nullptr);
      if (result < 0 && result != AVERROR_EOF) fail(result);
      continue;
    }
    if (result < 0 || !p.log.empty()) fail(result);
    if (p.packet->stream_index != p.stream) {
      av_packet_unref(p.packet);
      continue;
    }
    if ((p.packet->flags & AV_PKT_FLAG_CORRUPT) != 0) {
      // Raw samples read to the end of a stream come in a short last
      // packet; only a sample cut in two is damage.
      const int blockAlign = p.codec->block_align;
      // With 4-byte blocks a last packet of 1000 bytes is whole, while one of 1002 leaves 2 bytes
      // of a cut sample.
      if (!IsPcm(p.codec->codec_id) || blockAlign <= 0 || p.packet->size % blockAlign != 0)
        Damaged("the stream ends partway through a packet");
    }
    result = avcodec_send_packet(p.codec, p.packet);
    // Parts is new at each opening, so this is the first audio packet of the file; the constructor
    // uses it to tell how many bytes are left for PCM.
    if (p.firstPacketAt < 0) p.firstPacketAt = p.packet->pos;
    // The codec keeps its own reference to the data, so ours can go before the next read.
    av_packet_unref(p.packet);
    if ((result < 0 && result != AVERROR(EAGAIN)) || !p.log.empty()) fail(result);
  }
  // Leaves pending_ empty, so a later Read calls here again and gets false at once.
  pending_.clear();
  pendingAt_ = 0;
  return false;
}

// Copies across block borders: with 1000 of 1152 samples already read, a request for 4096 takes
// the last 152 and then decodes on. It returns fewer than count only when the audio ends.
std::size_t MediaDecoder::Read(float* stereo, std::size_t count) {
  const DecodingScope decoding;
  std::size_t done = 0;
  while (done < count && (samples_ < 0 || position_ < samples_)) {
    // pendingAt_ counts stereo samples and pending_ holds floats, hence the factor of two.
    if (2 * pendingAt_ == pending_.size() && !DecodeNext()) {
      if (samples_ >= 0 && exactLength_) Damaged("the audio stops before the length its header gives");
      if (samples_ >= 0) samples_ = position_;  // a counted length: the audio ends here
      break;
    }
    std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(count - done),
                                            static_cast<std::int64_t>(pending_.size() / 2 - pendingAt_));
    // Cuts the audio at the length, which matters where an estimate was too short.
    if (samples_ >= 0) n = std::min(n, samples_ - position_);
    std::copy_n(pending_.data() + 2 * pendingAt_, 2 * n, stereo + 2 * done);
    pendingAt_ += static_cast<std::size_t>(n);
    done += static_cast<std::size_t>(n);
    position_ += n;
  }
  return done;
}

// Decodes the whole input, then opens it again, so the file must be regular and position_ is 0
// afterwards. The same small buffer is reused, whatever the length.
std::int64_t MediaDecoder::CountSamples() {
  std::vector<float> scratch(2 * kSkipSamples);
  const std::int64_t keep = samples_;
  // With no length set, Read neither stops at an earlier figure nor reports damage at the end.
  samples_ = -1;
  std::int64_t counted = 0;
  for (std::size_t got; (got = Read(scratch.data(), kSkipSamples)) > 0;) counted += static_cast<std::int64_t>(got);
  samples_ = keep;
  Reopen();
  return counted;
}

// Brings position_ to the target or somewhere before it, and leaves the rest of the way to Seek.
void MediaDecoder::SeekByTime(std::int64_t target) {
  Parts& p = *parts_;
  const AVStream* stream = p.format->streams[p.stream];
  const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
  // Codecs that carry state from block to block settle within a second.
  const bool intra = codec != nullptr && (codec->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  const std::int64_t from = std::max<std::int64_t>(0, target - (intra ? 0 : rate_));
  // At 48 kHz a target of 480000 gives from = 432000; with a time base of 1/48000 and firstPts_ of
  // 1000, the time sought is 433000.
  const std::int64_t time = firstPts_ + av_rescale_q(from, AVRational{1, rate_}, stream->time_base);
  bool found = false;
  {
    // The block ends this capture before Reopen, which destroys the log it points to.
    const Capture capture(&p.log);
    // The latest time allowed is the wanted time itself, because a landing after the target could
    // not be mended by reading forward.
    if (avformat_seek_file(p.format, p.stream, INT64_MIN, time, time, 0) >= 0) {
      // Drops what the codec held from the old place and lets it take packets again after a flush.
      avcodec_flush_buffers(p.codec);
      p.ended = p.flushing = false;
      // A complaint made while seeking would otherwise look like damage to DecodeNext.
      p.log.clear();
      pending_.clear();
      pendingAt_ = 0;
      p.lastPts = AV_NOPTS_VALUE;
      if (DecodeNext() && p.lastPts != AV_NOPTS_VALUE) {
        // The position comes from the block actually decoded, as the demuxer may land well before
        // the time asked for.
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
  // Going back needs a jump; going forward by up to two seconds is simply decoded. At 48 kHz,
  // 96000 samples ahead are read through and 96001 are jumped.
  if (sample < position_ || sample - position_ > 2 * static_cast<std::int64_t>(rate_)) SeekByTime(sample);
  std::vector<float> scratch(2 * kSkipSamples);
  while (position_ < sample) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(sample - position_, kSkipSamples));
    // The audio may end before an estimated length; stopping here keeps the loop from running
    // forever.
    if (Read(scratch.data(), want) == 0) break;
  }
}

}  // namespace kelvane::program
