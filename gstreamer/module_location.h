// Where the element finds Kelvane_R.svp: the path its `module` property
// names, else beside the plug-in file (as in the build tree), else in the
// installed lib/kelvane/, as kelvane itself is installed.
#pragma once

#include <string>
#include <vector>

namespace kelvane::gst {

// The folder holding the plug-in file that this code was loaded from.
std::string PluginFolder();

// The files to try, in order. installedFolder is the installed module
// folder relative to the plug-in's folder.
std::vector<std::string> ModuleCandidates(const std::string& property, const std::string& pluginFolder,
                                          const std::string& installedFolder);

// The first candidate that exists, or the property as given; empty when there
// is none, with *error saying where it looked.
std::string LocateModule(const std::string& property, std::string* error);

}  // namespace kelvane::gst
