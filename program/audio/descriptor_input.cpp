#include "descriptor_input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "common/interrupt.h"

namespace kelvane::program {
namespace {

constexpr int kIoBufferBytes = 1 << 16;

// The descriptor that /dev/stdin, /dev/fd/N or /proc/self/fd/N names, or -1.
int NamedDescriptor(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size() || path.size() > prefix.size() + 6) continue;
    const std::string number = path.substr(prefix.size());
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    return std::stoi(number);
  }
  return -1;
}

// Reads from the descriptor, waking every tenth of a second to notice
// Ctrl-C, so that a pipe that never delivers cannot hold the program; a
// regular file only up to the size its reader sees.
int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  if (input->size >= 0) {
    if (input->offset >= input->size) return AVERROR_EOF;
    size = static_cast<int>(std::min<std::int64_t>(size, input->size - input->offset));
  }
  if (input->bytesRead >= input->readUntil) return AVERROR_EOF;
  size = static_cast<int>(std::min<std::int64_t>(size, input->readUntil - input->bytesRead));
  while (true) {
    if (PendingInterrupt() != 0) return AVERROR_EXIT;
    pollfd wait{input->fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, 100);
    if (ready < 0 && errno != EINTR) return AVERROR(errno);
    if (ready <= 0) continue;
    const ssize_t got = ::read(input->fd, buffer, static_cast<std::size_t>(size));
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return AVERROR(errno);
    }
    if (got == 0) return AVERROR_EOF;
    input->bytesRead += got;
    input->offset += got;
    return static_cast<int>(got);
  }
}

// The size is the one taken at opening: FFmpeg's WAV reader asks for it at
// every chunk it walks, and a file's end of zeros holds millions of empty
// chunks.
std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  auto* input = static_cast<DescriptorInput*>(opaque);
  if (whence == AVSEEK_SIZE) return input->size;
  const off_t at = ::lseek(input->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (at < 0) return AVERROR(errno);
  input->offset = at;
  return static_cast<std::int64_t>(at);
}

// The descriptor of path, or of standard input for "-"; sets regular.
int OpenDescriptor(const std::string& path, bool& regular) {
  if (path == "-") {
    if (isatty(0)) throw Error("standard input is a terminal: pipe the audio into it");
    const int fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) throw Error(std::string("cannot read standard input: ") + std::strerror(errno));
    return fd;
  }
  struct stat status{};
  if (stat(path.c_str(), &status) != 0) throw Error("cannot open " + path + ": " + std::strerror(errno));
  if (S_ISDIR(status.st_mode)) throw Error(path + " is a folder, not an audio file");
  regular = S_ISREG(status.st_mode);
  if (regular && status.st_size == 0) throw Error(path + " is empty");
  // A descriptor named by path is taken as it is: opened again, a pipe
  // whose writer has finished would wait for another.
  const int named = regular ? -1 : NamedDescriptor(path);
  const int fd = named >= 0 ? fcntl(named, F_DUPFD_CLOEXEC, 3) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == EINTR) ThrowIfInterrupted();
  if (fd < 0) throw Error("cannot open " + path + ": " + std::strerror(errno));
  return fd;
}

}  // namespace

DescriptorInput::~DescriptorInput() {
  if (io != nullptr) av_freep(&io->buffer);
  avio_context_free(&io);
  if (fd >= 0) ::close(fd);
}

bool OpenDescriptorInput(const std::string& path, const std::string& name, DescriptorInput& input) {
  bool regular = false;
  input.fd = OpenDescriptor(path, regular);
  if (regular) {
    struct stat status{};
    if (fstat(input.fd, &status) != 0) throw Error("cannot read " + name + ": " + std::strerror(errno));
    input.size = static_cast<std::int64_t>(status.st_size);
  }
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) throw Error("out of memory opening " + name);
  input.io = avio_alloc_context(buffer, kIoBufferBytes, 0, &input, &ReadPacket, nullptr,
                                regular ? &SeekPacket : nullptr);
  if (input.io == nullptr) {
    av_free(buffer);
    throw Error("out of memory opening " + name);
  }
  if (!regular) input.io->seekable = 0;
  return regular;
}

int RefuseOtherInput(AVFormatContext* format, AVIOContext**, const char*, int, AVDictionary**) {
  static_cast<DescriptorInput*>(format->opaque)->refused = true;
  return AVERROR(EPERM);
}

}  // namespace kelvane::program
