// A mistake on the command line: one line saying what is wrong, and the
// command whose help tells how it is done ("" for the program's).
#pragma once

#include <string>

#include "common/error.h"

namespace kelvane::program {

class UsageError : public Error {
 public:
  UsageError(const std::string& command, const std::string& message) : Error(message), command_(command) {}
  const std::string& command() const { return command_; }

 private:
  std::string command_;
};

}  // namespace kelvane::program
