// The slow path of Power, exact where the fast one leaves the rounding open.
//
// Taken only when the double-double bound leaves the rounding open, about
// once in 2^40 calls.
//
// A result can lie exactly on a rounding boundary (a double, or a midpoint
// between two, on the normal or the subnormal grid) only if it is a dyadic
// rational. With x = M 2^E (M odd) and y = n / 2^k (n odd when k > 0), x^y
// is rational only if x has a rational 2^k-th root a 2^(E / 2^k) (a odd),
// since n and 2^k are coprime; then x^y = a^n 2^(n E / 2^k), dyadic when
// n >= 0 or a = 1, and on a boundary only if a^n < 2^54. Those cases are
// rounded exactly in integers. Every other result lies off every boundary,
// so a precise enough approximation decides it: multiprecision at 192, 384,
// 768 and 1536 bits in turn.
#include <bit>
#include <cstdint>
#include <initializer_list>

#include "ieee_double.h"
#include "multiprecision.h"
#include "power_paths.h"

namespace kelvane::power_paths {
namespace {

constexpr std::uint64_t kTwoTo54 = std::uint64_t{1} << 54;

// v = M 2^E with M odd, for finite v != 0 (the sign ignored).
void SplitOdd(double v, std::uint64_t* m, int* e) {
  const std::uint64_t significand = ieee::Significand(v);
  const int zeros = std::countr_zero(significand);
  *m = significand >> zeros;
  *e = ieee::IntegerExponent(v) + zeros;
}

// The integer square root of v < 2^54, when v is a perfect square.
bool ExactSquareRoot(std::uint64_t v, std::uint64_t* root) {
  std::uint64_t low = 0, high = std::uint64_t{1} << 27;  // root < 2^27
  while (low < high) {
    const std::uint64_t mid = (low + high + 1) / 2;
    if (mid * mid <= v) low = mid;
    else high = mid - 1;
  }
  *root = low;
  return low * low == v;
}

// p 2^t rounded to the nearest double, ties to even, for 0 < p < 2^54.
double RoundScaled(std::uint64_t p, std::int64_t t) {
  if (t > 2000) return mp::ScaleByPowerOfTwo(1.0, 1100);  // +inf
  if (t < -2000) return 0.0;
  const int scale = static_cast<int>(t);
  const int length = std::bit_width(p);
  const int shift = scale + length - 1 >= -1022 ? length - 53 : -1074 - scale;
  if (shift <= 0) return mp::ScaleByPowerOfTwo(mp::ExactToDouble(p), scale);
  if (shift > 60) return 0.0;  // below half of the smallest subnormal
  std::uint64_t q = p >> shift;
  const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (q & 1))) ++q;
  return mp::ScaleByPowerOfTwo(mp::ExactToDouble(q), scale + shift);
}

}  // namespace

bool DyadicPower(double x, double y, double* result) {
  std::uint64_t m = 0, yOdd = 0;
  int e = 0, yExponent = 0;
  SplitOdd(x, &m, &e);
  SplitOdd(y, &yOdd, &yExponent);
  const bool negative = y < 0.0;
  std::int64_t n = 0;
  if (yExponent >= 0) {
    // An integer y. From 2^20 on only a power of two could give a boundary,
    // and then |E y| >= 2^20 puts it far outside the range.
    if (yExponent + std::bit_width(yOdd) > 20) {
      if (m != 1) return false;
      *result = (e > 0) != negative ? mp::ScaleByPowerOfTwo(1.0, 1100) : 0.0;
      return true;
    }
    n = static_cast<std::int64_t>(yOdd << yExponent);
  } else {
    // A 2^k-th root: M must be a perfect 2^k-th power (impossible for
    // M >= 3 and k >= 6, as 3^64 > 2^53) and 2^k must divide E (|E| < 2^11).
    const int k = -yExponent;
    if (k > 11) return false;
    for (int i = 0; i < k; ++i) {
      if (e % 2 != 0 || !ExactSquareRoot(m, &m)) return false;
      e /= 2;
    }
    n = static_cast<std::int64_t>(yOdd);
  }
  if (negative) n = -n;
  if (m == 1) {
    // A power of two; |n| < 2^53 and |E| < 2^11 keep n E within 64 bits.
    *result = RoundScaled(1, n * e);
    return true;
  }
  if (n < 0) return false;  // 1 / a^|n| with a odd > 1 is not dyadic
  std::uint64_t p = 1;
  for (std::int64_t i = 0; i < n; ++i) {
    if (p > (kTwoTo54 - 1) / m) return false;
    p *= m;
  }
  *result = RoundScaled(p, n * e);
  return true;
}

mp::Rounding MultiprecisionPower(double x, double y, int limbs) {
  const mp::Number z = mp::Mul(mp::FromDouble(y, limbs), mp::Log(x, limbs), limbs);
  // About 2^15 |limbs| eta at most (module/multiprecision.h): from ln 2
  // and the logarithm's series, |z| <= 760 and |k| <= 1100 times ln 2 in
  // the exponential, and its eight squarings; 2^(48 - 32 limbs) has 2^20 to
  // spare: the value is known to within 2^48 units of its last bit, which
  // the rounding's 49 noise bits cover.
  return mp::RoundToDouble(mp::Exp(z, limbs), limbs, 49);
}

double SlowPower(double x, double y) {
  double exact = 0.0;
  if (DyadicPower(x, y, &exact)) return exact;
  mp::Rounding r;
  for (int limbs : {6, 12, 24, 48}) {
    r = MultiprecisionPower(x, y, limbs);
    if (r.decided) return r.value;
  }
  // Only an input within 2^-1488 of a boundary without lying on it gets
  // here; no such input is known, and its nearest double is still this one
  // or its neighbour.
  return r.value;
}

}  // namespace kelvane::power_paths
