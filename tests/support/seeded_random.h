// The tests' one source of seeded inputs: a fixed sequence of pseudo-random
// numbers (a 64-bit linear congruential generator), the same on every
// platform and with every standard library, so a seed always names the same
// case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::testing {

class Seeded {
 public:
  explicit Seeded(std::uint64_t seed) : state_(seed * 2862933555777941757u + 3037000493u) {}
  // 53 bits: the state's high bits, which have the longest periods.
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
  // Uniform in [low, high).
  double Uniform(double low, double high) { return low + (high - low) * Unit(); }
  // 32 bits, for pixels, colours and samples.
  std::uint32_t Word() { return static_cast<std::uint32_t>(Next() >> 21); }
  // 64 bits, for any double's bit pattern.
  std::uint64_t Bits() {
    const std::uint64_t high = Next();
    return high << 11 | Next() >> 42;
  }
  // Uniform in 0 .. n - 1, for 0 < n < 2^32.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>((std::uint64_t{Word()} * n) >> 32); }
  int Below(int n) { return static_cast<int>(Below(static_cast<std::size_t>(n))); }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

}  // namespace kelvane::testing
