// FFmpeg's log, read for the first error it reports on this thread while a
// decoder is at work: a demuxer or codec that resyncs past damage says so
// only in its log. The rest of the log is dropped, so the user sees one line
// of ours.
#pragma once

#include <string>

namespace kelvane::program {

// Routes FFmpeg's log here; the first call does it, later ones nothing.
void InstallLogOnce();

// While one lives, this thread's first error goes into `into` (when it is
// empty), without the punctuation and line end that close it.
class LogCapture {
 public:
  explicit LogCapture(std::string* into);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

 private:
  std::string* previous_;
};

// FFmpeg's text for an error code.
std::string ErrorText(int code);

}  // namespace kelvane::program
