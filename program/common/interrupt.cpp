#include "common/interrupt.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace kelvane::program {
namespace {

volatile std::sig_atomic_t pendingSignal = 0;
volatile std::sig_atomic_t firstStops = 0, stopAsked = 0;

extern "C" void NoteSignal(int signal) {
  if (firstStops != 0 && stopAsked == 0)
    stopAsked = 1;
  else
    pendingSignal = signal;
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action{};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Past a file-size limit a write then fails with "File too large", which
  // is reported, instead of ending the program (and ffmpeg) unexplained.
  signal(SIGXFSZ, SIG_IGN);
}

int PendingInterrupt() { return pendingSignal; }

void SetFirstInterruptStops(bool on) { firstStops = on ? 1 : 0; }

bool StopAsked() { return stopAsked != 0; }

void ThrowIfInterrupted() {
  if (pendingSignal != 0) throw Interrupted();
}

std::thread StartShieldedThread(std::function<void()> body) {
  sigset_t block, previous;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &block, &previous);
  std::thread thread(std::move(body));  // inherits the blocked mask
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

bool ReaderHasGone(int fd) {
  pollfd polled{fd, POLLOUT, 0};
  // A pipe without its reader polls as an error, a socket as hung up.
  return ::poll(&polled, 1, 0) == 1 && (polled.revents & (POLLERR | POLLHUP)) != 0;
}

void ExitBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace kelvane::program
