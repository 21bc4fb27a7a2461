#include "loader/module_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kelvane {

namespace {

// The system's loader, the one part that differs between platforms. Open
// returns null and sets *error when the file cannot be loaded.
#if defined(_WIN32)

void* OpenLibrary(const std::string& path, std::string* error) {
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr)
    *error = "cannot load module " + path + " (error " + std::to_string(GetLastError()) + ")";
  return module;
}

void* FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }

#else

void* OpenLibrary(const std::string& path, std::string* error) {
  // A name without a slash would be searched for on the library path.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  void* handle = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    *error = "cannot load module " + path + ": " + (why != nullptr ? why : "unknown error");
  }
  return handle;
}

void* FindSymbol(void* handle, const char* name) { return dlsym(handle, name); }

void CloseLibrary(void* handle) { dlclose(handle); }

#endif

}  // namespace

ModuleLibrary::ModuleLibrary(const std::string& path) {
  handle_ = OpenLibrary(path, &error_);
  if (handle_ == nullptr) return;
  const auto query = reinterpret_cast<QueryModuleFn>(FindSymbol(handle_, kQueryModuleSymbol));
  if (query == nullptr) {
    error_ = path + " is not a Kelvane module: it has no " + kQueryModuleSymbol;
    return;
  }
  const ModuleInfo* info = query();
  if (info == nullptr) {
    error_ = path + ": " + kQueryModuleSymbol + " returned no descriptor";
  } else if (info->init == nullptr || info->render == nullptr) {
    // Every host calls both; a descriptor without them would be called through null.
    error_ = path + ": its descriptor names no init or render entry point";
  } else {
    info_ = info;
  }
}

ModuleLibrary::~ModuleLibrary() {
  if (handle_ != nullptr) CloseLibrary(handle_);
}

}  // namespace kelvane
