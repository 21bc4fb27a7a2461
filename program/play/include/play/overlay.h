// What the program lays over the module's picture in the window, never
// into it: each a panel of lines, none when empty.
#pragma once

#include <string>
#include <vector>

namespace kelvane::program {

struct Overlay {
  std::vector<std::string> info;  // top left: what is shown, where, how long
  std::vector<std::string> help;  // the middle: the keys
  std::string status;             // bottom left: what just changed

  bool empty() const { return info.empty() && help.empty() && status.empty(); }
};

}  // namespace kelvane::program
