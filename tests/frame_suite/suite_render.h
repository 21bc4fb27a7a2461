// The frame suite's renders, made through a module's descriptor alone and
// written to a dump: what every build of the module is held to, however its
// host reaches the descriptor.
#pragma once

#include <string>

#include "kelvane/host_interface.h"

namespace kelvane::frame_suite {

// The descriptor's words and name, the stubs' answers, a render before init
// and then every suite shape and signal; 0, or 1 when the dump cannot be
// written (said on stderr).
int RenderSuite(const ModuleInfo& module, const std::string& dumpPath);

}  // namespace kelvane::frame_suite
