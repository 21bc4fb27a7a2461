// The module, loaded once for a command.
#pragma once

#include <memory>
#include <string>

#include "loader/module_library.h"

namespace kelvane::program {

// Loads the module at path and runs its init; throws Error saying why it
// cannot be loaded.
std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path);

}  // namespace kelvane::program
