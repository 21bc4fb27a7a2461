/*
 * Finds the module when no path is given, loads it and runs its init, turning a failed search or
 * load into an Error.
 */
#include "load_module.h"

#include "common/error.h"
#include "loader/module_search.h"

namespace kelvane::program {

std::string FindProgramModule() {
  std::string error;
  const std::string found = FindModule(
      ProgramModuleSearch(ProgramFolder(nullptr), "give --module PATH, or set KELVANE_MODULE to the module's file"),
      &error);
  if (found.empty()) throw Error(error);
  return found;
}

std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path) {
  auto library = std::make_unique<ModuleLibrary>(path.empty() ? FindProgramModule() : path);
  // Checked before info() is touched, so init runs only on a library that loaded.
  if (!library->ok()) throw Error(library->error());
  library->info().init();
  return library;
}

}  // namespace kelvane::program
