// power_check: Power on many random operands against libquadmath's powq,
// or, where powq lies within 2^-100 of a rounding boundary, against the
// multiprecision path at 1536 bits. Too long for the test suite; run by hand:
//
//   power_check [COUNT [THREADS [SEED]]]     (default 100000000 6 1)
//
// Prints how many operands of each kind were compared, how many were
// unclear to powq, how often the fast path left the rounding open, and every
// mismatch (up to 20); exits 1 on any mismatch.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module/power.h"
#include "power_paths.h"
#include "support/power_reference.h"
#include "support/seeded_random.h"

namespace {

using kelvane::Power;
namespace power_paths = kelvane::power_paths;

// Operands are drawn in six kinds that take turns, and each result of Power is compared bit for
// bit with a reference. main splits the count among threads; each one runs Run with its own
// generator and its own Counts, so the tallies need no lock and only the mismatch lines share a
// mutex. main adds up the tallies once every thread has been joined. The order of the names must
// match the cases of the switch in Run, since both are indexed by kind.
constexpr int kKinds = 6;
const char* const kKindNames[kKinds] = {
    "weights k^0.7, k in (0, 4)",   "1.02 +- 1 ulp, integer y",     "x in 2^+-64, y in [-8, 8]",
    "any finite x > 0 and y",       "results near 2^-1080..2^1025", "negative x, integer y",
};

struct Counts {
  std::uint64_t compared[kKinds] = {};
  std::uint64_t unclear = 0, fastUndecided = 0, mismatches = 0;
};

std::mutex printing;

bool Parse(const char* text, std::uint64_t* value) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // strtoull takes "-1" and wraps it to 2^64 - 1, hence the test for a leading minus. An empty
  // argument leaves end at text, and "12x" leaves it at the x.
  if (end == text || *end != '\0' || text[0] == '-') return false;
  *value = v;
  return true;
}

void Report(double x, double y, double actual, double expected, const char* how) {
  std::lock_guard<std::mutex> lock(printing);
  std::printf("MISMATCH Power(%a, %a) = %a, expected %a (%s)\n", x, y, actual, expected, how);
}

// x > 0 finite, y finite.
void CheckPositive(double x, double y, Counts* c) {
  const double actual = Power(x, y);
  // This block only feeds the fastUndecided statistic; operands it skips are still compared below.
  if (x != 1.0 && y != 0.0 && std::fabs(y) < 0x1p64) {
    const power_paths::Approximation a = power_paths::Approximate(x, y);
    if (a.inRange && !power_paths::RoundApproximation(a).decided) ++c->fastUndecided;
  }
  const kelvane::testing::QuadPower reference = kelvane::testing::QuadReference(x, y);
  double expected = reference.nearest;
  const char* how = "powq";
  if (!reference.clear) {
    ++c->unclear;
    // 48 words of 32 bits make the 1536 bits.
    const kelvane::mp::Rounding slow = power_paths::MultiprecisionPower(x, y, 48);
    expected = slow.value;
    how = slow.decided ? "multiprecision" : "multiprecision, undecided";
  }
  // Comparing bits tells 0.0 from -0.0, which == would not.
  if (std::bit_cast<std::uint64_t>(actual) != std::bit_cast<std::uint64_t>(expected)) {
    // The limit counts within one Counts, so it holds per thread; mismatches past it are still
    // counted.
    if (++c->mismatches <= 20) Report(x, y, actual, expected, how);
  }
}

