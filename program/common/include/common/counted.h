// A count with its noun for messages: "1 frame", "2 frames".
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::program {

inline std::string Counted(std::int64_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace kelvane::program
