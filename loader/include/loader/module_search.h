// Where a player looks for the module file when it is not told: places in
// order, the first that holds a file wins; when none does, the message says
// every place looked and how the player's user can name the file.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

struct ModuleSearch {
  std::vector<std::string> places;  // module files to try, in order
  // A variable of the environment naming the file, tried after the places;
  // "" for none. A file it names is taken as it is, so that loading it says
  // what is wrong with it.
  std::string variable;
  // How the user names the file, for the message: "give --module PATH".
  std::string hint;
};

// The first place holding a file, else the variable's value; "" when there is
// neither, with *error naming each place looked.
std::string FindModule(const ModuleSearch& search, std::string* error);

// The folder of the running program's executable (from /proc/self/exe,
// else from argv0).
std::string ProgramFolder(const char* argv0);

// A program's places: beside it, then ../lib/kelvane/ from its folder (as
// installed: bin/ and lib/kelvane/ under one prefix), then KELVANE_MODULE.
ModuleSearch ProgramModuleSearch(const std::string& programFolder, const std::string& hint);

}  // namespace kelvane
