// Ctrl-C and SIGTERM stop long work cleanly. The handler only notes the
// signal; the work notices, removes what it has not finished, and the
// program then ends by the same signal, as the shell expects.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace kelvane::program {

// Thrown where work notices a pending signal.
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};

// Thrown when what reads the program's standard output has stopped reading:
// the program then ends as a filter does, by SIGPIPE and without a word.
struct ReaderGone : std::exception {
  const char* what() const noexcept override { return "the reader of standard output has gone"; }
};

// Whether descriptor fd is a pipe or socket that no one reads any more.
bool ReaderHasGone(int fd);

// SIGINT and SIGTERM are noted without restarting blocking calls, so a
// write or wait in progress returns at once; SIGPIPE is ignored, so a child
// that has gone away shows as a failed write; SIGXFSZ is ignored, so a file
// past its size limit shows as a failed write too.
void InstallInterruptHandlers();
// The signal received, or 0.
int PendingInterrupt();
// While on, the first SIGINT or SIGTERM asks the work to stop and finish
// what it has, as a recording does at Ctrl-C, instead of interrupting it;
// a second one interrupts.
void SetFirstInterruptStops(bool on);
// Whether the first signal came while that was on.
bool StopAsked();
void ThrowIfInterrupted();
// Starts a thread with both signals blocked, so they reach the thread that
// can act on them.
std::thread StartShieldedThread(std::function<void()> body);
// Ends the program by the signal, with its default action.
[[noreturn]] void ExitBySignal(int signal);

}  // namespace kelvane::program
