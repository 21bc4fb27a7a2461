// How a decoder's bytes reach FFmpeg: through one descriptor of ours, read
// with a wait that notices Ctrl-C, sought in only when the source is a
// regular file, and never by FFmpeg opening another file or address on the
// source's say-so.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <limits>
#include <string>

namespace kelvane::program {

struct DescriptorInput {
  int fd = -1;
  std::int64_t bytesRead = 0;
  // A regular file's: the bytes a reader sees, the file's size when it was
  // opened unless set lower (as the end of what a header says it holds),
  // and where reading goes on.
  std::int64_t size = -1, offset = 0;
  // Reading stops here (as at an end) until moved: a demuxer that looks for
  // its next packet through a long end of zeros would read it all.
  std::int64_t readUntil = std::numeric_limits<std::int64_t>::max();
  AVIOContext* io = nullptr;
  bool refused = false;  // the input asked to open something else

  DescriptorInput() = default;
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;
  ~DescriptorInput();
};

// Opens path ("-": standard input) into input and gives it an I/O context
// that seeks only in a regular file; returns whether path is one. Throws
// Error saying why path cannot be read (messages name the source `name`
// once it is open).
bool OpenDescriptorInput(const std::string& path, const std::string& name, DescriptorInput& input);

// For AVFormatContext::io_open, whose opaque is the DescriptorInput: refuses,
// and notes that the input asked.
int RefuseOtherInput(AVFormatContext* format, AVIOContext** io, const char* url, int flags, AVDictionary** options);

}  // namespace kelvane::program
