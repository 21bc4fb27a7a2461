#include "output/video_writer.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/interrupt.h"

namespace kelvane::program {
namespace {

constexpr std::size_t kAudioBlock = 4096;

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

// Hands data to the pipe by reference (vmsplice) but for its last
// `copiedTail` bytes, which are copied; false when the reader has gone.
// Throws Interrupted. The copied tail is at least the pipe's whole capacity,
// and a pipe holds no more than that in order: once the tail is in, the
// reader has taken every referenced byte, so data may change as soon as this
// returns, as after a plain write. The referenced bytes never pass through
// pages the kernel allocates and the reader frees, frame after frame.
bool SpliceAll(int fd, const void* data, std::size_t size, std::size_t copiedTail) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t referenced = size - copiedTail;
  while (referenced > 0) {
    iovec span{const_cast<char*>(bytes), referenced};
    const ssize_t given = ::vmsplice(fd, &span, 1, 0);
    if (given < 0) {
      if (errno == EINTR) {
        ThrowIfInterrupted();
        continue;
      }
      if (errno == EPIPE) return false;
      // A system that refuses vmsplice (a sandbox's filter) gets the rest copied.
      return WriteAll(fd, bytes, referenced + copiedTail);
    }
    bytes += given;
    referenced -= static_cast<std::size_t>(given);
  }
  return WriteAll(fd, bytes, copiedTail);
}

// While it lives, processes started take no transparent huge pages: x264
// asks for them for its frames and scratch, and the kernel clears each
// whole on first touch, parts x264 never uses too, on ffmpeg's threads (on
// a virtual machine that hands freed memory back to its host, a fresh huge
// page costs milliseconds). The flag is the process's and is inherited
// across exec, so it is set only around starting the child.
class SmallPagesForChildren {
 public:
  SmallPagesForChildren() : before_(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0)) {
    if (before_ == 0) (void)prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  }
  ~SmallPagesForChildren() {
    if (before_ == 0) (void)prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
  }
  SmallPagesForChildren(const SmallPagesForChildren&) = delete;
  SmallPagesForChildren& operator=(const SmallPagesForChildren&) = delete;

 private:
  int before_;  // 1 where already set, 0 where not, -1 where the system lacks the flag
};

// What `ffmpeg -encoders` lists, one encoder a line: " V....D libx264  ...".
std::string ListedEncoders(const std::string& ffmpeg) {
  int listing[2];
  if (pipe2(listing, O_CLOEXEC) != 0) throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  listing[1] = MoveHigh(listing[1]);
  std::string text;
  {
    ChildProcess child(ffmpeg, {"-hide_banner", "-nostdin", "-encoders"}, {{1, listing[1]}});
    ::close(listing[1]);
    char buffer[4096];
    for (ssize_t got; (got = ::read(listing[0], buffer, sizeof buffer)) != 0;) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(listing[0]);
    child.Wait();
  }
  ThrowIfInterrupted();
  return text;
}

// Whether the file system of path has no room left for this user: ffmpeg
// that fails there does not always say so ("Error initializing output
// stream"), yet the full file system is why. A margin of a few blocks holds
// what a write that failed could not use.
bool FileSystemFull(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  struct statvfs space{};
  if (statvfs(folder.empty() ? "." : folder.c_str(), &space) != 0) return false;
  const bool root = geteuid() == 0;
  const unsigned long long blocks = root ? space.f_bfree : space.f_bavail;
  const unsigned long long inodes = root ? space.f_ffree : space.f_favail;
  return blocks * space.f_frsize < (256u << 10) || (space.f_files > 0 && inodes == 0);
}

}  // namespace

std::string RequireFfmpeg() {
  std::string ffmpeg = FindOnPath("ffmpeg");
  if (ffmpeg.empty())
    throw Error("the ffmpeg program, which makes videos, is not installed or not on PATH "
                "(on Debian: apt-get install ffmpeg)");
  return ffmpeg;
}

void RequireEncoders(const std::string& ffmpeg, const VideoPlan& plan) {
  const std::string listed = ListedEncoders(ffmpeg);
  for (const VideoPlan::Encoder& encoder : plan.encoders)
    if (listed.find(" " + encoder.name + " ") == std::string::npos)
      throw Error("this ffmpeg (" + ffmpeg + ") has no encoder " + encoder.name + ", which " + encoder.neededBy +
                  " needs");
}

