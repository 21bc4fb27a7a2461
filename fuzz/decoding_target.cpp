// The program's decoding path, from a file's bytes to the frames the module
// is fed: any bytes as an audio file of any format FFmpeg's libraries read,
// opened, sought and fed frame by frame at a few places, through the
// resampler where its rate is not the program's. A refusal (Error) is a
// fine outcome; a fault, a leak of the sanitizers' kind or a hang is not.
#include <sys/mman.h>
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

// One file per process, in memory and named through its descriptor, written
// again for each input: the decoder sees a plain regular file, as a user
// gives one, and a job killed at any moment (forked jobs are ended by
// signals, never through exit) leaves nothing behind in any folder.
struct InputFile {
  int fd = -1;
  std::string path;
};

const InputFile& Input() {
  static const InputFile file = [] {
    InputFile made;
    made.fd = memfd_create("kelvane-fuzz-decoding", MFD_CLOEXEC);
    if (made.fd < 0) std::abort();
    made.path = "/proc/self/fd/" + std::to_string(made.fd);
    return made;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::program;
  const InputFile& input = Input();
  const std::string& path = input.path;
  if (ftruncate(input.fd, 0) != 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = pwrite(input.fd, data + done, size - done, static_cast<off_t>(done));
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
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
