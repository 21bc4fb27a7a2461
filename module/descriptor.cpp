// The module's descriptor, its two stub entry points, and its one export, QueryModule.
#include "module/module.h"

namespace kelvane {

std::int32_t ModuleStubA(...) { return 1; }
std::int32_t ModuleStubB(...) { return 1; }

namespace {
// Constant-initialised: the descriptor is data of the loaded image, never
// built or changed by code.
constinit const ModuleInfo kModuleInfo = {
    0, "Kelvane 2.0Re tamo.v", 3, ModuleInit, ModuleRender, ModuleStubA, ModuleStubB,
};
}  // namespace

}  // namespace kelvane

extern "C" const kelvane::ModuleInfo* QueryModule() { return &kelvane::kModuleInfo; }
