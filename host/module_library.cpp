/*
 * Loads a module from a shared library and fetches its descriptor, with one implementation for
 * Windows and one for systems with dlopen. The constructor loads the library, looks up the query
 * function and calls it; a failing step leaves its reason in error_ instead of throwing. The
 * library stays loaded as long as the object lives, so the descriptor must not be used after it.
 */
#include "host/module_library.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelvane::host {

#if defined(_WIN32)

ModuleLibrary::ModuleLibrary(const std::string& path) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error_ = "cannot load module " + path + " (error " + std::to_string(GetLastError()) + ")";
    return;
  }
  handle_ = module;
  // handle_ is already set, so a library that turns out not to be a module is still released by
  // the destructor.
  const auto query = reinterpret_cast<QueryModuleFn>(
      reinterpret_cast<void*>(GetProcAddress(module, kQueryModuleSymbol)));
  if (query == nullptr) {
    error_ = path + " is not a Kelvane module: it has no " + kQueryModuleSymbol;
    return;
  }
  info_ = query();
  if (info_ == nullptr) error_ = path + ": " + kQueryModuleSymbol + " returned no descriptor";
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

#else

ModuleLibrary::ModuleLibrary(const std::string& path) {
  // A name without a slash would be searched for on the library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes unresolved symbols fail here, with a message, rather than in the middle of
  // drawing.
  handle_ = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = "cannot load module " + path + ": " + (why != nullptr ? why : "unknown error");
    return;
  }
  const auto query = reinterpret_cast<QueryModuleFn>(dlsym(handle_, kQueryModuleSymbol));
  if (query == nullptr) {
    error_ = path + " is not a Kelvane module: it has no " + kQueryModuleSymbol;
    return;
  }
  info_ = query();
  if (info_ == nullptr) error_ = path + ": " + kQueryModuleSymbol + " returned no descriptor";
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

#endif

std::string DefaultModulePath(const char* argv0) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  // Where there is no /proc, the path is worked out from argv0 and the current directory.
  if (error) self = fs::absolute(argv0 != nullptr ? argv0 : "kelvane", error);
  return (self.parent_path() / kModuleFileName).string();
}

}  // namespace kelvane::host
