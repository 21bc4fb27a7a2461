/*
 * Checks the descriptor that QueryModule hands out: its fixed fields, its function pointers, and
 * the two stubs called through it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "module/module.h"

namespace kelvane {
namespace {

TEST(Descriptor, NamesTheEntryPointsInOrder) {
  const ModuleInfo* info = QueryModule();
  ASSERT_NE(info, nullptr);
  // A second call must return the same object, not a fresh copy.
  EXPECT_EQ(QueryModule(), info);
  EXPECT_EQ(info->reserved, 0u);
  EXPECT_STREQ(info->name, "Kelvane 2.0Re tamo.v");
  EXPECT_EQ(std::strlen(info->name), 20u);
  EXPECT_EQ(info->flags, 3u);
  EXPECT_EQ(info->init, &ModuleInit);
  EXPECT_EQ(info->render, &ModuleRender);
  EXPECT_EQ(info->stubA, &ModuleStubA);
  EXPECT_EQ(info->stubB, &ModuleStubB);
}

TEST(Descriptor, StubsAnswerOneAndChangeNothing) {
  ModuleInit();
  double table[kBandCount];
  std::memcpy(table, BandCoefficients, sizeof table);
  std::vector<std::uint32_t> buffer(64, 0xABCDEF01u);
  const ModuleInfo* info = QueryModule();
  for (ModuleStubFn stub : {info->stubA, info->stubB}) {
    EXPECT_EQ(stub(), 1);
    // A stub takes argument lists of different lengths and types; the buffer passed here must keep
    // its fill word, which is checked after the loop.
    EXPECT_EQ(stub(buffer.data(), 8, 8, 8, nullptr), 1);
    EXPECT_EQ(stub(1.5, "text", -7), 1);
  }
  EXPECT_EQ(std::memcmp(table, BandCoefficients, sizeof table), 0);
  for (std::uint32_t word : buffer) EXPECT_EQ(word, 0xABCDEF01u);
}

}  // namespace
}  // namespace kelvane
