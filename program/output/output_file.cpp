/*
 * Builds outputs under temporary names and renames them into place once they are complete.
 * OutputFile does this for one file, through Commit; OutputFolder collects many and PlaceAll moves
 * them together, undoing its moves if one fails. Both constructors check the folder, clear stale
 * leftovers, create the temporary and then register a FaultCleanup for it. The destructors remove
 * what was never moved.
 */
#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/error.h"
#include "common/fault_guard.h"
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

// Moves from onto to unless to already names something; errno on failure.
bool MoveWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any other error, such as EEXIST for a taken name, is final, and errno stays set for the caller
  // to report.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: a hard link refuses a taken name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

std::string WhyNotPlaced(int error, const std::string& target) {
  struct stat status{};
  if (error == EEXIST && stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return "it is a folder";
  if (error == EEXIST) return "a file of that name appeared while rendering";
  return std::strerror(error);
}

}  // namespace

void CheckOutputPath(const std::string& target) {
  if (target.empty()) throw Error("the output path is empty");
  CheckFolder(FolderOf(target), target);
  struct stat status{};
  // A target that does not exist passes, and so does an existing file, which Commit replaces.
  if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    throw Error("cannot write " + target + ": it is a folder");
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  CheckOutputPath(target);
  RemoveStaleTemporaries(FolderOf(target));
  std::string name = (fs::path(FolderOf(target)) / (TemporaryPrefix() + "XXXXXX.part")).string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // The 5 is the length of ".part", which mkstemps keeps while it fills in the X's before it. It
  // writes the name into the buffer, hence the modifiable copy.
  const int fd = mkstemps(buffer.data(), 5);
  if (fd < 0) throw Error("cannot write " + target + ": " + WhyNoNewFile(errno, FolderOf(target)));
  GiveUsualMode(fd);
  ::close(fd);
  temporary_ = buffer.data();
  cleanup_ = std::make_unique<FaultCleanup>(temporary_, false);
}

OutputFile::~OutputFile() {
  if (!committed_) ::unlink(temporary_.c_str());
}

void OutputFile::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw Error("cannot write " + target_ + ": " + std::strerror(errno));
  // Set only after the rename succeeded, so after a failed one the destructor still removes the
  // temporary file.
  committed_ = true;
}

OutputFolder::OutputFolder(const std::string& folder, const std::string& shown) {
  CheckFolder(folder, shown);
  RemoveStaleTemporaries(folder);
  std::string name = (fs::path(folder) / (TemporaryPrefix() + "XXXXXX")).string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw Error("cannot write " + shown + ": " + WhyNoNewFile(errno, folder));
  path_ = buffer.data();
  cleanup_ = std::make_unique<FaultCleanup>(path_, true);
}

OutputFolder::~OutputFolder() {
  std::error_code ignored;
  // The error code overload keeps the destructor from throwing. After a successful PlaceAll, this
  // is also what deletes the earlier files set aside.
  fs::remove_all(path_, ignored);
}

void OutputFolder::PlaceAll(const std::vector<Placing>& placings, const std::vector<std::string>& earlier) const {
  const fs::path aside = fs::path(path_) / "earlier";
  // Both count finished moves only, so an undo touches just what was really moved. The lambda sees
  // the current setAside because it captures by reference.
  std::size_t setAside = 0, placed = 0;
  const auto restoreEarlier = [&] {
    for (std::size_t i = 0; i < setAside; ++i)
      std::rename((aside / std::to_string(i)).c_str(), earlier[i].c_str());
  };
  if (!earlier.empty() && ::mkdir(aside.c_str(), 0700) != 0)
    throw Error("cannot set the earlier frames aside in " + path_ + ": " + std::strerror(errno));
  for (; setAside < earlier.size(); ++setAside) {
    // The index serves as the name in the aside folder, which leads each file back to its own path
    // in earlier.
    if (std::rename(earlier[setAside].c_str(), (aside / std::to_string(setAside)).c_str()) != 0) {
      // Saved first, since the renames of the restore may change errno.
      const int error = errno;
      restoreEarlier();
      throw Error("cannot replace the earlier frame " + earlier[setAside] + ": " + std::strerror(error));
    }
  }
  // Starts only when all earlier files are out of the way, because MoveWithoutReplacing refuses a
  // name still taken.
  for (; placed < placings.size(); ++placed) {
    const Placing& placing = placings[placed];
    if (MoveWithoutReplacing((fs::path(path_) / placing.name).string(), placing.target)) continue;
    // If the third move fails, placed is 2: the first two files leave their targets, and only then
    // do the earlier ones return, as they may need those same names.
    const int error = errno;
    // Undone in full: a frame that cannot come back here is removed.
    for (std::size_t i = 0; i < placed; ++i)
      if (!MoveWithoutReplacing(placings[i].target, (fs::path(path_) / placings[i].name).string()))
        ::unlink(placings[i].target.c_str());
    restoreEarlier();
    throw Error("cannot write " + placing.target + ": " + WhyNotPlaced(error, placing.target) +
                (earlier.empty() ? "; no frame was kept" : "; the earlier frames are kept"));
  }
}

}  // namespace kelvane::program
