// The module, loaded once for a command.
#pragma once

#include <memory>
#include <string>

#include "loader/module_library.h"

namespace kelvane::program {

// The module of this program when --module is not given: beside it, in
// ../lib/kelvane/, or the file KELVANE_MODULE names. Throws Error saying
// where it looked and how to name one.
std::string FindProgramModule();

// Loads the module at path ("" for FindProgramModule's) and runs its init;
// throws Error saying why it cannot be loaded.
std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path);

}  // namespace kelvane::program
