// A shared library that looks like a module but is none: its QueryModule
// returns no descriptor.
#include "kelvane/host_interface.h"

extern "C" __attribute__((visibility("default"))) const kelvane::ModuleInfo* QueryModule() { return nullptr; }
