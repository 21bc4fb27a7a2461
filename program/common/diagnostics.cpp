/*
 * Splits standard error in two: a duplicate descriptor is kept for the program's own lines, and
 * descriptor 2 is pointed at /dev/null. Until that succeeds, both stay the same stream.
 */
#include "common/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

namespace kelvane::program {
namespace {
std::FILE* messages = nullptr;
}

void QuietLibraries() {
  if (messages != nullptr) return;
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved < 0 || null < 0) return;  // keep the one standard error for all
  messages = fdopen(saved, "w");
  if (messages == nullptr) return;
  std::setvbuf(messages, nullptr, _IOLBF, 0);
  // Flushed before the swap, or text still buffered in stderr would go to /dev/null.
  std::fflush(stderr);
  dup2(null, STDERR_FILENO);
  ::close(null);
}

std::FILE* UserMessages() { return messages != nullptr ? messages : stderr; }

}  // namespace kelvane::program
