/*
 * Finds the module file by testing fixed places first and an environment variable last, and builds
 * the default places from the executable's folder.
 */
#include "loader/module_search.h"

#include <cstdlib>
#include <filesystem>

#include "kelvane/host_interface.h"

namespace kelvane {

namespace fs = std::filesystem;

std::string FindModule(const ModuleSearch& search, std::string* error) {
  for (const std::string& place : search.places) {
    std::error_code ignored;
    // With the error code this overload does not throw; a place that cannot be examined counts as
    // holding no file.
    if (fs::is_regular_file(place, ignored)) return place;
  }
  const char* named = search.variable.empty() ? nullptr : std::getenv(search.variable.c_str());
  if (named != nullptr && *named != '\0') return named;
  std::string looked;
  // Three places read "a, b nor c".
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
  // Reached where /proc is absent; a bare argv0 then resolves against the current directory.
  if (error) self = fs::absolute(argv0 != nullptr ? argv0 : "kelvane", error);
  return self.parent_path().string();
}

ModuleSearch ProgramModuleSearch(const std::string& programFolder, const std::string& hint) {
  const fs::path folder(programFolder);
  // The ".." is folded as text: /opt/bin gives /opt/lib/kelvane/.
  return {{(folder / kModuleFileName).string(),
           (folder / ".." / "lib" / "kelvane" / kModuleFileName).lexically_normal().string()},
          "KELVANE_MODULE",
          hint};
}

}  // namespace kelvane
