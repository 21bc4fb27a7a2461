#include "output/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "common/error.h"

namespace kelvane::program {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& target) {
  const std::string folder = fs::path(target).parent_path().string();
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

}  // namespace

void CheckOutputPath(const std::string& target) {
  if (target.empty()) throw Error("the output path is empty");
  CheckFolder(FolderOf(target), target);
  struct stat status{};
  if (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    throw Error("cannot write " + target + ": it is a folder");
}

OutputFile::OutputFile(const std::string& target) : target_(target) {
  CheckOutputPath(target);
  std::string name = (fs::path(FolderOf(target)) / ".kelvane-XXXXXX.part").string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int fd = mkstemps(buffer.data(), 5);
  if (fd < 0) throw Error("cannot write " + target + ": " + WhyNoNewFile(errno, FolderOf(target)));
  GiveUsualMode(fd);
  ::close(fd);
  temporary_ = buffer.data();
}

OutputFile::~OutputFile() {
  if (!committed_) ::unlink(temporary_.c_str());
}

void OutputFile::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    throw Error("cannot write " + target_ + ": " + std::strerror(errno));
  committed_ = true;
}

OutputFolder::OutputFolder(const std::string& folder, const std::string& shown) {
  CheckFolder(folder, shown);
  std::string name = (fs::path(folder) / ".kelvane-XXXXXX").string();
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
    throw Error("cannot write " + shown + ": " + WhyNoNewFile(errno, folder));
  path_ = buffer.data();
}

OutputFolder::~OutputFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void OutputFolder::Move(const std::string& name, const std::string& target) const {
  const std::string from = (fs::path(path_) / name).string();
  if (std::rename(from.c_str(), target.c_str()) != 0)
    throw Error("cannot write " + target + ": " + std::strerror(errno));
}

}  // namespace kelvane::program
