// Power, the module's correctly rounded x^y, against references that share
// none of its code: libquadmath's powq where it is far enough from a
// rounding boundary to be sure, exact big-integer rationals for integer
// powers, and the C library's pow on the special operands.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/power.h"
#include "power_paths.h"
#include "support/power_reference.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

using kelvane::testing::ExactIntegerPower;
using kelvane::testing::QuadReference;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

std::string Call(double x, double y) {
  std::ostringstream out;
  out << std::hexfloat << "Power(" << x << ", " << y << ")";
  return out.str();
}

// The operands that powq could not decide, for the test's record.
void RecordUnclear(const std::vector<std::string>& unclear) {
  std::string list;
  for (const std::string& call : unclear) list += (list.empty() ? "" : "; ") + call;
  ::testing::Test::RecordProperty("unclear to powq", list.empty() ? "none" : list);
}

// Power(x, y) for finite x > 0 and finite y against powq; where powq lies
// too near a boundary to decide, against the multiprecision path at 1536
// bits, which must itself decide. unclear lists those.
::testing::AssertionResult Correct(double x, double y, std::vector<std::string>* unclear = nullptr) {
  const double actual = Power(x, y);
  const testing::QuadPower reference = QuadReference(x, y);
  double expected = reference.nearest;
  if (!reference.clear) {
    if (unclear) unclear->push_back(Call(x, y));
    const mp::Rounding slow = power_paths::MultiprecisionPower(x, y, 48);
    if (!slow.decided) return ::testing::AssertionFailure() << Call(x, y) << ": 1536 bits do not decide";
    expected = slow.value;
  }
  if (Bits(actual) == Bits(expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << Call(x, y) << " = " << actual << ", expected "
                                       << expected << (reference.clear ? "" : " (multiprecision)");
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}
  double Fraction() { return static_cast<double>(random_.Next()) * 0x1p-53; }
  int Between(int low, int high) { return static_cast<int>(random_.In(low, high)); }
  // 2^e (1 + f), f a random fraction of 52 bits, e in [low, high].
  double Scaled(int low, int high) { return std::ldexp(1.0 + Fraction(), Between(low, high)); }
  // Any finite double but 0.
  double AnyFinite() {
    for (;;) {
      const double v = std::bit_cast<double>(random_.Bits());
      if (std::isfinite(v) && v != 0.0) return v;
    }
  }

 private:
  testing::Seeded random_;
};

// Every power the display takes. The coefficients are integer powers,
// checked against exact rationals; the weights k^0.7 against powq.
TEST(Power, EveryCoefficientIsTheExactlyRoundedIntegerPower) {
  ModuleInit();
  for (int e = -470; e <= 29; ++e) {
    const double exact = ExactIntegerPower(1.02, e);
    EXPECT_EQ(Bits(Power(1.02, e)), Bits(exact)) << "1.02^" << e;
    EXPECT_EQ(Bits(BandCoefficients[2 * (e + 470)]), Bits(exact)) << "entry " << 2 * (e + 470);
  }
}

TEST(Power, EveryBandWeightIsCorrectlyRounded) {
  ModuleInit();
  std::vector<std::string> unclear;
  for (int i = 0; i < kBandCount; i += 2) {
    EXPECT_TRUE(Correct(BandCoefficients[i], 0.7, &unclear)) << "entry " << i;
    EXPECT_EQ(Bits(BandWeights[i]), Bits(Power(BandCoefficients[i], 0.7))) << "weight " << i;
    EXPECT_EQ(Bits(BandWeights[i + 1]), Bits(BandWeights[i])) << "weight " << i + 1;
  }
  // Where powq could not say, the multiprecision path decided (none today).
  RecordUnclear(unclear);
}

// Integer exponents, exact rationals against Power, over bases near one
// (long runs of digits) and anywhere.
TEST(Power, IntegerPowersAreExactlyRounded) {
  Operands r(11);
  for (int i = 0; i < 3000; ++i) {
    const double x = i % 2 ? 1.0 + (r.Fraction() - 0.5) * 0x1p-6 : r.Scaled(-30, 30);
    const int e = r.Between(-60, 60);
    EXPECT_EQ(Bits(Power(x, e)), Bits(ExactIntegerPower(x, e))) << Call(x, e);
  }
}

// Random operands: the module's range (weights of any coefficient, powers
// of 1.02 with any exponent), moderate ones, any finite bits, results near
// the overflow and underflow edges and in the subnormals, and negative bases
// under integer exponents.
TEST(Power, RandomOperandsAreCorrectlyRounded) {
  Operands r(20240611);
  int failures = 0;
  std::vector<std::string> unclear;
  const auto check = [&](double x, double y) {
    const ::testing::AssertionResult result = Correct(x, y, &unclear);
    if (!result && ++failures <= 20) ADD_FAILURE() << result.message();
  };
  constexpr int kRounds = 60000;
  for (int i = 0; i < kRounds; ++i) {
    check(4.0 * r.Fraction() + 0x1p-60, 0.7);
    check(std::nextafter(1.02, r.Between(0, 1) ? kInf : 0.0), r.Between(-2000, 2000));
    check(r.Scaled(-64, 64), 16.0 * r.Fraction() - 8.0);
    check(std::fabs(r.AnyFinite()), r.AnyFinite());
    // y log2 x near the ends of the range: -1080 .. -1015 and 1015 .. 1025.
    const double x = r.Scaled(-8, 8);
    const double target = r.Between(0, 1) ? -1080.0 + 65.0 * r.Fraction() : 1015.0 + 10.0 * r.Fraction();
    if (x != 1.0) check(x, target / std::log2(x));
  }
  EXPECT_EQ(failures, 0) << "of " << 5 * kRounds;
  RecordUnclear(unclear);

  for (int i = 0; i < 20000; ++i) {
    const double x = -r.Scaled(-20, 20);
    const int e = r.Between(-100, 100);
    const double magnitude = Power(-x, e);
    EXPECT_EQ(Bits(Power(x, e)), Bits(e % 2 ? -magnitude : magnitude)) << Call(x, e);
  }
}

// The fast path's error bound, measured: the double-double estimate lies
// within its bound of powq everywhere, with room to spare.
TEST(Power, FastPathStaysWithinItsErrorBound) {
  Operands r(7);
  double worst = 0.0;
  for (int i = 0; i < 40000; ++i) {
    double x = 0, y = 0;
    switch (i % 4) {
      case 0: x = 4.0 * r.Fraction() + 0x1p-60, y = 0.7; break;
      case 1: x = r.Scaled(-64, 64), y = 16.0 * r.Fraction() - 8.0; break;
      case 2: x = r.Scaled(-1022, 1023), y = (r.Fraction() - 0.5) * 1.4 / std::fabs(std::log2(x) + 0x1p-30); break;
      default: x = 1.0 + (r.Fraction() - 0.5) * 0x1p-20, y = (r.Fraction() - 0.5) * 0x1p30; break;
    }
    if (x == 1.0 || !std::isfinite(y) || y == 0.0) continue;
    const power_paths::Approximation a = power_paths::Approximate(x, y);
    ASSERT_TRUE(a.inRange) << Call(x, y);
    const __float128 estimate = ldexpq(static_cast<__float128>(a.value.hi) + a.value.lo, a.exponent);
    const __float128 exact = powq(x, y);
    const double error = static_cast<double>(fabsq(estimate - exact) / exact);
    ASSERT_LE(error, a.bound) << Call(x, y);
    worst = std::max(worst, error / a.bound);
  }
  EXPECT_LT(worst, 0.25) << "the measured error comes within a quarter of the bound";
  RecordProperty("worst error over bound", std::to_string(worst));
}

// The slow path on its own, where the fast one would decide: exact or
// multiprecision, it gives the correctly rounded value; at 192 bits the
// multiprecision result agrees with 1536 bits.
TEST(Power, SlowPathIsCorrectlyRounded) {
  Operands r(3);
  for (int i = 0; i < 1500; ++i) {
    const double x = i % 3 == 0 ? r.Scaled(-1022, 1023) : r.Scaled(-64, 64);
    const double y = i % 3 == 0 ? (r.Fraction() - 0.5) * 1400.0 / std::fabs(std::log2(x) + 0x1p-30)
                                : 16.0 * r.Fraction() - 8.0;
    if (x == 1.0) continue;
    const testing::QuadPower reference = QuadReference(x, y);
    if (!reference.clear) continue;
    EXPECT_EQ(Bits(power_paths::SlowPower(x, y)), Bits(reference.nearest)) << Call(x, y);
    if (i % 10 == 0) {
      const mp::Rounding low = power_paths::MultiprecisionPower(x, y, 6);
      EXPECT_TRUE(low.decided) << Call(x, y);
      EXPECT_EQ(Bits(low.value), Bits(reference.nearest)) << Call(x, y) << " at 192 bits";
    }
  }
}

// Operands whose exact power lies within about 2^-100 of a rounding
// boundary, closer than the fast path's bound: with x = 1 + k 2^-52 or
// 1 - k 2^-53 (k odd) and these y, the first-order term of x^y lies on a
// midpoint (an odd multiple of 2^-53 above 1, of 2^-54 below) and the
// second-order one, about (k 2^-52)^2, decides. The fast path must leave
// them to the slow one, and the result must agree with the multiprecision
// path and with powq, whose 2^-112 still resolves them.
TEST(Power, HardCasesNearOneGoToTheSlowPath) {
  struct Family {
    double unit;
    std::vector<double> exponents;
  };
  const Family families[] = {{0x1p-52, {0.5, 1.5, 2.5, 3.5, -0.25, -0.75, -1.25}},
                             {-0x1p-53, {0.5, 1.5, 2.5, -1.0, -3.0}}};
  int slow = 0, cases = 0;
  for (const Family& family : families)
    for (int k = 1; k <= 5; k += 2)
      for (const double y : family.exponents) {
        const double x = 1.0 + k * family.unit;
        ++cases;
        if (!power_paths::RoundApproximation(power_paths::Approximate(x, y)).decided) ++slow;
        const mp::Rounding exact = power_paths::MultiprecisionPower(x, y, 48);
        ASSERT_TRUE(exact.decided) << Call(x, y);
        EXPECT_EQ(Bits(Power(x, y)), Bits(exact.value)) << Call(x, y);
        EXPECT_EQ(Bits(exact.value), Bits(QuadReference(x, y).nearest)) << Call(x, y) << ", powq";
      }
  EXPECT_EQ(slow, cases) << "every one lies too close for the fast path";
}

// Results exactly on a boundary or exactly representable, which no finite
// precision would decide: midpoints go to the even neighbour, on the normal
// and the subnormal grid.
TEST(Power, ExactResultsAndMidpoints) {
  struct Case {
    double x, y, expected;
  };
  const Case cases[] = {
      {134217727.0, 2.0, 18014398241046528.0},  // (2^27 - 1)^2, a midpoint: to even
      {9.0, 0.5, 3.0},
      {81.0, 0.25, 3.0},
      {1853020188851841.0, 0.03125, 3.0},  // 3^32, y = 1/32
      {1853020188851841.0, 0.09375, 27.0},
      {6561.0, -0.25, 1.0 / 9},  // rational but not dyadic: an ordinary rounding
      {4.0, -0.5, 0.5},
      {0x1p-1074, 0.5, 0x1p-537},
      {0x1p-700, 1.5, 0x1p-1050},
      {0.5, 1074.0, 0x1p-1074},
      {0.5, 1075.0, 0.0},                  // 2^-1075, halfway to the smallest subnormal: to even
      {0.25, 537.5, 0.0},                  // the same midpoint through a square root
      {5 * 0x1p-215, 5.0, 1562 * 0x1p-1074},  // 1562.5 units: to even
      {3 * 0x1p-215, 5.0, 122 * 0x1p-1074},   // 121.5 units: to even
      {2.0, 1023.0, 0x1p1023},
      {2.0, 1024.0, kInf},
      {0x1p-1074, -1.0, kInf},
      {std::numeric_limits<double>::max(), 1.0, std::numeric_limits<double>::max()},
      {0x1p-1074, 1.0, 0x1p-1074},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(Power(c.x, c.y)), Bits(c.expected)) << Call(c.x, c.y);
    EXPECT_EQ(Bits(power_paths::SlowPower(c.x, c.y)), Bits(c.expected)) << Call(c.x, c.y) << ", slow path";
    if (c.y == std::trunc(c.y)) {
      EXPECT_EQ(Bits(ExactIntegerPower(c.x, static_cast<int>(c.y))), Bits(c.expected))
          << "reference " << Call(c.x, c.y);
    }
  }
}

