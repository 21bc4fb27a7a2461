// The program's decoding path, from a file's bytes to the frames the module
// is fed: any bytes as an audio file of any format FFmpeg's libraries read,
// opened, sought and fed frame by frame at a few places, through the
// resampler where its rate is not the program's. A refusal (Error) is a
// fine outcome; a fault, a leak of the sanitizers' kind or a hang is not.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/audio_file.h"
#include "common/error.h"
#include "frames/frame_feeder.h"
#include "kelvane/host_interface.h"

namespace {

// One file per process, written again for each input: its name stays, so
// the decoder sees a plain regular file as a user gives one.
const std::string& InputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/kelvane-fuzz-decoding-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(InputPath().c_str()); });
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::program;
  const std::string& path = InputPath();
  {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
      const ssize_t written = write(fd, data + done, size - done);
      if (written <= 0) std::abort();
      done += static_cast<std::size_t>(written);
    }
    close(fd);
  }
  try {
    // Both ways a length is found: counted by decoding, and the estimate.
    for (const bool estimated : {false, true}) {
      const AudioFile audio(path, estimated);
      const std::int64_t length = audio.length();
      auto hostFrame = std::make_unique<HostFrame>();
      // From the start frame by frame, then a seek to the middle and the end.
      FrameFeeder fromStart(audio, 0);
      for (std::int64_t end = 0; end <= length && end < 8 * 1024; end += 1024) fromStart.Fill(end, hostFrame.get());
      for (const std::int64_t at : {length / 2, length}) {
        FrameFeeder sought(audio, at);
        sought.Fill(at, hostFrame.get());
      }
    }
  } catch (const Error&) {
  }
  return 0;
}
