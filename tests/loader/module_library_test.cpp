// Loading the module by path: every file that is not a module is refused
// with one message that names the file and says what is wrong with it, by
// the loader and by the load the plug-ins share; the module itself loads.
#include <gtest/gtest.h>

#include <string>

#include "loader/module_library.h"
#include "loader/shared_module.h"
#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

TEST(ModuleLibrary, AFileThatIsNoModuleIsRefusedByNameWithTheReason) {
  const ScratchFolder folder;
  WriteText(folder / "text.svp", "not a library\n");
  const struct {
    std::string path, message;
  } cases[] = {
      {folder / "absent.svp", "cannot load module " + folder / "absent.svp" + ": "},
      {folder / "text.svp", "cannot load module " + folder / "text.svp" + ": "},
      {KELVANE_NOT_A_MODULE, std::string(KELVANE_NOT_A_MODULE) + " is not a Kelvane module: it has no QueryModule"},
      {KELVANE_NULL_DESCRIPTOR_MODULE,
       std::string(KELVANE_NULL_DESCRIPTOR_MODULE) + ": QueryModule returned no descriptor"},
      {KELVANE_NO_ENTRY_POINTS_MODULE,
       std::string(KELVANE_NO_ENTRY_POINTS_MODULE) + ": its descriptor names no init or render entry point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ModuleLibrary library(c.path);
    EXPECT_FALSE(library.ok());
    EXPECT_EQ(library.error().substr(0, c.message.size()), c.message);
    EXPECT_EQ(library.error().find('\n'), std::string::npos) << library.error();
    std::string shared = "untouched";
    EXPECT_EQ(AcquireModule(c.path, &shared), nullptr);
    EXPECT_EQ(shared, library.error());
  }
  const ModuleLibrary module(KELVANE_MODULE_PATH);
  ASSERT_TRUE(module.ok()) << module.error();
  EXPECT_EQ(module.error(), "");
}

}  // namespace
}  // namespace kelvane::testing
