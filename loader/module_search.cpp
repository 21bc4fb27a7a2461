/*
 * Builds lists of candidate paths for the module file and picks one from them. The two search
 * builders only compose paths from a folder that the caller supplies, usually found through the
 * running executable or a loaded address. The disk is consulted for those candidates when
 * FindModule walks them, and nothing is loaded here.
 */
#include "loader/module_search.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <filesystem>

#include "kelvane/host_interface.h"

namespace kelvane {

namespace fs = std::filesystem;

namespace {

// The file of the shared object holding address, as the system loader
// knows it; "" when it cannot tell.
std::string LibraryFile(const void* address) {
#if defined(_WIN32)
  HMODULE module = nullptr;
  // The flags make the loader read the second argument as an address inside the module, not a
  // name, and take no reference, so there is nothing to free.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return "";
  char name[MAX_PATH];
  const DWORD length = GetModuleFileNameA(module, name, MAX_PATH);
  // A length equal to MAX_PATH means the name was cut short, so it counts as unknown.
  return length == 0 || length == MAX_PATH ? "" : std::string(name, length);
#else
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
#endif
}

}  // namespace

std::string FindModule(const ModuleSearch& search, std::string* error) {
  if (!search.given.empty()) return search.given;
  for (const std::string& place : search.places) {
    std::error_code ignored;
    // The error_code overload does not throw: a place that cannot be examined is passed over like
    // a missing one.
    if (fs::is_regular_file(place, ignored)) return place;
  }
  const char* named = search.variable.empty() ? nullptr : std::getenv(search.variable.c_str());
  if (named != nullptr && *named != '\0') return named;
  std::string looked;
  // Two places read "a nor b", three "a, b nor c".
  for (std::size_t i = 0; i < search.places.size(); ++i)
    looked += (i == 0 ? "" : i + 1 == search.places.size() ? " nor " : ", ") + search.places[i];
  *error = std::string("cannot find the module ") + kModuleFileName + ": it is not " +
           (looked.empty() ? "anywhere looked" : "in " + looked) +
           (search.variable.empty() ? "" : ", and " + search.variable + " is not set") +
           (search.hint.empty() ? "" : "; " + search.hint);
  return "";
}

std::string ProgramFolder(const char* argv0) {
  std::error_code error;
  fs::path self = fs::canonical("/proc/self/exe", error);
  if (error) self = fs::absolute(argv0 != nullptr ? argv0 : "kelvane", error);
  return self.parent_path().string();
}

std::string LibraryFolder(const void* address) {
  const std::string file = LibraryFile(address);
  if (file.empty()) return "";
  std::error_code error;
  const fs::path self = fs::canonical(file, error);
  // Links are resolved first, so a linked plug-in yields its real file's folder.
  return (error ? fs::path(file) : self).parent_path().string();
}

ModuleSearch ProgramModuleSearch(const std::string& programFolder, const std::string& hint) {
  const fs::path folder(programFolder);
  return {"",
          {(folder / kModuleFileName).string(),
           (folder / ".." / "lib" / "kelvane" / kModuleFileName).lexically_normal().string()},
          "KELVANE_MODULE",
          hint};
}

ModuleSearch PluginModuleSearch(const std::string& given, const std::string& pluginFolder,
                                const std::string& installedFolder, const std::string& hint) {
  // An absolute installedFolder would replace folder in the join below.
  const fs::path folder = pluginFolder.empty() ? fs::path(".") : fs::path(pluginFolder);
  return {given,
          {(folder / kModuleFileName).string(),
           (folder / installedFolder / kModuleFileName).lexically_normal().string()},
          "",
          hint};
}

}  // namespace kelvane
