// A limit on the processor time of each call under test: 100 ms, plus 100 ns
// for each pixel of the surface it draws on, since a call may rightly touch
// every pixel a few times (the module's render of 4096 x 4096 pixels under
// the sanitizers and the fuzzer's instrumentation takes about a second). Work that
// grows with the arguments instead of the pixels, on a surface of any size,
// runs past it. When the fuzzing build asks for it (KELVANE_FUZZ_CALL_LIMIT),
// a call that runs longer is stopped with a line naming it and an abort,
// which the fuzzer records as a fault with its input. The replay of the
// corpus in the test suite leaves it out: no test there depends on time.
#pragma once

#if defined(KELVANE_FUZZ_CALL_LIMIT)
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

#include <cstdint>

namespace kelvane::fuzz {

#if defined(KELVANE_FUZZ_CALL_LIMIT)
namespace detail {
inline const char* volatile currentCall = "";
inline void OnOverrun(int) {
  const char* name = currentCall;
  const char head[] = "call slower than 100 ms: ";
  (void)!write(2, head, sizeof head - 1);
  (void)!write(2, name, std::strlen(name));
  (void)!write(2, "\n", 1);
  std::abort();
}
}  // namespace detail

// Arms the limit for the call that follows; the destructor disarms it.
class CallLimit {
 public:
  // pixels: the surface's width times height, 0 for a surface without pixels.
  CallLimit(const char* name, std::int64_t pixels) {
    static const bool installed = [] {
      std::signal(SIGPROF, detail::OnOverrun);
      return true;
    }();
    (void)installed;
    detail::currentCall = name;
    const std::int64_t micros = 100000 + (pixels > 0 ? pixels : 0) / 10;
    itimerval t{};
    t.it_value.tv_sec = static_cast<time_t>(micros / 1000000);
    t.it_value.tv_usec = static_cast<suseconds_t>(micros % 1000000);
    setitimer(ITIMER_PROF, &t, nullptr);
  }
  ~CallLimit() {
    itimerval t{};
    setitimer(ITIMER_PROF, &t, nullptr);
  }
  CallLimit(const CallLimit&) = delete;
  CallLimit& operator=(const CallLimit&) = delete;
};
#else
class CallLimit {
 public:
  CallLimit(const char*, std::int64_t) {}
};
#endif

// The pixels of a surface for the limit.
inline std::int64_t PixelsOf(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 ? std::int64_t{width} * height : 0;
}

}  // namespace kelvane::fuzz
