// Where a host looks for the module file: a path its user named, else
// places in order, the first that holds a file winning, else a variable of
// the environment; when none gives one, the one message says every place
// looked and how the host's user can name the file.
#pragma once

#include <string>
#include <vector>

namespace kelvane {

struct ModuleSearch {
  // A path the user named (an option, a property); "" for none. It is taken
  // as it is, before any place, so that loading it says what is wrong.
  std::string given;
  std::vector<std::string> places;  // module files to try, in order
  // A variable of the environment naming the file, tried after the places;
  // "" for none. A file it names is likewise taken as it is.
  std::string variable;
  // How the user names the file, for the message: "give --module PATH".
  std::string hint;
};

// The path given, else the first place holding a file, else the variable's
// value; "" when there is none of them, with *error naming each place
// looked.
std::string FindModule(const ModuleSearch& search, std::string* error);

// The folder of the running program's executable (from /proc/self/exe,
// else from argv0).
std::string ProgramFolder(const char* argv0);

// The folder of the shared object (a plug-in) that holds the code at
// `address`, such as one of its own functions; "" when the system cannot
// tell.
std::string LibraryFolder(const void* address);

// A program's places: beside it, then ../lib/kelvane/ from its folder (as
// installed: bin/ and lib/kelvane/ under one prefix), then KELVANE_MODULE.
ModuleSearch ProgramModuleSearch(const std::string& programFolder, const std::string& hint);

// A plug-in's places: the path given, else beside the plug-in file (as in
// the build tree), else in installedFolder, the installed module folder
// relative to the plug-in's (from lib/<arch>/gstreamer-1.0/ to
// lib/kelvane/, say). An unknown plug-in folder ("") is the current one.
ModuleSearch PluginModuleSearch(const std::string& given, const std::string& pluginFolder,
                                const std::string& installedFolder, const std::string& hint);

}  // namespace kelvane
