// A last line of defence against a fault in a library: a decoder that
// reads a damaged file out of bounds must not end the program unexplained
// or leave half-written output. A fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) while some thread is decoding ends the program with one line
// naming the input and exit status 1; any other fault, ours, still ends it
// by the signal after one line. Either way the temporary files and folders
// registered here are removed first.
#pragma once

#include <sys/types.h>

#include <string>

namespace kelvane::program {

// Installs the handlers, on an alternate stack so that even a runaway
// recursion is caught; messages go to the descriptor `messages`.
void InstallFaultHandlers(int messages);

// The input being decoded, for the line a fault prints.
void SetDecodingInput(const std::string& path);

// While one of these lives, in any thread, a fault is blamed on decoding.
class DecodingScope {
 public:
  DecodingScope();
  ~DecodingScope();
  DecodingScope(const DecodingScope&) = delete;
  DecodingScope& operator=(const DecodingScope&) = delete;
};

// A temporary file (or a folder of files) to remove should a fault end the
// program, or a child process (ffmpeg writing into one) to end and reap
// before that, so it makes nothing more; a handful are held at a time.
class FaultCleanup {
 public:
  FaultCleanup(const std::string& path, bool folder);  // the path is copied
  explicit FaultCleanup(pid_t child);
  ~FaultCleanup();
  FaultCleanup(const FaultCleanup&) = delete;
  FaultCleanup& operator=(const FaultCleanup&) = delete;

 private:
  void Take(int kind, const std::string& path, pid_t child);
  int slot_ = -1;
};

}  // namespace kelvane::program
