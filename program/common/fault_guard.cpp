/*
 * Keeps a fixed table of things to undo and one prepared message, and uses both from a signal
 * handler when the process faults. Ordinary code maintains them: FaultCleanup claims and releases
 * slots, DecodingScope moves a counter, SetDecodingInput rewrites the message. OnFault then ends
 * registered children, removes registered paths and, by the counter, either exits with status 1 or
 * dies by the signal. Nothing reads the table until InstallFaultHandlers has run.
 */
#include "common/fault_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <cstring>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "common/escaped.h"

namespace kelvane::program {
namespace {

// Everything the handler touches is set up beforehand in fixed storage: it
// may only make system calls.
constexpr int kSlots = 8;
enum Kind { kFile, kFolder, kChild };
// The state publishes the other fields: Take moves it from 0 to 1 by compare-and-swap, so one
// thread owns the slot, fills it, and only then stores 2. The handler skips slots in any other
// state, so one still being filled is passed over.
struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 armed
  int kind = kFile;
  pid_t child = -1;
  char path[PATH_MAX] = {};
};
Slot slots[kSlots];
std::atomic<int> decoding{0};
std::atomic<bool> handling{false};
int messagesFd = 2;
char decodingLine[PATH_MAX + 64] = "kelvane: the audio is damaged: decoding it failed\n";
std::atomic<std::size_t> decodingLineLength{std::strlen(decodingLine)};

void Say(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(messagesFd, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

// Calls each(fd, entry name, entry type) for the entries of the open folder
// fd but "." and "..".
template <typename Each>
void ForEntries(int fd, Each each) {
  // The layout of the kernel's getdents64 record. The call is made directly because opendir
  // allocates memory, which a signal handler must not do.
  struct Entry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
  };
  // Aligned for the 64-bit fields read from it. The rewind lets RemoveFolder walk one descriptor
  // twice; without it the second walk would find nothing.
  alignas(8) char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const Entry*>(buffer + at);
      at += entry->length;
      if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0)
        each(fd, entry->name, entry->type);
    }
  }
}

// The files directly inside the folder, then the folder; a folder inside it
// (frames set aside, or frames being placed) keeps everything where it is,
// for the next run to put back.
void RemoveFolder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  bool placing = false;
  ForEntries(fd, [&](int, const char*, unsigned char type) {
    // DT_UNKNOWN, which some file systems report, counts as a folder, so in doubt nothing is
    // deleted. The whole listing is checked before the first unlink, as a folder may be listed
    // after files.
    placing = placing || type == DT_DIR || type == DT_UNKNOWN;
  });
  if (!placing) ForEntries(fd, [](int folder, const char* name, unsigned char) { ::unlinkat(folder, name, 0); });
  ::close(fd);
  if (!placing) ::rmdir(path);
}

extern "C" void OnFault(int signal, siginfo_t*, void*) {
  // A second fault, in this thread or another, waits for the first to finish.
  if (handling.exchange(true)) {
    for (;;) pause();
  }
  // Children get a loop of their own because slot order says nothing about dependence: the child
  // in slot 3 may be writing into the folder in slot 0.
  for (Slot& slot : slots) {
    if (slot.state.load() != 2 || slot.kind != kChild) continue;
    ::kill(slot.child, SIGKILL);
    ::waitpid(slot.child, nullptr, 0);
  }
  for (Slot& slot : slots) {
    if (slot.state.load() != 2 || slot.kind == kChild) continue;
    if (slot.kind == kFolder) RemoveFolder(slot.path);
    else ::unlink(slot.path);
  }
  if (decoding.load() > 0) {
    Say(decodingLine, decodingLineLength.load());
    _exit(1);
  }
  static const char kOurs[] = "kelvane: internal fault: ";
  Say(kOurs, sizeof kOurs - 1);
  const char* name = sigabbrev_np(signal);
  Say(name != nullptr ? name : "?", name != nullptr ? std::strlen(name) : 1);
  Say("\n", 1);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so raise alone would leave it pending and _exit
  // would hide the death by signal.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

void InstallFaultHandlers(int messages) {
  messagesFd = messages;
  static std::vector<char> alternate(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
  stack_t stack{};
  stack.ss_sp = alternate.data();
  stack.ss_size = alternate.size();
  sigaltstack(&stack, nullptr);
  struct sigaction action{};
  action.sa_sigaction = OnFault;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
}

void SetDecodingInput(const std::string& path) {
  const std::string line = "kelvane: " + Escaped(path) + " is damaged: decoding it failed\n";
  if (line.size() >= sizeof decodingLine) return;  // keep the general line
  // With length 0, a fault during the copy prints no line instead of a mix of two.
  decodingLineLength.store(0);
  std::memcpy(decodingLine, line.c_str(), line.size() + 1);
  decodingLineLength.store(line.size());
}

DecodingScope::DecodingScope() { decoding.fetch_add(1); }
DecodingScope::~DecodingScope() { decoding.fetch_sub(1); }

FaultCleanup::FaultCleanup(const std::string& path, bool folder) { Take(folder ? kFolder : kFile, path, -1); }

FaultCleanup::FaultCleanup(pid_t child) { Take(kChild, "", child); }

// Gives up silently: a path of PATH_MAX bytes or more, or a ninth registration while eight are
// held, leaves slot_ at -1, and the destructor then has nothing to release.
void FaultCleanup::Take(int kind, const std::string& path, pid_t child) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    slots[i].kind = kind;
    slots[i].child = child;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2);
    slot_ = i;
    return;
  }
}

FaultCleanup::~FaultCleanup() {
  if (slot_ >= 0) slots[slot_].state.store(0);
}

}  // namespace kelvane::program
