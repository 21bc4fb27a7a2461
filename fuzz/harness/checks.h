// Failing a fuzz input: a line saying what went wrong, then an abort, which
// the fuzzer records with the input and the replay reports as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace kelvane::fuzz {

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

}  // namespace kelvane::fuzz
