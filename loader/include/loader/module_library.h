// Loads the visualisation module the way a player does: by path, through the
// system's library loader, then QueryModule and the descriptor it returns.
// Nothing of the module is called except through that descriptor.
#pragma once

#include <string>

#include "kelvane/host_interface.h"

namespace kelvane {

class ModuleLibrary {
 public:
  // Loads the library at path and takes its descriptor, which must name init
  // and render; on failure ok() is false and error() says why.
  explicit ModuleLibrary(const std::string& path);
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  bool ok() const { return info_ != nullptr; }
  const std::string& error() const { return error_; }
  // The module's descriptor; valid while this object lives.
  const ModuleInfo& info() const { return *info_; }

 private:
  void* handle_ = nullptr;
  const ModuleInfo* info_ = nullptr;
  std::string error_;
};

}  // namespace kelvane
