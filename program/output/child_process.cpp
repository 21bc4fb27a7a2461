#include "output/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "common/error.h"
#include "common/fault_guard.h"
#include "common/interrupt.h"

extern char** environ;

namespace kelvane::program {

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;  // the current folder is never searched
    const std::string candidate = folder + "/" + name;
    struct stat status{};
    if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<int, int>>& descriptors) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // Each parent descriptor is first copied above every number in play, then
  // into place: copying straight into place could overwrite a parent
  // descriptor that a later pair still has to copy.
  int above = 2;
  for (const auto& [child, parent] : descriptors) above = std::max({above, child, parent});
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  bool given[3] = {false, false, false};
  for (std::size_t i = 0; i < descriptors.size(); ++i)
    posix_spawn_file_actions_adddup2(&actions, descriptors[i].second, above + 1 + static_cast<int>(i));
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const int child = descriptors[i].first, staged = above + 1 + static_cast<int>(i);
    posix_spawn_file_actions_adddup2(&actions, staged, child);
    posix_spawn_file_actions_addclose(&actions, staged);
    if (child < 3) given[child] = true;
  }
  for (int fd = 0; fd < 2; ++fd)
    if (!given[fd]) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Nothing else of ours reaches the child, whatever a library opened
  // without close-on-exec: an inherited pipe end would keep a reader waiting.
  int last = 2;
  for (const auto& [child, parent] : descriptors) last = std::max(last, child);
  for (int fd = 3; fd < last; ++fd)
    if (std::none_of(descriptors.begin(), descriptors.end(), [fd](const auto& pair) { return pair.first == fd; }))
      posix_spawn_file_actions_addclose(&actions, fd);
  posix_spawn_file_actions_addclosefrom_np(&actions, last + 1);

  // The child starts with default signal handling: this program ignores
  // SIGPIPE and blocks signals in some threads, and both would be inherited.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const int error = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    pid_ = -1;
    throw Error("cannot start " + program + ": " + std::strerror(error));
  }
  cleanup_ = std::make_unique<FaultCleanup>(pid_);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && status_ < 0) {
    Terminate();
    Wait();
  }
}

void ChildProcess::Terminate() {
  if (pid_ > 0 && status_ < 0) kill(pid_, SIGTERM);
}

int ChildProcess::Wait() {
  if (status_ >= 0 || pid_ <= 0) return status_;
  int raw = 0;
  bool terminated = false;
  while (waitpid(pid_, &raw, 0) < 0) {
    if (errno != EINTR) return status_ = 127;
    if (PendingInterrupt() != 0 && !terminated) {
      Terminate();
      terminated = true;
    }
  }
  cleanup_.reset();  // reaped: its pid may soon be another's
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return status_;
}

}  // namespace kelvane::program
