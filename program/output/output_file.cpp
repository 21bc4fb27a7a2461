#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "common/fault_guard.h"
#include "file_moves.h"
#include "output/temporary_name.h"

namespace kelvane::program {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& target) {
  const std::string folder = fs::path(target).parent_path().string();
  // A bare name such as out.mp4 has an empty parent path, which stat would not find.
  return folder.empty() ? "." : folder;
}

void CheckFolder(const std::string& folder, const std::string& target) {
  struct stat status{};
  if (stat(folder.c_str(), &status) != 0) {
    if (errno == ENOENT) throw Error("cannot write " + target + ": the folder " + folder + " does not exist");
    throw Error("cannot write " + target + ": " + std::strerror(errno));
  }
  if (!S_ISDIR(status.st_mode)) throw Error("cannot write " + target + ": " + folder + " is not a folder");
  // As this process may, by its effective ids: a read-only mount says so too.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    throw Error("cannot write " + target + ": " + std::strerror(errno));
}

// Files made by mkstemp are private to their owner; a finished output gets
// the mode any new file of this user gets.
void GiveUsualMode(int fd) {
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives mode
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// Why a new file cannot be made in folder, from the errno of the attempt. A
// folder that exists yet answers "No such file" takes no new files (/proc).
std::string WhyNoNewFile(int error, const std::string& folder) {
  if (error == ENOENT) return folder + " takes no new files (" + std::strerror(error) + ")";
  return std::strerror(error);
}

// Whether the file open at fd is still the one named path: a run cleaning
// up may have taken it for stale in the instant between making and locking.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened{}, named{};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// Whether a new temporary's lock is ours; false where it was taken away.
bool Owned(int fd, const std::string& path) {
  const Lock lock = LockTemporary(fd);
  // Where locks cannot be had, the pid in the name is what other runs go by.
  return lock == Lock::kUnsupported || (lock == Lock::kTaken && StillNamed(fd, path));
}

constexpr int kAttempts = 16;

// The steps of placing frames: each move or link, the commit and each
// removal after it. KELVANE_TEST_KILL_AT_STEP=N makes the process kill
// itself once N are done, so that a test can stop it at any one of them.
class PlacingSteps {
 public:
  PlacingSteps() {
    const char* hook = std::getenv("KELVANE_TEST_KILL_AT_STEP");
    if (hook != nullptr && *hook != '\0') killAt_ = std::strtol(hook, nullptr, 10);
    Check();
  }
  void Done() {
    ++done_;
    Check();
  }

 private:
  void Check() const {
    if (done_ == killAt_) raise(SIGKILL);
  }
  long killAt_ = -1, done_ = 0;
};

std::string WhyNotPlaced(int error, const std::string& target) {
  struct stat status{};
  if (error == EEXIST && stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "it is a folder";
  if (error == EEXIST) return "a file of that name appeared while rendering";
  return std::strerror(error);
}

void RemoveAll(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

bool Exists(const fs::path& path) {
  struct stat status{};
  return lstat(path.c_str(), &status) == 0;
}

}  // namespace

void CheckOutputPath(const std::string& target) {
  if (target.empty()) throw Error("the output path is empty");
  CheckFolder(FolderOf(target), target);
  struct stat status{};
  if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    throw Error("cannot write " + target + ": it is a folder");
  CheckReplaceable(target);
}

void CheckReplaceable(const std::string& path) {
  // In a sticky folder (/tmp) only the owner of a name, or of the folder,
  // may replace it: a rename onto another user's file or link fails there,
  // and would fail only once the work is done.
  struct stat entry{}, folder{};
  if (lstat(path.c_str(), &entry) != 0 || stat(FolderOf(path).c_str(), &folder) != 0) return;
  const uid_t us = geteuid();
  if ((folder.st_mode & S_ISVTX) == 0 || us == 0 || us == entry.st_uid || us == folder.st_uid) return;
  throw Error("cannot write " + path + ": it is another user's " +
              (S_ISLNK(entry.st_mode) ? "symbolic link" : "file") +
              " in a folder where only its owner may replace it");
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  CheckOutputPath(target);
  RemoveStaleTemporaries(FolderOf(target));
  const std::string name = (fs::path(FolderOf(target)) / (TemporaryPrefix() + "XXXXXX.part")).string();
  for (int attempt = 0; lock_ < 0; ++attempt) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkostemps(buffer.data(), 5, O_CLOEXEC);
    if (fd < 0) throw Error("cannot write " + target + ": " + WhyNoNewFile(errno, FolderOf(target)));
    if (!Owned(fd, buffer.data())) {
      ::close(fd);
      if (attempt == kAttempts) throw Error("cannot write " + target + ": its temporary file keeps being taken away");
      continue;
    }
    GiveUsualMode(fd);
    lock_ = fd;
    temporary_ = buffer.data();
  }
  cleanup_ = std::make_unique<FaultCleanup>(temporary_, false);
}

OutputFile::~OutputFile() {
  if (!committed_) ::unlink(temporary_.c_str());
  ::close(lock_);
}

void OutputFile::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw Error("cannot write " + target_ + ": " + std::strerror(errno));
  // Set only after the rename succeeded, so after a failed one the destructor still removes the
  // temporary file.
  committed_ = true;
}