VideoWriter::VideoWriter(const std::string& ffmpeg, const VideoPlan& plan, const std::string& writtenPath,
                         const SampleSource& audio, std::int64_t firstSample, std::int64_t samples)
    : frameBytes_(plan.frame.Bytes()), shownPath_(plan.Shown()), writtenPath_(writtenPath) {
  int video[2], sound[2];
  if (pipe2(video, O_CLOEXEC) != 0) throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(sound, O_CLOEXEC) != 0) {
    ::close(video[0]);
    ::close(video[1]);
    throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  for (int* fd : {&video[0], &video[1], &sound[0], &sound[1]}) *fd = MoveHigh(*fd);
  // A frame is megabytes: a wider pipe takes it in fewer turns between us
  // and ffmpeg. Where the system refuses, the usual width serves.
  (void)fcntl(video[1], F_SETPIPE_SZ, 1 << 20);
  videoPipe_ = video[1];
  audioPipe_ = sound[1];
  // ffmpeg's standard error comes back on a pipe of its own; its last line
  // says why it failed, when it does.
  int log[2];
  if (pipe2(log, O_CLOEXEC) != 0) {
    for (int fd : {video[0], video[1], sound[0], sound[1]}) ::close(fd);
    throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  for (int* fd : {&log[0], &log[1]}) *fd = MoveHigh(*fd);
  std::vector<std::pair<int, int>> descriptors = {{3, video[0]}, {4, sound[0]}, {2, log[1]}};
  if (plan.ToStandardOutput()) descriptors.push_back({1, STDOUT_FILENO});
  try {
    const SmallPagesForChildren smallPages;
    ffmpeg_ = std::make_unique<ChildProcess>(ffmpeg, plan.Invocation(writtenPath), descriptors);
  } catch (...) {
    for (int fd : {video[0], sound[0], log[0], log[1]}) ::close(fd);
    Abandon();
    throw;
  }
  for (int fd : {video[0], sound[0], log[1]}) ::close(fd);
  logThread_ = StartShieldedThread([this, fd = log[0]] { ReadLog(fd); });
  try {
    audioStream_ = audio.Open(firstSample);
  } catch (...) {
    Abandon();
    throw;
  }
  audioSamples_ = samples;
}

void VideoWriter::StartAudio() {
  if (audioThread_.joinable() || audioPipe_ < 0) return;
  // From here the audio descriptor belongs to the audio thread, which closes
  // it when the track is complete; that tells ffmpeg the audio has ended.
  const int audioFd = audioPipe_;
  audioPipe_ = -1;
  audioThread_ = StartShieldedThread([this, audioFd] { FeedAudio(audioFd, *audioStream_, audioSamples_); });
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
  if (logThread_.joinable()) logThread_.join();
}

void VideoWriter::FeedAudio(int fd, SampleStream& stream, std::int64_t samples) {
  try {
    std::vector<float> block(2 * kAudioBlock);
    while (samples > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(samples, kAudioBlock));
      const std::size_t got = stream.Read(block.data(), want);
      if (!WriteAll(fd, block.data(), got * 2 * sizeof(float))) break;  // ffmpeg has gone; Finish says why
      if (got < want) break;  // the end of the audio
      samples -= static_cast<std::int64_t>(want);
    }
  } catch (const Error& error) {
    audioError_ = error.what();
  } catch (const std::exception& error) {
    audioError_ = std::string("audio track: ") + error.what();
  }
  ::close(fd);
  audioStream_.reset();  // audio read once need not be held for this track
}

void VideoWriter::WriteFrame(const void* frame) {
  StartAudio();
  // Frames of at least twice the pipe's capacity go by reference but for
  // that capacity, asked anew each time as the reader could widen the pipe;
  // smaller ones are copied whole.
  const int capacity = fcntl(videoPipe_, F_GETPIPE_SZ);
  const bool splice = capacity > 0 && frameBytes_ >= 2 * static_cast<std::size_t>(capacity);
  const bool written = splice ? SpliceAll(videoPipe_, frame, frameBytes_, static_cast<std::size_t>(capacity))
                              : WriteAll(videoPipe_, frame, frameBytes_);
  if (!written) Failed();
}

void VideoWriter::ReadLog(int fd) {
  std::string line;
  char buffer[4096];
  const auto keep = [this](std::string& text) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") != std::string::npos) lastLogLine_ = text;
    text.clear();
  };
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] == '\n') {
        keep(line);
      } else if (line.size() < 4096) {
        line += buffer[i];
      }
    }
  }
  keep(line);
  ::close(fd);
}

std::string VideoWriter::Explained(const std::string& line) const {
  std::string text = line;
  // ffmpeg tags a line with the part that wrote it: "[mp4 @ 0x55d0] ".
  while (text.size() > 1 && text[0] == '[') {
    const auto close = text.find("] ");
    if (close == std::string::npos || text.find(" @ ", 1) > close) break;
    text.erase(0, close + 2);
  }
  // The user knows the file by the name they gave, not the temporary one.
  if (writtenPath_.empty()) return text;  // standard output
  for (const std::string& name : {"file:" + writtenPath_, writtenPath_})
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + shownPath_.size()))
      text.replace(at, name.size(), shownPath_);
  return text;
}

void VideoWriter::Failed() {
  // Let ffmpeg end so that its log says why; its pipes close as it does.
  ::close(videoPipe_);
  videoPipe_ = -1;
  const int status = ffmpeg_->Wait();
  if (audioThread_.joinable()) audioThread_.join();
  if (logThread_.joinable()) logThread_.join();
  ThrowIfInterrupted();
  // A reader of standard output that stops first is no failure of ours.
  if (writtenPath_.empty() && ReaderHasGone(STDOUT_FILENO)) throw ReaderGone();
  if (!writtenPath_.empty() && FileSystemFull(writtenPath_))
    throw Error("cannot write " + shownPath_ + ": " + std::strerror(ENOSPC));
  std::string message = "ffmpeg could not make " + shownPath_;
  if (status > 0) message += " (exit status " + std::to_string(status) + ")";
  if (!lastLogLine_.empty()) message += ": " + Explained(lastLogLine_);
  throw Error(message);
}

void VideoWriter::Finish() {
  StartAudio();
  ::close(videoPipe_);
  videoPipe_ = -1;
  if (audioThread_.joinable()) audioThread_.join();
  if (!audioError_.empty()) throw Error(audioError_);
  const int status = ffmpeg_->Wait();
  ThrowIfInterrupted();
  logThread_.join();
  // ffmpeg logs only errors here, and some (a failed trailer on a full disk)
  // it logs yet exits 0 with the file cut short.
  if (status != 0 || !lastLogLine_.empty()) Failed();
}

}  // namespace kelvane::program
