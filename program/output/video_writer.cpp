#include "output/video_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/interrupt.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kAudioBlock = 4096;

// The module's words are 0x00RRGGBB; in memory that is B, G, R, 0 on a
// little-endian machine.
constexpr const char* kPixelFormat = std::endian::native == std::endian::little ? "bgr0" : "0rgb";
constexpr const char* kSampleFormat = std::endian::native == std::endian::little ? "f32le" : "f32be";

// Descriptors of the child's pipes are kept above the three standard ones
// and the child's 3 and 4, so that each copy into place is a real copy.
int MoveHigh(int fd) {
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return high;
}

// Writes all of data; false when the reader has gone. Throws Interrupted.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) {
        ThrowIfInterrupted();
        continue;
      }
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// ffmpeg's arguments; nothing in them comes from outside but the output
// path, passed as one argument.
std::vector<std::string> FfmpegArguments(const RenderSettings& s, const std::string& path) {
  std::vector<std::string> a = {
      "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
      "-f", "rawvideo", "-pixel_format", kPixelFormat,
      "-video_size", std::to_string(s.width) + "x" + std::to_string(s.height),
      "-framerate", std::to_string(s.fps), "-thread_queue_size", "64", "-i", "pipe:3",
      "-f", kSampleFormat, "-ar", std::to_string(kSampleRate), "-ac", "2",
      "-thread_queue_size", "64", "-i", "pipe:4",
      "-map", "0:v", "-map", "1:a"};
  // 4:2:0 video needs even sides; an odd one gets a black row or column.
  if (s.width % 2 != 0 || s.height % 2 != 0) a.insert(a.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
  // Encoder settings measured on frames of the display (bench/video_settings.sh):
  // x264's superfast preset at CRF 18 scores above medium in SSIM and PSNR
  // against the PNGs at twice the speed (twice the bytes); ffmpeg's one-thread
  // conversion to 4:2:0 then bounds the render. VP9's realtime deadline at
  // speed 6 with row threads, at CRF 24, matches good at speed 4 and CRF 32
  // in SSIM, beats it in PSNR, and runs about three times as fast.
  switch (std::get<VideoOutput>(s.output).kind) {
    case VideoKind::kMp4:
      a.insert(a.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-pix_fmt", "yuv420p",
                         "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
      break;
    case VideoKind::kMatroska:
      a.insert(a.end(), {"-c:v", "libx264", "-preset", "superfast", "-crf", "18", "-pix_fmt", "yuv420p",
                         "-c:a", "flac", "-f", "matroska"});
      break;
    case VideoKind::kWebm:
      // Opus takes 48 kHz, not 44.1.
      a.insert(a.end(), {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-deadline", "realtime",
                         "-cpu-used", "6", "-row-mt", "1", "-pix_fmt", "yuv420p", "-c:a", "libopus",
                         "-b:a", "160k", "-ar", "48000", "-f", "webm"});
      break;
  }
  // "file:" keeps ffmpeg from reading the path as a protocol.
  a.push_back("file:" + path);
  return a;
}

}  // namespace

std::string RequireFfmpeg() {
  std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty())
    throw Error("the ffmpeg program, which makes videos, is not installed or not on PATH "
                "(on Debian: apt-get install ffmpeg)");
  return ffmpeg;
}

VideoWriter::VideoWriter(const std::string& ffmpeg, const std::string& path, const RenderSettings& settings,
                         const SampleSource& audio)
    : frameBytes_(static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height) * 4) {
  int video[2], sound[2];
  if (pipe2(video, O_CLOEXEC) != 0) throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(sound, O_CLOEXEC) != 0) {
    ::close(video[0]);
    ::close(video[1]);
    throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  for (int* fd : {&video[0], &video[1], &sound[0], &sound[1]}) *fd = MoveHigh(*fd);
  videoPipe_ = video[1];
  audioPipe_ = sound[1];
  log_ = std::tmpfile();
  std::vector<std::pair<int, int>> descriptors = {{3, video[0]}, {4, sound[0]}};
  if (log_ != nullptr) descriptors.push_back({2, fileno(log_)});
  try {
    ffmpeg_ = std::make_unique<ChildProcess>(ffmpeg, FfmpegArguments(settings, path), descriptors);
  } catch (...) {
    for (int fd : {video[0], sound[0]}) ::close(fd);
    Abandon();
    throw;
  }
  ::close(video[0]);
  ::close(sound[0]);
  // From here the audio descriptor belongs to the audio thread, which closes
  // it when the track is complete; that tells ffmpeg the audio has ended.
  const int audioFd = audioPipe_;
  audioPipe_ = -1;
  audioThread_ = StartShieldedThread([this, &audio, audioFd, first = settings.firstSample, samples = settings.samples] {
    FeedAudio(audioFd, audio, first, samples);
  });
}

VideoWriter::~VideoWriter() { Abandon(); }

void VideoWriter::Abandon() {
  // Stopping ffmpeg closes its end of the audio pipe, which frees the audio
  // thread from a write it may be waiting in.
  if (ffmpeg_ != nullptr) ffmpeg_->Terminate();
  for (int* fd : {&videoPipe_, &audioPipe_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (audioThread_.joinable()) audioThread_.join();
  if (ffmpeg_ != nullptr) ffmpeg_->Wait();
  ffmpeg_.reset();
  if (log_ != nullptr) std::fclose(log_);
  log_ = nullptr;
}

void VideoWriter::FeedAudio(int fd, const SampleSource& audio, std::int64_t firstSample,
                            std::int64_t samples) {
  try {
    const auto stream = audio.Open(firstSample);
    std::vector<float> block(2 * kAudioBlock);
    while (samples > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(samples, kAudioBlock));
      const std::size_t got = stream->Read(block.data(), want);
      if (got < want) std::fill(block.begin() + 2 * static_cast<std::ptrdiff_t>(got), block.end(), 0.0f);
      if (!WriteAll(fd, block.data(), want * 2 * sizeof(float))) break;  // ffmpeg has gone; Finish says why
      samples -= static_cast<std::int64_t>(want);
    }
  } catch (const Error& error) {
    audioError_ = error.what();
  } catch (const std::exception& error) {
    audioError_ = std::string("audio track: ") + error.what();
  }
  ::close(fd);
}

void VideoWriter::WriteFrame(const std::uint32_t* pixels) {
  if (!WriteAll(videoPipe_, pixels, frameBytes_)) Failed("stopped taking frames");
}

std::string VideoWriter::LastLogLine() const {
  if (log_ == nullptr) return "";
  std::fflush(log_);
  std::rewind(log_);
  std::string last, line;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, log_) != nullptr) {
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
      line.clear();
    }
  }
  if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

void VideoWriter::Failed(const std::string& what) {
  // Let ffmpeg end so that its log says why; its pipes close as it does.
  ::close(videoPipe_);
  videoPipe_ = -1;
  const int status = ffmpeg_->Wait();
  if (audioThread_.joinable()) audioThread_.join();
  const std::string log = LastLogLine();
  std::string message = "ffmpeg " + what;
  if (status > 0) message += " (exit status " + std::to_string(status) + ")";
  if (!log.empty()) message += ": " + log;
  throw Error(message);
}

void VideoWriter::Finish() {
  ::close(videoPipe_);
  videoPipe_ = -1;
  audioThread_.join();
  if (!audioError_.empty()) throw Error(audioError_);
  const int status = ffmpeg_->Wait();
  ThrowIfInterrupted();
  if (status != 0) Failed("failed");
}

}  // namespace kelvane::program
