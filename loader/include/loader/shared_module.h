// The module as the plug-in instances of one process share it (the
// elements of a pipeline, the visualisations of a player). Its coefficient
// table is process-wide, written by init and read by every render, so init
// must run once per load and never while another instance renders: those
// that load the same library (by whatever path) share one loaded module, and
// init runs when the first of them loads it.
#pragma once

#include <memory>
#include <string>

#include "loader/module_library.h"

namespace kelvane {

// Loads the module at path, or joins the instances that have it loaded
// already; init has run on what it returns. Null on failure, with *error
// saying why.
std::shared_ptr<const ModuleLibrary> AcquireModule(const std::string& path, std::string* error);

}  // namespace kelvane
