#include "output/temporary_name.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "common/counted.h"
#include "common/diagnostics.h"
#include "common/escaped.h"
#include "file_moves.h"

namespace kelvane::program {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStem = ".kelvane-";
constexpr std::size_t kRandomLength = 6;  // what mkstemps and mkdtemp fill in

// Where locks cannot be had, a pid is alive while signal 0 reaches it or it
// belongs to someone else: right on one machine, in one PID namespace.
bool RunIsAlive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

// Whether the run that made a temporary has gone, told by its lock, which is
// taken here for as long as fd stays open.
bool RunHasGone(int fd, long pid) {
  switch (LockTemporary(fd)) {
    case Lock::kTaken: return true;
    case Lock::kHeldElsewhere: return false;
    case Lock::kUnsupported: break;
  }
  return !RunIsAlive(pid);
}

void RemoveAll(const fs::path& path) {
  // Cleaning up is a courtesy: what cannot be removed stays.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

bool Exists(const fs::path& path) {
  struct stat status{};
  return lstat(path.c_str(), &status) == 0;
}

// A temporary folder whose run has gone, its lock held here. Frames it had
// placed are its own files linked under their new names; they go, and the
// frames it had set aside come back, unless it had placed every frame
// (replaced/), when what it set aside is meant to go.
void RecoverFolder(const fs::path& temporary, const std::string& folder) {
  if (Exists(temporary / kSetAsideName) && !Exists(temporary / kReplacedName)) {
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end; entry.increment(error)) {
      const std::string name = entry->path().filename().string();
      const std::string placed = (fs::path(folder) / name).string();
      if (name != kFolderLockName && name != kSetAsideName && SameFile(entry->path().string(), placed))
        ::unlink(placed.c_str());
    }
    PutBackSetAside((temporary / kSetAsideName).string(), folder);
    // Frames that could go nowhere stay where they are, for the next run.
    if (Exists(temporary / kSetAsideName)) return;
  }
  RemoveAll(temporary);
}

}  // namespace

std::string TemporaryPrefix() { return kStem + std::to_string(getpid()) + "-"; }

bool IsTemporaryName(const std::string& name, long* pid) {
  const std::string stem = kStem;
  if (name.compare(0, stem.size(), stem) != 0) return false;
  std::size_t at = stem.size();
  long value = 0;
  const std::size_t digitsStart = at;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) && at - digitsStart < 10)
    value = value * 10 + (name[at++] - '0');
  // pid 0 and negative pids would name process groups to kill().
  if (at == digitsStart || value <= 0 || value > 0x7fffffff || at >= name.size() || name[at] != '-') return false;
  ++at;
  for (std::size_t i = 0; i < kRandomLength; ++i, ++at)
    if (at >= name.size() || !std::isalnum(static_cast<unsigned char>(name[at]))) return false;
  const std::string rest = name.substr(at);
  if (!rest.empty() && rest != ".part") return false;
  *pid = value;
  return true;
}

Lock LockTemporary(int fd) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // the whole file
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return Lock::kTaken;
  return errno == EAGAIN || errno == EACCES ? Lock::kHeldElsewhere : Lock::kUnsupported;
}

void RemoveStaleTemporaries(const std::string& folder) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    long pid = 0;
    const std::string name = entry->path().filename().string();
    if (!IsTemporaryName(name, &pid)) continue;
    struct stat status{};
    if (lstat(entry->path().c_str(), &status) != 0 || status.st_uid != geteuid()) continue;
    const bool file = name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
    if (file && S_ISREG(status.st_mode)) {
      const int fd = ::open(entry->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened{};
      if (fstat(fd, &opened) == 0 && opened.st_ino == status.st_ino && RunHasGone(fd, pid))
        ::unlink(entry->path().c_str());
      ::close(fd);
    } else if (!file && S_ISDIR(status.st_mode)) {
      // A folder killed before its lock file was made gets one here, so
      // that its maker, if still making it, sees it taken and starts again.
      const int fd = ::open((entry->path() / kFolderLockName).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      if (RunHasGone(fd, pid)) RecoverFolder(entry->path(), folder);
      ::close(fd);
    }
  }
}

std::size_t PutBackSetAside(const std::string& aside, const std::string& folder) {
  std::size_t kept = 0;
  std::error_code error;
  for (fs::directory_iterator entry(aside, error), end; !error && entry != end; entry.increment(error))
    if (!MoveWithoutReplacing(entry->path().string(), (fs::path(folder) / entry->path().filename()).string()))
      ++kept;
  if (kept == 0) {
    ::rmdir(aside.c_str());
    return 0;
  }
  // Never hidden, and never over anything.
  for (int n = 1; n < 1000; ++n) {
    const std::string visible = (fs::path(folder) / ("kelvane-earlier-" + std::to_string(n))).string();
    if (!MoveWithoutReplacing(aside, visible)) {
      if (errno == EEXIST || errno == ENOTEMPTY) continue;
      break;
    }
    std::fprintf(UserMessages(), "kelvane: %s that a stopped run had set aside could not go back, as %s taken again: "
                                 "%s in %s\n",
                 Counted(static_cast<std::int64_t>(kept), "frame").c_str(),
                 kept == 1 ? "its name is" : "their names are", kept == 1 ? "it is" : "they are",
                 Escaped(visible).c_str());
    return kept;
  }
  std::fprintf(UserMessages(), "kelvane: %s that a stopped run had set aside could not go back: %s in %s\n",
               Counted(static_cast<std::int64_t>(kept), "frame").c_str(), kept == 1 ? "it is" : "they are",
               Escaped(aside).c_str());
  return kept;
}

}  // namespace kelvane::program
