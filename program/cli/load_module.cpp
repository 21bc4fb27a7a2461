#include "load_module.h"

#include "common/error.h"

namespace kelvane::program {

std::unique_ptr<ModuleLibrary> LoadModule(const std::string& path) {
  auto library = std::make_unique<ModuleLibrary>(path);
  if (!library->ok()) throw Error(library->error());
  library->info().init();
  return library;
}

}  // namespace kelvane::program