OutputFolder::OutputFolder(const std::string& folder, const std::string& shown) : folder_(folder) {
  CheckFolder(folder, shown);
  RemoveStaleTemporaries(folder);
  const std::string name = (fs::path(folder) / (TemporaryPrefix() + "XXXXXX")).string();
  for (int attempt = 0; lock_ < 0; ++attempt) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw Error("cannot write " + shown + ": " + WhyNoNewFile(errno, folder));
    // Its lock is held on a file inside it; made here, or else the folder
    // was taken for stale in the instant after it was made.
    const std::string lockPath = (fs::path(buffer.data()) / kFolderLockName).string();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && Owned(fd, lockPath)) {
      lock_ = fd;
      path_ = buffer.data();
      break;
    }
    if (fd >= 0) {
      ::close(fd);
    } else if (errno != EEXIST && errno != ENOENT) {
      const int error = errno;
      ::rmdir(buffer.data());
      throw Error("cannot write " + shown + ": " + std::strerror(error));
    }
    if (attempt == kAttempts) throw Error("cannot write " + shown + ": its temporary folder keeps being taken away");
  }
  cleanup_ = std::make_unique<FaultCleanup>(path_, true);
}

OutputFolder::~OutputFolder() {
  // Frames set aside and never put back are the user's: they stay for the
  // next run to return.
  if (!Exists(fs::path(path_) / kSetAsideName)) RemoveAll(path_);
  ::close(lock_);
}

void OutputFolder::PlaceAll(const std::vector<Placing>& placings, const std::vector<std::string>& earlier) const {
  PlacingSteps steps;
  const fs::path folder(path_), aside = folder / kSetAsideName;
  // Made first even with nothing to set aside: while it is there, frames
  // placed are this run's to take back should it be stopped.
  if (::mkdir(aside.c_str(), 0700) != 0)
    throw Error("cannot set the earlier frames aside in " + path_ + ": " + std::strerror(errno));
  steps.Done();
  std::size_t setAside = 0, placed = 0;
  std::vector<bool> linked(placings.size(), false);
  // Undone in full: each frame placed is taken back (a link of ours goes,
  // a frame moved comes back here or goes), and the earlier frames return.
  const auto undo = [&] {
    for (std::size_t i = 0; i < placed; ++i) {
      const std::string source = (folder / placings[i].name).string();
      if (linked[i] ? SameFile(source, placings[i].target) : !MoveWithoutReplacing(placings[i].target, source))
        ::unlink(placings[i].target.c_str());
    }
    PutBackSetAside(aside.string(), folder_);
  };
  for (; setAside < earlier.size(); ++setAside) {
    const fs::path name = fs::path(earlier[setAside]).filename();
    if (!MoveWithoutReplacing(earlier[setAside], (aside / name).string())) {
      const int error = errno;
      undo();
      throw Error("cannot replace the earlier frame " + earlier[setAside] + ": " + std::strerror(error));
    }
    steps.Done();
  }
  for (; placed < placings.size(); ++placed) {
    const Placing& placing = placings[placed];
    const std::string source = (folder / placing.name).string();
    // A link keeps the frame here too, by which a later run knows it for
    // this run's own; a file system without links takes a move.
    bool done = ::link(source.c_str(), placing.target.c_str()) == 0;
    linked[placed] = done;
    if (!done && errno != EEXIST) done = MoveWithoutReplacing(source, placing.target);
    if (!done) {
      const int error = errno;
      undo();
      throw Error("cannot write " + placing.target + ": " + WhyNotPlaced(error, placing.target) +
                  (earlier.empty() ? "; no frame was kept" : "; the earlier frames are kept"));
    }
    steps.Done();
  }
  // Every frame is in place: what was set aside is now what -y replaced.
  if (std::rename(aside.c_str(), (folder / kReplacedName).c_str()) != 0) {
    const int error = errno;
    undo();
    throw Error("cannot replace the earlier frames in " + folder_ + ": " + std::strerror(error));
  }
  steps.Done();
  std::error_code ignored;
  for (fs::directory_iterator entry(folder / kReplacedName, ignored), end; !ignored && entry != end;
       entry.increment(ignored)) {
    ::unlink(entry->path().c_str());
    steps.Done();
  }
  for (const Placing& placing : placings) {
    ::unlink((folder / placing.name).c_str());
    steps.Done();
  }
}

}  // namespace kelvane::program
