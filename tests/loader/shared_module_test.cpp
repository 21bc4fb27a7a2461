// Plug-in instances of one process share one load of the module, so that
// its table is filled once and never while another instance draws, and a
// load after the last one ended fills it again.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "loader/shared_module.h"
#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

std::vector<std::uint32_t> Draw(const ModuleLibrary& module) {
  HostFrame frame{};
  for (int i = 0; i < 512; ++i) {
    frame.samples[0][i] = static_cast<std::int8_t>(std::lround(60 * std::sin(i * 0.2)));
    frame.samples[1][i] = static_cast<std::int8_t>(std::lround(40 * std::sin(i * 0.05)));
  }
  std::vector<std::uint32_t> pixels(320 * 240, 0x12345678u);
  module.info().render(pixels.data(), 320, 240, 320, &frame);
  return pixels;
}

TEST(SharedModule, OneLoadWhateverThePathAndAFreshInitAfterTheLast) {
  const ScratchFolder folder;
  fs::create_symlink(KELVANE_MODULE_PATH, folder / "Kelvane_R.svp");
  std::string error;
  auto first = AcquireModule(KELVANE_MODULE_PATH, &error);
  ASSERT_NE(first, nullptr) << error;
  auto second = AcquireModule(folder / "Kelvane_R.svp", &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(first.get(), second.get());
  const std::vector<std::uint32_t> drawn = Draw(*first);
  ASSERT_NE(std::count(drawn.begin(), drawn.end(), 0u), static_cast<std::ptrdiff_t>(drawn.size())) << "drew nothing";

  // Unloaded by the last holder, loaded again: init has filled the new
  // table, so the same samples draw the same picture.
  first.reset();
  second.reset();
  auto again = AcquireModule(KELVANE_MODULE_PATH, &error);
  ASSERT_NE(again, nullptr) << error;
  EXPECT_EQ(Draw(*again), drawn);

  std::string why;
  EXPECT_EQ(AcquireModule(folder / "absent.svp", &why), nullptr);
  EXPECT_NE(why.find("cannot load module " + folder / "absent.svp"), std::string::npos) << why;
}

}  // namespace
}  // namespace kelvane::testing
