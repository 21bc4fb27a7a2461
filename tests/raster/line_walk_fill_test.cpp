// The fills of the line walk (raster/line_fills.h): positions, integer
// positions and weights of a block of steps at each lane width this build
// has, against the plain loops, every value of every step of seeded blocks.
// The whole-surface tests (line_aa_fast_path_test.cpp) draw with every
// width too; these hold each fill to the plain values directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "line_fills.h"
#include "line_steady.h"
#include "support/lane_widths.h"
#include "support/seeded_random.h"

namespace kelvane::line_walk {
namespace {

using lanes::LaneWidth;
using testing::Seeded;

std::string Compare(const Block& a, const Block& b, int count, bool positions, bool gradient) {
  for (int j = 0; j < count; ++j) {
    const auto differs = [&](const std::int32_t* x, const std::int32_t* y, const char* name) {
      return x[j] != y[j] ? std::string(name) + " of step " + std::to_string(j) + ": " +
                                std::to_string(x[j]) + " vs plain " + std::to_string(y[j])
                          : std::string();
    };
    for (const std::string& d :
         {positions ? differs(a.ix, b.ix, "ix") : std::string(), differs(a.iy, b.iy, "iy"),
          differs(a.w00, b.w00, "w00"), differs(a.w10, b.w10, "w10"), differs(a.w01, b.w01, "w01"),
          differs(a.w11, b.w11, "w11"), gradient ? differs(a.gradient, b.gradient, "gradient") : std::string()})
      if (!d.empty()) return d;
  }
  return {};
}

std::int32_t RandomWeight(Seeded& r) {
  const int kind = r.Below(4);
  return kind == 0 ? 256 : kind == 1 ? r.Below(257) : kind == 2 ? 300 : -r.Below(1000);
}

// The fills of a block in the lanes of the test's width.
struct Fills {
  void (*block)(double, int, double, double, double, double, double, std::int32_t, Block*);
  void (*upright)(double, int, double, double, double, splat::AxisFactors, std::int32_t, Block*);
  void (*gradient)(double, int, double, Block*);
};
template <LaneWidth Lanes>
constexpr Fills kFillsOf{FillSteps<Lanes>, FillUprightSteps<Lanes>, FillGradientSteps<Lanes>};

Fills FillsAt([[maybe_unused]] LaneWidth width) {
#if KELVANE_LANES_AVX512
  if (width >= LaneWidth::k512) return kFillsOf<LaneWidth::k512>;
#endif
#if KELVANE_LANES_AVX2
  if (width >= LaneWidth::k256) return kFillsOf<LaneWidth::k256>;
#endif
  return kFillsOf<lanes::kBuildLanes>;
}

class LineWalkFill : public testing::AtEachLaneWidth<> {};

INSTANTIATE_TEST_SUITE_P(Lanes, LineWalkFill, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(LineWalkFill, LanesEqualThePlainLoops) {
  const Fills fills = FillsAt(GetParam());
  Seeded r(0xF111);
  for (int round = 0; round < 4000; ++round) {
    // A line within a 2000 x 2000 rectangle, as the walk only meets them,
    // and a block of its steps.
    // Half of them with ends on whole or half pixels, where positions fall
    // exactly on pixel centres and a last bit decides a truncation.
    const auto coordinate = [&] {
      const double t = r.Uniform(0, 2000);
      return round % 2 ? t : std::floor(2 * t) / 2;
    };
    const double x0 = coordinate(), y0 = coordinate();
    const double dx = r.Below(5) == 0 ? 0.0 : coordinate() - x0, dy = coordinate() - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    const int blocks = static_cast<int>(length) / kBlock + 1;
    const double s0 = kBlock * r.Below(blocks);
    const int count = std::min(BlockSteps(s0, length), 1 + r.Below(kBlock));
    const std::int32_t weight = RandomWeight(r);
    const double column = r.Below(2) ? std::floor(r.Uniform(1, 100)) : r.Uniform(1, 100);
    const splat::AxisFactors factors = splat::Factors(column, static_cast<std::int32_t>(column));

    Block plain, filled;
    PlainFillBlock(s0, count, x0, y0, dx, dy, length, weight, &plain);
    PlainFillGradient(s0, count, length, &plain);
    fills.block(s0, count, x0, y0, dx, dy, length, weight, &filled);
    fills.gradient(s0, count, length, &filled);
    ASSERT_EQ(Compare(filled, plain, count, true, true), "") << "round " << round;

    PlainFillUprightBlock(s0, count, y0, dy, length, factors, weight, &plain);
    fills.upright(s0, count, y0, dy, length, factors, weight, &filled);
    ASSERT_EQ(Compare(filled, plain, count, false, false), "") << "upright, round " << round;
  }
}

bool (*SteadyAt([[maybe_unused]] LaneWidth width))(double, double, double, double, std::int32_t, SteadySteps*) {
#if KELVANE_LANES_AVX512
  if (width >= LaneWidth::k512) return SteadyUpright<LaneWidth::k512>;
#endif
#if KELVANE_LANES_AVX2
  if (width >= LaneWidth::k256) return SteadyUpright<LaneWidth::k256>;
#endif
  return SteadyUpright<lanes::kBuildLanes>;
}

// Whether an upright line's steps go a row each with step 0's weights, as
// the blocks of the plain fill say, against each width's answer; and step
// 0's row and weights. Starts on, between, a half and a quarter past rows,
// short lines and long ones that cross powers of two (where the sum rounds
// on another grid and the fraction may change), below row 1 and upwards.
TEST_P(LineWalkFill, SteadyStepsAreThePlainFillsOwn) {
  const auto steady = SteadyAt(GetParam());
  Seeded r(0x57EAD);
  int found = 0;
  for (int round = 0; round < 6000; ++round) {
    double y0 = r.Uniform(0.2, 1100);
    switch (r.Below(5)) {
      case 0: y0 = std::floor(y0); break;
      case 1: y0 = std::floor(y0) + 0.5; break;
      case 2: y0 = std::floor(y0) + 0.25 * (1 + r.Below(3)); break;
      default: break;
    }
    double dy = r.Below(3) == 0 ? static_cast<double>(r.Below(12)) + r.Unit() : r.Uniform(0, 2048 - y0);
    if (r.Below(10) == 0) dy = -dy;
    const double length = std::sqrt(0.0 * 0.0 + dy * dy);
    if (length == 0.0) continue;
    const double factor = r.Below(2) ? 1.0 : r.Unit();
    const std::int32_t weight = r.Below(3) ? 256 : r.Below(257);
    const splat::AxisFactors column{factor, 0.0};

    bool expected = true;
    SteadySteps first{};
    Block block;
    for (double s0 = 0.0; s0 <= length && expected; s0 += kBlock) {
      const int count = BlockSteps(s0, length);
      PlainFillUprightBlock(s0, count, y0, dy, length, column, weight, &block);
      if (s0 == 0.0) first = {block.iy[0], block.w00[0], block.w01[0]};
      for (int j = 0; j < count; ++j)
        expected &= block.iy[j] == first.firstRow + static_cast<std::int64_t>(s0) + j &&
                    block.w00[j] == first.upper && block.w01[j] == first.lower;
    }
    SteadySteps got{};
    ASSERT_EQ(steady(y0, dy, length, factor, weight, &got), expected)
        << "round " << round << ": y0 " << y0 << " dy " << dy << " weight " << weight;
    if (!expected) continue;
    ++found;
    ASSERT_EQ(got.firstRow, first.firstRow) << "round " << round;
    ASSERT_EQ(got.upper, first.upper) << "round " << round;
    ASSERT_EQ(got.lower, first.lower) << "round " << round;
  }
  EXPECT_GT(found, 1000) << "too few steady lines to say much";
}

// Lines whose last step, or the step after it, is the first to pass a power
// of two: there the sum rounds on a grid twice as coarse, a start half a row
// past a row by one last place loses that place, and the weights change
// (192 becomes 191). Each count of steps up to past two vectors of every
// width, so that the step that changes falls on every lane of a last vector:
// the answer must weigh exactly the steps walked, neither fewer nor more.
TEST_P(LineWalkFill, SteadyStepsEndWhereTheWalkEnds) {
  const auto steady = SteadyAt(GetParam());
  for (const double power : {64.0, 512.0, 1024.0})
    for (int steps = 1; steps <= 20; ++steps) {
      const double below = power - steps + 0.5;
      const double y0 = below + std::ldexp(1.0, std::ilogb(below) - 52);
      for (const bool crosses : {false, true}) {
        // steps steps end below the power; one more passes it.
        const double length = steps - (crosses ? 0.0 : 1.0) + 0.25;
        SteadySteps got{};
        EXPECT_EQ(steady(y0, length, length, 1.0, 256, &got), !crosses)
            << steps + crosses << " steps from " << y0 << " to the power " << power;
      }
    }
}

}  // namespace
}  // namespace kelvane::line_walk
