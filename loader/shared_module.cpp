#include "loader/shared_module.h"

#include <map>
#include <mutex>

namespace kelvane {
namespace {

// The one piece of state beyond an instance's own, because the module's
// table is beyond it too: which descriptors have been initialised and are
// still loaded. Loading, init and the last unload happen under the lock.
struct Registry {
  std::mutex lock;
  std::map<const ModuleInfo*, std::weak_ptr<const ModuleLibrary>> loaded;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // never destroyed: unloads may come at exit
  return *registry;
}

}  // namespace

std::shared_ptr<const ModuleLibrary> AcquireModule(const std::string& path, std::string* error) {
  Registry& registry = TheRegistry();
  const std::lock_guard<std::mutex> hold(registry.lock);
  auto library = std::make_unique<ModuleLibrary>(path);
  if (!library->ok()) {
    *error = library->error();
    return nullptr;
  }
  const ModuleInfo* info = &library->info();
  auto found = registry.loaded.find(info);
  if (found != registry.loaded.end()) {
    // Another path to a library already loaded: the system loader gave the
    // same descriptor; the extra reference closes again here.
    if (auto shared = found->second.lock()) return shared;
  }
  info->init();
  std::shared_ptr<const ModuleLibrary> shared(library.release(), [](const ModuleLibrary* done) {
    Registry& r = TheRegistry();
    const std::lock_guard<std::mutex> again(r.lock);
    const ModuleInfo* key = &done->info();
    auto entry = r.loaded.find(key);
    if (entry != r.loaded.end() && entry->second.expired()) r.loaded.erase(entry);
    delete done;
  });
  registry.loaded[info] = shared;
  return shared;
}

}  // namespace kelvane
