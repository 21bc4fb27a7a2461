// An X server of a test's own: Xvfb on a display number it picks itself
// among the free ones, so that tests side by side never share one.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>

#include "support/child_program.h"

namespace kelvane::testing {

class VirtualDisplay {
 public:
  // screen: WIDTHxHEIGHTxDEPTH. name() is "" when Xvfb did not start.
  explicit VirtualDisplay(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Without -noreset the server starts afresh each time its last client
    // leaves, refusing whoever connects meanwhile.
    try {
      server_.emplace(Launch{.program = Tool("Xvfb"),
                             .arguments = {"-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                                           "tcp", "-noreset"}});
    } catch (const std::runtime_error&) {
    }
    close(fds[1]);
    // Xvfb writes the number of its display to the descriptor.
    std::string number;
    for (char c; read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }

  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }

 private:
  std::optional<ChildProgram> server_;
  std::string name_;
};

}  // namespace kelvane::testing