// x <= 0, zeros, infinities and NaNs: what the C library's pow gives, which
// follows Annex F (a NaN only has to be a NaN there; a signalling NaN gives
// a NaN even where a quiet one gives 1, as in glibc). The finite operands of
// the same table, where glibc's pow is not always correctly rounded (it
// gives 1 for (1 - 2^-53)^-1 and (1 - 2^-53)^0.5), against the references.
// Then the NaNs' own bits.
TEST(Power, SpecialOperandsFollowAnnexF) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const double signalingNan = std::bit_cast<double>(0x7FF0000000000001ull);
  const double values[] = {0.0,    -0.0,   1.0,   -1.0,    kInf,     -kInf,    nan,        -nan, signalingNan,
                           2.0,    -2.0,   0.5,   -0.5,    3.0,      -3.0,     1e-310,     -1e-310,
                           0x1p-1074, 1e308, 0x1p63, 0x1p64, -0x1p64, 0x1p53, -0x1p53 - 2, 0x1p-70,
                           -0x1p-70, 0.7,  1.0 / 3, -8.0,   1e300,    -1e300,   1.0 + 0x1p-52, 1.0 - 0x1p-53,
                           1022.5, -1075.5, 9007199254740993.0, -9007199254740991.0};
  for (double x : values)
    for (double y : values) {
      const double actual = Power(x, y);
      const bool integer = std::isfinite(y) && y == std::trunc(y);
      if (std::isfinite(x) && x != 0.0 && x != 1.0 && std::isfinite(y) && y != 0.0 && (x > 0.0 || integer)) {
        EXPECT_TRUE(Correct(std::fabs(x), y)) << "base " << x;
        const bool odd = x < 0.0 && std::fabs(y) < 0x1p53 && std::fmod(y, 2.0) != 0.0;
        EXPECT_EQ(std::signbit(actual), odd) << Call(x, y);
        continue;
      }
      const double expected = std::pow(x, y);
      if (std::isnan(expected)) EXPECT_TRUE(std::isnan(actual)) << Call(x, y);
      else EXPECT_EQ(Bits(actual), Bits(expected)) << Call(x, y) << " vs " << expected;
    }
  const double payload = std::bit_cast<double>(0xFFF0000000012345ull);  // signalling, negative
  EXPECT_EQ(Bits(Power(payload, 2.0)), 0xFFF8000000012345ull);
  EXPECT_EQ(Bits(Power(2.0, payload)), 0xFFF8000000012345ull);
  EXPECT_EQ(Bits(Power(payload, signalingNan)), 0xFFF8000000012345ull);  // the base's NaN first
  EXPECT_EQ(Bits(Power(nan, 0.0)), Bits(1.0));
  EXPECT_EQ(Bits(Power(1.0, -nan)), Bits(1.0));
  EXPECT_EQ(Bits(Power(payload, 0.0)), 0xFFF8000000012345ull);
  EXPECT_EQ(Bits(Power(-2.0, 0.5)), 0x7FF8000000000000ull);
  EXPECT_EQ(Bits(Power(-kInf, 0.5)), Bits(kInf));
}

}  // namespace
}  // namespace kelvane
