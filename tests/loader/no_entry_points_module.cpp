// A shared library that looks like a module but is none: its descriptor
// names no init and no render entry point.
#include "kelvane/host_interface.h"

namespace {
const kelvane::ModuleInfo kEmpty = {0, "Kelvane 2.0Re tamo.v", 3, nullptr, nullptr, nullptr, nullptr};
}

extern "C" __attribute__((visibility("default"))) const kelvane::ModuleInfo* QueryModule() { return &kEmpty; }
