#include "output/temporary_name.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

namespace kelvane::program {
namespace {

constexpr const char* kStem = ".kelvane-";
constexpr std::size_t kRandomLength = 6;  // what mkstemps and mkdtemp fill in

// A pid is alive while signal 0 reaches it or it belongs to someone else.
bool RunIsAlive(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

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

void RemoveStaleTemporaries(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    long pid = 0;
    if (!IsTemporaryName(entry->path().filename().string(), &pid) || pid == getpid() || RunIsAlive(pid)) continue;
    struct stat status{};
    if (lstat(entry->path().c_str(), &status) != 0 || status.st_uid != geteuid()) continue;
    // A run that died while replacing earlier frames left them set aside
    // inside: they are the user's, not ours to remove.
    std::error_code missing;
    if (S_ISDIR(status.st_mode) && fs::exists(entry->path() / "earlier", missing)) continue;
    // Cleaning up is a courtesy: what cannot be removed stays.
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
}

}  // namespace kelvane::program
