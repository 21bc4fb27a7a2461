/*
 * Catches the first error FFmpeg logs on a thread while a LogCapture lives there. The target is a
 * thread-local pointer, so messages logged on threads without a capture are dropped.
 */
#include "ffmpeg_log.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kelvane::program {
namespace {

thread_local std::string* capturedError = nullptr;

extern "C" void OnFfmpegLog(void*, int level, const char* format, va_list args) {
  // FFmpeg's levels fall as severity rises, so this passes errors and worse; text already in the
  // target keeps later ones out.
  if (level > AV_LOG_ERROR || capturedError == nullptr || !capturedError->empty()) return;
  char line[512];
  std::vsnprintf(line, sizeof line, format, args);
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.' || text.back() == '!'))
    text.pop_back();
  *capturedError = text.empty() ? "the decoder reported an error" : text;
}

}  // namespace

void InstallLogOnce() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(OnFfmpegLog); });
}

// Captures nest: each restores the target before it, so they must end in reverse order, on the
// thread that made them.
LogCapture::LogCapture(std::string* into) : previous_(capturedError) { capturedError = into; }

LogCapture::~LogCapture() { capturedError = previous_; }

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace kelvane::program
