// The words of a command line after its command, split by the table of
// options into the options given and the operands.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "cli/option_table.h"

namespace kelvane::program {

struct GivenOptions {
  std::map<std::string, std::string> values;  // by long name; the last given wins; "" for a switch
  std::vector<std::string> operands;

  bool has(const std::string& name) const { return values.count(name) != 0; }
  const std::string& value(const std::string& name) const { return values.at(name); }
};

// args from `from` on, as command takes them: long options with their value
// after '=' or in the next word, short ones bundled as GNU's are, and "--"
// ending the options. Throws UsageError for an option command does not take,
// or one without its value or with a value it does not take.
GivenOptions SplitOptions(const CommandEntry& command, const std::vector<std::string>& args, std::size_t from);

}  // namespace kelvane::program
