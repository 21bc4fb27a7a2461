// Starting programs from the tests, one way for all: the program by its
// path, its arguments without a shell, this process's environment with
// entries added or replaced, each standard stream from or to a file or a
// descriptor (/dev/null unless given) or all three on a terminal; and its
// end awaited, polled for with a limit, or brought about.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

extern char** environ;

namespace kelvane::testing {

// Where a program the tests run (ffmpeg, Xvfb, pactl, ...) is installed;
// "" where it is not. Found in the system's folders, so that PATH set for a
// test cannot change which one runs.
inline std::string Installed(const std::string& name) {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (std::filesystem::exists(std::string(folder) + name)) return std::string(folder) + name;
  return "";
}

// The path to start a program by: where it is installed, else its name,
// which then fails to start.
inline std::string Tool(const std::string& name) {
  const std::string path = Installed(name);
  return path.empty() ? name : path;
}

// A standard stream of a child: a file's path, read or written afresh, or
// a descriptor of this process.
using Channel = std::variant<std::string, int>;

struct Launch {
  std::string program{};  // a path, as Tool gives
  std::vector<std::string> arguments{};
  std::vector<std::string> environment{};  // NAME=VALUE, added to this process's or replacing its own
  Channel input = std::string("/dev/null"), output = std::string("/dev/null"), errors = std::string("/dev/null");
  int terminal = -1;  // a terminal for all three and as the controlling one: see Terminal
  std::string folder{};  // where it runs; "" for this process's folder
  bool ownGroup = false;  // leads a process group of its own, which kill(-pid) reaches whole
  std::vector<std::pair<int, rlim_t>> limits{};  // setrlimit's resources and values
};

class ChildProgram {
 public:
  // Starts launch; throws std::runtime_error saying why it cannot start.
  explicit ChildProgram(const Launch& launch) {
    // Everything the child needs is made before fork: after it, the child
    // of a process that may have other threads does only what is safe there.
    std::vector<std::string> environment;
    const auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    for (char** e = environ; *e != nullptr; ++e) {
      bool replaced = false;
      for (const std::string& extra : launch.environment) replaced = replaced || name(*e) == name(extra);
      if (!replaced) environment.emplace_back(*e);
    }
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())}, envp;
    for (const std::string& a : launch.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // The child writes here why it could not start; a successful exec closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      Become(launch, argv.data(), envp.data());
      const int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    close(report[1]);
    if (pid_ < 0) {
      close(report[0]);
      throw std::runtime_error("fork failed");
    }
    // Set on both sides, so that it holds whichever runs first.
    ownGroup_ = launch.ownGroup;
    if (ownGroup_) setpgid(pid_, pid_);
    int error = 0;
    ssize_t got = 0;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
      Wait();
      pid_ = -1;
      throw std::runtime_error("cannot start " + launch.program + ": " + std::strerror(error));
    }
  }

  // Whatever its state, the child does not outlive its owner.
  ~ChildProgram() { Stop(); }
  ChildProgram(ChildProgram&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), status_(std::exchange(other.status_, -1)), ownGroup_(other.ownGroup_) {}
  ChildProgram& operator=(ChildProgram&&) = delete;
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }

  // Its exit status, or 128 + the signal that ended it, once it has ended,
  // waiting up to `limit` for that; -1 while it runs.
  int Ended(std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && status_ < 0) {
      int raw = 0;
      const pid_t got = waitpid(pid_, &raw, WNOHANG);
      if (got == pid_)
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      else if ((got < 0 && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp)
        break;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
  }

  // Its status once it has ended, however long that takes.
  int Wait() {
    while (pid_ > 0 && status_ < 0) {
      int raw = 0;
      const pid_t got = waitpid(pid_, &raw, 0);
      if (got == pid_)
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      else if (got < 0 && errno != EINTR)
        break;
    }
    return status_;
  }

  // Ends it, if it has not ended: `signal`, then SIGKILL to it (and to its
  // group, when it leads one) if it is still running ten seconds later.
  // Returns its status.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0 || Ended() >= 0) return status_;
    kill(pid_, signal);
    if (Ended(std::chrono::seconds(10)) < 0) {
      kill(ownGroup_ ? -pid_ : pid_, SIGKILL);
      Wait();
    }
    return status_;
  }

 private:
  // In the child: its streams, group, limits and folder, then the program.
  // Returns only when one of them failed, with errno saying why.
  static void Become(const Launch& launch, char** argv, char** envp) {
    if (launch.ownGroup && setpgid(0, 0) != 0) return;
    if (launch.terminal >= 0) {
      if (setsid() < 0 || ioctl(launch.terminal, TIOCSCTTY, 0) != 0) return;
      for (int stream : {0, 1, 2})
        if (dup2(launch.terminal, stream) < 0) return;
    } else {
      const Channel* channels[] = {&launch.input, &launch.output, &launch.errors};
      for (int stream : {0, 1, 2}) {
        const auto* path = std::get_if<std::string>(channels[stream]);
        const int fd = path == nullptr ? std::get<int>(*channels[stream])
                       : stream == 0   ? open(path->c_str(), O_RDONLY)
                                       : open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, stream) < 0) return;
        if (path != nullptr && fd != stream) close(fd);
      }
    }
    for (const auto& [resource, value] : launch.limits) {
      const rlimit limit{value, value};
      if (setrlimit(resource, &limit) != 0) return;
    }
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) return;
    execve(argv[0], argv, envp);
  }

  pid_t pid_ = -1;
  int status_ = -1;
  bool ownGroup_ = false;
};

// A pseudo-terminal for a child to run on, as a user's command does: what
// the child writes there is read back here.
class Terminal {
 public:
  Terminal() {
    if (openpty(&ours_, &theirs_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    fcntl(ours_, F_SETFD, FD_CLOEXEC);
  }
  ~Terminal() {
    for (int fd : {ours_, theirs_})
      if (fd >= 0) close(fd);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts launch on the terminal. The terminal's far end is closed here
  // once the child holds it, so that reading ends when the child does.
  ChildProgram Start(Launch launch) {
    launch.terminal = theirs_;
    ChildProgram child(launch);
    close(theirs_);
    theirs_ = -1;
    return child;
  }

  // What the child wrote, up to when it and whatever it started let go of
  // the terminal.
  std::string ReadToEnd() {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(ours_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  int ours_ = -1, theirs_ = -1;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal; -1 when it could not start
  std::string out, err;
};

// Runs program with arguments to its end; extraEnvironment entries are
// NAME=VALUE, added to (or replacing in) this process's environment; its
// standard input is read from `input`, and what it writes is returned.
inline RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                     const std::vector<std::string>& extraEnvironment = {},
                     const std::string& input = "/dev/null") {
  char outName[] = "/tmp/kelvane-out-XXXXXX", errName[] = "/tmp/kelvane-err-XXXXXX";
  const int out = mkstemp(outName), err = mkstemp(errName);
  RunResult result;
  std::string failure;
  try {
    ChildProgram child(Launch{.program = program,
                              .arguments = arguments,
                              .environment = extraEnvironment,
                              .input = input,
                              .output = out,
                              .errors = err});
    result.status = child.Wait();
  } catch (const std::runtime_error& error) {
    failure = error.what();
  }
  close(out);
  close(err);
  const auto contents = [](const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  };
  result.out = contents(outName);
  result.err = contents(errName) + failure;
  unlink(outName);
  unlink(errName);
  return result;
}

}  // namespace kelvane::testing
