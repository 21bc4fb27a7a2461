// A failure the program reports to its user as one line on standard error.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvane::program {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kelvane::program
