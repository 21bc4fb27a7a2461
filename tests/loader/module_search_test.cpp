// Where the module is looked for: a path given, the places in order, the
// variable, and the one message naming where it looked; a plug-in's places
// from the folder of the shared object that holds its code.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "loader/module_search.h"
#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

constexpr const char kVariable[] = "KELVANE_TEST_MODULE_SEARCH";

TEST(ModuleSearch, GivenThenTheFirstPlaceHoldingAFileThenTheVariable) {
  const ScratchFolder folder;
  fs::create_directories(folder / "a/Kelvane_R.svp");  // a folder of that name is no module
  WriteText(folder / "b.svp", "");
  WriteText(folder / "c.svp", "");
  ModuleSearch search{"", {folder / "a/Kelvane_R.svp", folder / "absent.svp", folder / "b.svp", folder / "c.svp"},
                      kVariable, "name it"};
  std::string error;
  setenv(kVariable, "from-the-variable.svp", 1);
  EXPECT_EQ(FindModule(search, &error), folder / "b.svp");
  fs::remove(folder / "b.svp");
  EXPECT_EQ(FindModule(search, &error), folder / "c.svp");
  fs::remove(folder / "c.svp");
  EXPECT_EQ(FindModule(search, &error), "from-the-variable.svp");
  // A path given is taken as it is, though it holds nothing, so that
  // loading it says what is wrong.
  search.given = folder / "named.svp";
  EXPECT_EQ(FindModule(search, &error), folder / "named.svp");
  EXPECT_EQ(error, "");
  unsetenv(kVariable);
}

TEST(ModuleSearch, OneMessageSaysWhereItLookedAndHowToNameTheFile) {
  const ScratchFolder folder;
  unsetenv(kVariable);
  struct Case {
    ModuleSearch search;
    std::string message;
  };
  const std::string one = folder / "a.svp", two = folder / "b.svp", three = folder / "c.svp";
  for (const Case& c : {
           Case{{"", {one, two, three}, kVariable, "name it"},
                "cannot find the module Kelvane_R.svp: it is not in " + one + ", " + two + " nor " + three +
                    ", and KELVANE_TEST_MODULE_SEARCH is not set; name it"},
           Case{{"", {one}, "", ""}, "cannot find the module Kelvane_R.svp: it is not in " + one},
           Case{{"", {}, kVariable, ""},
                "cannot find the module Kelvane_R.svp: it is not anywhere looked, and KELVANE_TEST_MODULE_SEARCH is "
                "not set"},
           // A plug-in's: beside it, then the installed folder relative to it.
           Case{PluginModuleSearch("", folder / "lib/x86_64/gstreamer-1.0", "../../kelvane", "set the property"),
                "cannot find the module Kelvane_R.svp: it is not in " +
                    folder / "lib/x86_64/gstreamer-1.0/Kelvane_R.svp" + " nor " + folder / "lib/kelvane/Kelvane_R.svp" +
                    "; set the property"},
           Case{PluginModuleSearch("", "", "../lib", ""),
                "cannot find the module Kelvane_R.svp: it is not in ./Kelvane_R.svp nor ../lib/Kelvane_R.svp"},
       }) {
    std::string error;
    EXPECT_EQ(FindModule(c.search, &error), "");
    EXPECT_EQ(error, c.message);
  }
}

TEST(ModuleSearch, APlugInFindsTheModuleBesideItselfThenInTheInstalledFolder) {
  const ScratchFolder folder;
  fs::create_directories(folder / "plugins");
  fs::create_directories(folder / "kelvane");
  const ModuleSearch search = PluginModuleSearch("", folder / "plugins", "../kelvane", "");
  std::string error;
  WriteText(folder / "kelvane/Kelvane_R.svp", "");
  EXPECT_EQ(FindModule(search, &error), folder / "kelvane/Kelvane_R.svp");
  WriteText(folder / "plugins/Kelvane_R.svp", "");
  EXPECT_EQ(FindModule(search, &error), folder / "plugins/Kelvane_R.svp");
  EXPECT_EQ(FindModule(PluginModuleSearch("elsewhere.svp", folder / "plugins", "../kelvane", ""), &error),
            "elsewhere.svp");
}

TEST(ModuleSearch, ALibrarysFolderIsThatOfTheSharedObjectHoldingTheCode) {
  // Code in the module, a shared object apart from this program.
  void* handle = dlopen(KELVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  const void* query = dlsym(handle, "QueryModule");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(LibraryFolder(query), fs::canonical(KELVANE_MODULE_PATH).parent_path().string());
  dlclose(handle);
  // Code of this program: its own folder.
  EXPECT_EQ(LibraryFolder(reinterpret_cast<const void*>(&FindModule)),
            fs::canonical("/proc/self/exe").parent_path().string());
  // Not code of any object: unknown.
  int onTheStack = 0;
  EXPECT_EQ(LibraryFolder(&onTheStack), "");
}

}  // namespace
}  // namespace kelvane::testing
