// Fast paths run at every lane width this build has forms for: a fixture
// whose parameter is the widest width allowed (lanes::LimitLanes), so each
// case runs once per width, and the processor's own choice is restored
// after it. A width this processor lacks is skipped, saying so. Instantiate
// with
//   INSTANTIATE_TEST_SUITE_P(Lanes, Suite, ::testing::ValuesIn(testing::BuiltLaneWidths()),
//                            testing::LaneWidthParamName);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lanes/lane_width.h"

namespace kelvane::testing {

using lanes::LaneWidth;

inline std::vector<LaneWidth> BuiltLaneWidths() {
  std::vector<LaneWidth> widths;
  for (int w = static_cast<int>(lanes::kBuildLanes); w <= static_cast<int>(lanes::kWidestBuilt); ++w)
    widths.push_back(static_cast<LaneWidth>(w));
  return widths;
}

inline std::string LaneWidthName(LaneWidth width) {
  switch (width) {
    case LaneWidth::kPlain: return "Plain";
#if KELVANE_LANES_SIMD128
    case LaneWidth::k128: return "Simd128";
#else
    case LaneWidth::k128: return "Sse2";
#endif
    case LaneWidth::k256: return "Avx2";
    case LaneWidth::k512: return "Avx512";
  }
  return "Unknown";
}

inline std::string LaneWidthParamName(const ::testing::TestParamInfo<LaneWidth>& info) {
  return LaneWidthName(info.param);
}

// Base: the fixture whose SetUp runs first, ::testing::Test by default.
template <class Base = ::testing::Test>
class AtEachLaneWidth : public Base, public ::testing::WithParamInterface<LaneWidth> {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (lanes::ProcessorLanes() < GetParam())
      GTEST_SKIP() << "this processor has no " << LaneWidthName(GetParam()) << " lanes";
    lanes::LimitLanes(GetParam());
    ASSERT_EQ(lanes::Lanes(), GetParam()) << "the switch did not hold the lanes to " << LaneWidthName(GetParam());
  }
  void TearDown() override {
    lanes::LimitLanes(lanes::kWidestBuilt);
    Base::TearDown();
  }
};

}  // namespace kelvane::testing

namespace kelvane::lanes {
// How GoogleTest names a width in its messages.
inline void PrintTo(LaneWidth width, std::ostream* out) { *out << testing::LaneWidthName(width); }
}  // namespace kelvane::lanes

