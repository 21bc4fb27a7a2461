// Comparing pictures in tests, and a seeded source of test inputs.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "support/guarded_surface.h"

namespace kelvane::testing {

// Empty when both surfaces hold the same words, else the first pixel that
// differs, with both values.
inline std::string FirstDifference(const GuardedSurface& actual, const GuardedSurface& expected) {
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (actual.at(x, y) != expected.at(x, y)) {
        std::ostringstream out;
        out << "pixel (" << x << ", " << y << ") is 0x" << std::hex << actual.at(x, y)
            << ", expected 0x" << expected.at(x, y);
        return out.str();
      }
  return {};
}

// Number of pixels that differ from `value`.
inline int CountNot(const GuardedSurface& s, std::uint32_t value) {
  int count = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) count += s.at(x, y) != value;
  return count;
}

// A fixed sequence of pseudo-random numbers (a 64-bit linear congruential
// generator), the same on every platform.
class Seeded {
 public:
  explicit Seeded(std::uint64_t seed) : state_(seed * 2862933555777941757u + 3037000493u) {}
  std::uint64_t Next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return state_ >> 11;
  }
  // Uniform in lo .. hi, both included.
  std::int64_t In(std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 1) / 4503599627370496.0; }

 private:
  std::uint64_t state_;
};

}  // namespace kelvane::testing
