// Starts another program from its path and an argument list, never through
// a shell, so no argument can change what runs.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::program {

class FaultCleanup;

// The executable called `name` in a folder of PATH, or "" if there is none.
std::string FindOnPath(const std::string& name);

class ChildProcess {
 public:
  // Runs program with arguments (argv[1] on). Each pair (child, parent)
  // gives the child's descriptor `child` a copy of the parent's `parent`;
  // standard input and output the child does not get read /dev/null.
  // Throws Error when the program cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::pair<int, int>>& descriptors);
  ~ChildProcess();  // ends and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the child to end: its exit status, or 128 + the signal that
  // ended it. Ctrl-C while waiting ends the child too.
  int Wait();
  void Terminate();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::unique_ptr<FaultCleanup> cleanup_;  // a fault of ours ends the child too
};

}  // namespace kelvane::program
