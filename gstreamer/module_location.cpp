/*
 * Finds the module file on disk. A path given by the user skips the search. Otherwise the folder
 * of the running shared object, asked of the dynamic loader, yields two candidates, and the first
 * that is a regular file wins.
 */
#include "module_location.h"

#include <dlfcn.h>

#include <filesystem>

#include "kelvane/host_interface.h"

namespace kelvane::gst {

namespace fs = std::filesystem;

std::string PluginFolder() {
  Dl_info info{};
  // The address of this very function tells the loader which file to report. The empty result on
  // failure makes ModuleCandidates search from the current directory.
  if (dladdr(reinterpret_cast<void*>(&PluginFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  std::error_code error;
  const fs::path self = fs::canonical(info.dli_fname, error);
  return error ? fs::path(info.dli_fname).parent_path().string() : self.parent_path().string();
}

std::vector<std::string> ModuleCandidates(const std::string& property, const std::string& pluginFolder,
                                          const std::string& installedFolder) {
  if (!property.empty()) return {property};
  const fs::path folder = pluginFolder.empty() ? fs::path(".") : fs::path(pluginFolder);
  return {(folder / kModuleFileName).string(),
          (folder / installedFolder / kModuleFileName).lexically_normal().string()};
}

std::string LocateModule(const std::string& property, std::string* error) {
  const std::vector<std::string> candidates =
      ModuleCandidates(property, PluginFolder(), KELVANE_GST_INSTALLED_MODULE_FOLDER);
  // A path the user named is loaded as given, so the loader says what is wrong.
  if (!property.empty()) return property;
  for (const std::string& path : candidates) {
    std::error_code ignored;
    // The error_code overload does not throw, so a path that cannot be examined counts as absent.
    if (fs::is_regular_file(path, ignored)) return path;
  }
  *error = std::string("cannot find ") + kModuleFileName + ": not in " + candidates[0] + " nor " + candidates[1] +
           "; set the module property to its path";
  return {};
}

}  // namespace kelvane::gst
