// PortablePower, the module's own copy of glibc's pow, held to glibc's.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "module/power.h"

namespace kelvane {
namespace {

std::uint64_t Bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Distance in ulps of two finite doubles of the same sign.
std::uint64_t Ulps(double a, double b) {
  const std::uint64_t x = Bits(std::fabs(a)), y = Bits(std::fabs(b));
  return x > y ? x - y : y - x;
}

// Every power the display takes: 1.02^e for the table, k^0.7 for the weights.
TEST(PortablePower, EqualsTheCLibraryOnEveryInputOfTheDisplay) {
  for (int e = -470; e <= 29; ++e) {
    const double k = std::pow(1.02, static_cast<double>(e));
    EXPECT_EQ(Bits(PortablePower(1.02, e)), Bits(k)) << "1.02^" << e;
    EXPECT_EQ(Bits(PortablePower(k, 0.7)), Bits(std::pow(k, 0.7))) << "(1.02^" << e << ")^0.7";
  }
}

// The paths before the main algorithm, and the results that overflow,
// underflow or end up subnormal: glibc's values, bit for bit.
TEST(PortablePower, EqualsTheCLibraryOnSpecialValues) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const double signalingNan = std::bit_cast<double>(0x7ff0000000000001ull);
  const double values[] = {0.0,    -0.0,   1.0,     -1.0,    inf,      -inf,    nan,
                           -nan,   signalingNan, 2.0, -2.0,  0.5,      -0.5,    3.0,
                           -3.0,   1e-310, -1e-310, 0x1p-1074, 1e308,  0x1p63,  0x1p64,
                           -0x1p64, 0x1p-70, -0x1p-70, 0.7,   1.0 / 3, -8.0,    1e300,
                           -1e300, 1.0 + 0x1p-52, 1.0 - 0x1p-53, 1022.5, -1075.5};
  for (double x : values)
    for (double y : values)
      EXPECT_EQ(Bits(PortablePower(x, y)), Bits(std::pow(x, y))) << "pow(" << x << ", " << y << ")";
}

// glibc on x86-64 picks one of two builds of pow by the processor: without
// fused multiply-add its generic code, which PortablePower is, value for
// value; with FMA a variant that rounds about 1 result in 1500 the other
// way. KELVANE_GLIBC_POW=generic says that the run has made glibc take the
// generic code (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA), so nothing may
// differ at all.
TEST(PortablePower, AgreesWithTheCLibraryOnRandomInputs) {
  const char* mode = std::getenv("KELVANE_GLIBC_POW");
  const bool generic = mode != nullptr && std::string(mode) == "generic";
  std::mt19937_64 random(20240611);
  const auto fraction = [&] { return static_cast<double>(random() >> 11) * 0x1p-53; };
  constexpr int kRounds = 200000;
  int differing = 0, compared = 0;
  for (int i = 0; i < kRounds; ++i) {
    const double cases[][2] = {
        {std::ldexp(1.0 + fraction(), static_cast<int>(random() % 129) - 64), 16.0 * fraction() - 8.0},
        {4.0 * fraction(), 0.7},
        {-std::ldexp(1.0 + fraction(), static_cast<int>(random() % 9) - 4),
         static_cast<double>(static_cast<int>(random() % 41) - 20)},
        {std::bit_cast<double>(random()), std::bit_cast<double>(random())},
    };
    for (const auto& [x, y] : cases) {
      const double expected = std::pow(x, y), actual = PortablePower(x, y);
      ++compared;
      if (Bits(expected) == Bits(actual)) continue;
      ++differing;
      ASSERT_FALSE(generic) << "pow(" << std::hexfloat << x << ", " << y << "): " << expected << " vs "
                            << actual;
      ASSERT_TRUE(std::isfinite(expected) && std::isfinite(actual) && Ulps(expected, actual) == 1)
          << std::hexfloat << "pow(" << x << ", " << y << "): " << expected << " vs " << actual;
    }
  }
  EXPECT_LT(differing, compared / 500) << differing << " of " << compared << " differ";
}

}  // namespace
}  // namespace kelvane