void Run(std::uint64_t count, std::uint64_t seed, Counts* c) {
  kelvane::testing::Seeded random(seed);
  const auto fraction = [&] { return static_cast<double>(random.Next()) * 0x1p-53; };
  const auto between = [&](int low, int high) { return static_cast<int>(random.In(low, high)); };
  const auto anyFinite = [&] {
    for (;;) {
      const double v = std::bit_cast<double>(random.Bits());
      if (std::isfinite(v) && v != 0.0) return v;
    }
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    const int kind = static_cast<int>(i % kKinds);
    ++c->compared[kind];
    switch (kind) {
      // The added 2^-60 keeps x above 0 when the fraction is 0, as CheckPositive requires.
      case 0: CheckPositive(4.0 * fraction() + 0x1p-60, 0.7, c); break;
      case 1: CheckPositive(std::nextafter(1.02, between(0, 1) ? 2.0 : 0.0), between(-2000, 2000), c); break;
      case 2: CheckPositive(std::ldexp(1.0 + fraction(), between(-64, 64)), 16.0 * fraction() - 8.0, c); break;
      case 3: CheckPositive(std::fabs(anyFinite()), anyFinite(), c); break;
      case 4: {
        const double x = std::ldexp(1.0 + fraction(), between(-8, 8));
        // target is the wanted log2 of the result: x = 4 and target = -1080 give y = -540. The low
        // range runs through the subnormals to underflow, the high one crosses overflow at 1024.
        const double target = between(0, 1) ? -1080.0 + 65.0 * fraction() : 1015.0 + 10.0 * fraction();
        // log2(1) is 0 and would make y infinite, so x = 1 gets a fixed exponent.
        CheckPositive(x, x == 1.0 ? 3.0 : target / std::log2(x), c);
        break;
      }
      default: {
        const double x = -std::ldexp(1.0 + fraction(), between(-20, 20));
        const int e = between(-100, 100);
        const double magnitude = Power(-x, e), actual = Power(x, e);
        // For a negative odd e, e % 2 is -1, which still counts as true. Both sides come from
        // Power, so this tests the sign; CheckPositive below tests the magnitude.
        const double expected = e % 2 ? -magnitude : magnitude;
        if (std::bit_cast<std::uint64_t>(actual) != std::bit_cast<std::uint64_t>(expected) &&
            ++c->mismatches <= 20)
          Report(x, e, actual, expected, "sign of the magnitude's power");
        CheckPositive(-x, e, c);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t count = 100000000, threads = 6, seed = 1;
  if (argc > 4 || (argc > 1 && !Parse(argv[1], &count)) || (argc > 2 && !Parse(argv[2], &threads)) ||
      (argc > 3 && !Parse(argv[3], &seed)) || threads == 0 || threads > 256) {
    std::fputs("usage: power_check [COUNT [THREADS (1-256) [SEED]]]\n", stderr);
    return 2;
  }
  // Sized before any thread starts, because the workers hold pointers to its elements.
  std::vector<Counts> counts(threads);
  std::vector<std::thread> workers;
  // The first count % threads workers take one operand more: 10 over 4 threads gives 3, 3, 2, 2.
  for (std::uint64_t t = 0; t < threads; ++t)
    workers.emplace_back(Run, count / threads + (t < count % threads ? 1 : 0), seed * 1000003 + t, &counts[t]);
  for (std::thread& w : workers) w.join();
  Counts total;
  for (const Counts& c : counts) {
    for (int k = 0; k < kKinds; ++k) total.compared[k] += c.compared[k];
    total.unclear += c.unclear;
    total.fastUndecided += c.fastUndecided;
    total.mismatches += c.mismatches;
  }
  std::uint64_t all = 0;
  for (int k = 0; k < kKinds; ++k) {
    std::printf("%12llu  %s\n", static_cast<unsigned long long>(total.compared[k]), kKindNames[k]);
    all += total.compared[k];
  }
  std::printf("%12llu  operands in all (seed %llu)\n", static_cast<unsigned long long>(all),
              static_cast<unsigned long long>(seed));
  std::printf("%12llu  unclear to powq, checked at 1536 bits\n", static_cast<unsigned long long>(total.unclear));
  std::printf("%12llu  left open by the fast path (taken by the slow one)\n",
              static_cast<unsigned long long>(total.fastUndecided));
  std::printf("%12llu  mismatches\n", static_cast<unsigned long long>(total.mismatches));
  return total.mismatches == 0 ? 0 : 1;
}
