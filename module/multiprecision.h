// Binary floating point of many words, for the power function's slow path
// and for making its tables at compile time (everything here is constexpr).
// A precision of n limbs carries 32n bits; the stack holds every number, so
// nothing is allocated.
//
// Every operation truncates its exact result to 32n bits, a relative error
// below 2^(1 - 32n) (eta below). Series stop once a term falls below
// 2^-(32n + 8) of the sum, and the terms of each fall at least geometrically
// by a factor of 1/9 or better, so each stopped tail is below eta as well.
#pragma once

#include <bit>
#include <cstdint>

#include "ieee_double.h"

namespace kelvane::mp {

inline constexpr int kMaxLimbs = 48;

// (-1)^negative * mantissa * 2^exponent, the mantissa the integer
// sum of limb[i] * 2^(32 i) over the precision's limbs, with its top bit
// (bit 32n - 1) set; or zero.
struct Number {
  bool zero = true;
  bool negative = false;
  int exponent = 0;
  std::uint32_t limb[kMaxLimbs] = {};
};

namespace detail {

constexpr int FloorDiv32(int v) { return v >= 0 ? v / 32 : -((31 - v) / 32); }

// Bits pos .. pos + 63 of the integer w[0 .. count), zero outside it.
constexpr std::uint64_t Bits64(const std::uint32_t* w, int count, int pos) {
  const int q = FloorDiv32(pos), s = pos - 32 * q;
  std::uint64_t part[3] = {};
  for (int i = 0; i < 3; ++i)
    if (q + i >= 0 && q + i < count) part[i] = w[q + i];
  const std::uint64_t low = part[0] | part[1] << 32;
  return s == 0 ? low : (low >> s) | (part[2] << (64 - s));
}

constexpr std::uint32_t Bits32(const std::uint32_t* w, int count, int pos) {
  return static_cast<std::uint32_t>(Bits64(w, count, pos));
}

constexpr int Bit(const std::uint32_t* w, int count, int pos) {
  return static_cast<int>(Bits64(w, count, pos) & 1);
}

}  // namespace detail

// The integer w[0 .. count) times 2^exponent, truncated toward zero to n limbs.
constexpr Number FromWide(bool negative, int exponent, const std::uint32_t* w, int count, int n) {
  Number r;
  int top = count - 1;
  while (top >= 0 && w[top] == 0) --top;
  if (top < 0) return r;
  const int topBit = 32 * top + 31 - std::countl_zero(w[top]);
  const int shift = topBit - (32 * n - 1);
  for (int i = 0; i < n; ++i) r.limb[i] = detail::Bits32(w, count, 32 * i + shift);
  r.zero = false;
  r.negative = negative;
  r.exponent = exponent + shift;
  return r;
}

// Position of the top bit: the value lies in [2^Top, 2^(Top + 1)).
constexpr int Top(const Number& a, int n) { return a.exponent + 32 * n - 1; }

constexpr Number Negated(Number a) {
  a.negative = !a.negative;
  return a;
}

constexpr Number Scaled(Number a, int power) {
  if (!a.zero) a.exponent += power;
  return a;
}

constexpr Number FromInteger(std::uint64_t v, bool negative, int n) {
  const std::uint32_t w[2] = {static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(v >> 32)};
  return FromWide(negative, 0, w, 2, n);
}

// Exact for n >= 2.
constexpr Number FromDouble(double d, int n) {
  return Scaled(FromInteger(ieee::Significand(d), ieee::SignBit(d), n), ieee::IntegerExponent(d));
}

// v as a double, exactly, for v <= 2^53: two 32-bit signed conversions, which
// SSE2 has on 32-bit x86 too (a 64-bit one would go through the x87 unit).
constexpr double ExactToDouble(std::uint64_t v) {
  return static_cast<double>(static_cast<std::int32_t>(v >> 26)) * 0x1p26 +
         static_cast<double>(static_cast<std::int32_t>(v & 0x3FFFFFF));
}

// 2^e for -1022 <= e <= 1023.
constexpr double PowerOfTwo(int e) { return ieee::FromParts(false, e + ieee::kExponentBias, 0); }

// v * 2^e, exact whenever the result is representable (every step before the
// last one moves away from the edge that the last one may cross).
constexpr double ScaleByPowerOfTwo(double v, int e) {
  while (e > 600) {
    v *= PowerOfTwo(600);
    e -= 600;
  }
  while (e < -600) {
    v *= PowerOfTwo(-600);
    e += 600;
  }
  return v * PowerOfTwo(e);
}

// An approximation (53 bits, truncated) of a whose magnitude is below 2^1000.
constexpr double ToDouble(const Number& a, int n) {
  if (a.zero) return 0.0;
  const double v = ExactToDouble(detail::Bits64(a.limb, n, 32 * n - 53) & ((std::uint64_t{1} << 53) - 1));
  const double r = ScaleByPowerOfTwo(v, a.exponent + 32 * n - 53);
  return a.negative ? -r : r;
}

constexpr Number Mul(const Number& a, const Number& b, int n) {
  if (a.zero || b.zero) return {};
  std::uint32_t w[2 * kMaxLimbs] = {};
  for (int i = 0; i < n; ++i) {
    std::uint64_t carry = 0;
    for (int j = 0; j < n; ++j) {
      const std::uint64_t t = std::uint64_t{a.limb[i]} * b.limb[j] + w[i + j] + carry;
      w[i + j] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    w[i + n] = static_cast<std::uint32_t>(carry);
  }
  return FromWide(a.negative != b.negative, a.exponent + b.exponent, w, 2 * n, n);
}

// The larger operand keeps every bit plus a guard word; the smaller loses
// only bits more than 32 below the larger's last, so even a cancelling
// subtraction stays within the one final truncation.
constexpr Number Add(const Number& x, const Number& y, int n) {
  if (x.zero) return y;
  if (y.zero) return x;
  const bool swap = y.exponent > x.exponent;
  const Number& a = swap ? y : x;
  const Number& b = swap ? x : y;
  const int d = a.exponent - b.exponent;
  std::uint32_t wa[kMaxLimbs + 2] = {}, wb[kMaxLimbs + 2] = {};
  for (int i = 0; i < n; ++i) wa[i + 1] = a.limb[i];
  for (int k = 0; k < n + 2; ++k) wb[k] = detail::Bits32(b.limb, n, 32 * k - 32 + d);
  std::uint32_t w[kMaxLimbs + 2] = {};
  bool negative = a.negative;
  if (a.negative == b.negative) {
    std::uint64_t carry = 0;
    for (int k = 0; k < n + 2; ++k) {
      const std::uint64_t t = std::uint64_t{wa[k]} + wb[k] + carry;
      w[k] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
  } else {
    int k = n + 1;
    while (k >= 0 && wa[k] == wb[k]) --k;
    if (k < 0) return {};
    const bool aLarger = wa[k] > wb[k];
    const std::uint32_t* big = aLarger ? wa : wb;
    const std::uint32_t* small = aLarger ? wb : wa;
    if (!aLarger) negative = b.negative;
    std::int64_t borrow = 0;
    for (int i = 0; i < n + 2; ++i) {
      std::int64_t t = std::int64_t{big[i]} - small[i] - borrow;
      borrow = t < 0 ? 1 : 0;
      if (t < 0) t += std::int64_t{1} << 32;
      w[i] = static_cast<std::uint32_t>(t);
    }
  }
  return FromWide(negative, a.exponent - 32, w, n + 2, n);
}

constexpr Number Sub(const Number& a, const Number& b, int n) { return Add(a, Negated(b), n); }

constexpr Number MulSmall(const Number& a, std::uint32_t k, int n) {
  if (a.zero || k == 0) return {};
  std::uint32_t w[kMaxLimbs + 1] = {};
  std::uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t t = std::uint64_t{a.limb[i]} * k + carry;
    w[i] = static_cast<std::uint32_t>(t);
    carry = t >> 32;
  }
  w[n] = static_cast<std::uint32_t>(carry);
  return FromWide(a.negative, a.exponent, w, n + 1, n);
}

// a / k, k > 0: the quotient of a's mantissa times 2^32, so one word more
// than the result keeps.
constexpr Number DivSmall(const Number& a, std::uint32_t k, int n) {
  if (a.zero) return {};
  std::uint32_t w[kMaxLimbs + 1] = {};
  std::uint64_t remainder = 0;
  for (int i = n; i >= 0; --i) {
    const std::uint64_t current = remainder << 32 | (i > 0 ? a.limb[i - 1] : 0u);
    w[i] = static_cast<std::uint32_t>(current / k);
    remainder = current % k;
  }
  return FromWide(a.negative, a.exponent - 32, w, n + 1, n);
}

// Whether |term| is below 2^-(32n + 8) of |sum|: where a series stops.
constexpr bool Negligible(const Number& term, const Number& sum, int n) {
  return term.zero || (!sum.zero && Top(term, n) < Top(sum, n) - 32 * n - 8);
}

// 1 / d by Newton's iteration r <- r + r (1 - d r), which doubles the
// number of correct bits from the 52 of the double start each time. The
// rounding of each step is corrected by the next; the last leaves about
// 3 eta.
constexpr Number Reciprocal(const Number& d, int n) {
  Number r = FromDouble(1.0 / ToDouble(d, n), n);
  const Number one = FromInteger(1, false, n);
  for (int bits = 50; bits < 32 * n + 32; bits *= 2) r = Add(r, Mul(r, Sub(one, Mul(d, r, n), n), n), n);
  return r;
}

// ln 2 = 2 atanh(1/3) = 2 sum over k of 3^-(2k+1) / (2k + 1).
constexpr Number Ln2(int n) {
  Number power = DivSmall(FromInteger(1, false, n), 3, n);
  Number sum = power;
  for (std::uint32_t k = 1;; ++k) {
    power = DivSmall(power, 9, n);
    const Number term = DivSmall(power, 2 * k + 1, n);
    if (Negligible(term, sum, n)) break;
    sum = Add(sum, term, n);
  }
  return Scaled(sum, 1);
}

// x = m 2^e with m in [sqrt(1/2), sqrt(2)), for a finite x > 0; m exact.
constexpr void SplitForLog(double x, double* m, int* e) {
  const bool subnormal = ieee::BiasedExponent(x) == 0;  // made normal first
  const double normal = subnormal ? x * 0x1p64 : x;
  double mantissa = ieee::FromParts(false, ieee::kExponentBias, ieee::Fraction(normal));  // in [1, 2)
  int exponent = ieee::BiasedExponent(normal) - ieee::kExponentBias - (subnormal ? 64 : 0);
  if (mantissa > 1.4142135623730951) {  // the double just above sqrt(2)
    mantissa *= 0.5;
    ++exponent;
  }
  *m = mantissa;
  *e = exponent;
}

// ln x for a finite x > 0: e ln 2 + 2 atanh(s), s = (m - 1) / (m + 1),
// |s| <= 0.172, so each term of the series is below 0.03 of the one before.
// When e != 0, |ln m| <= |e ln 2| / 2, so the sum cancels no more than one
// bit; about 10 eta in all.
constexpr Number Log(double x, int n) {
  double m = 1.0;
  int e = 0;
  SplitForLog(x, &m, &e);
  Number sum;
  if (m != 1.0) {
    const Number numerator = FromDouble(m - 1.0, n);  // exact: m within a factor 2 of 1
    const Number denominator = Add(FromDouble(m, n), FromInteger(1, false, n), n);  // exact
    const Number s = Mul(numerator, Reciprocal(denominator, n), n);
    const Number s2 = Mul(s, s, n);
    Number power = s;
    sum = s;
    for (std::uint32_t k = 1;; ++k) {
      power = Mul(power, s2, n);
      const Number term = DivSmall(power, 2 * k + 1, n);
      if (Negligible(term, sum, n)) break;
      sum = Add(sum, term, n);
    }
    sum = Scaled(sum, 1);
  }
  if (e != 0) {
    Number multiple = MulSmall(Ln2(n), static_cast<std::uint32_t>(e < 0 ? -e : e), n);
    multiple.negative = e < 0;
    sum = Add(multiple, sum, n);
  }
  return sum;
}

// e^z for |z| < 2000: z = k ln 2 + r with |r| <= 0.35, then e^r as the
// square, eight times over, of the Taylor series at r / 256. Squaring
// doubles a relative error, so the series' few eta become at most 2^8 times
// that; k ln 2 adds |k| times the error of ln 2, absolute, to r.
constexpr Number Exp(const Number& z, int n) {
  const double estimate = ToDouble(z, n) * 1.4426950408889634;
  const int k = static_cast<int>(estimate + (estimate < 0 ? -0.5 : 0.5));
  Number r = z;
  if (k != 0) {
    Number multiple = MulSmall(Ln2(n), static_cast<std::uint32_t>(k < 0 ? -k : k), n);
    multiple.negative = k < 0;
    r = Sub(z, multiple, n);
  }
  r = Scaled(r, -8);
  const Number one = FromInteger(1, false, n);
  Number sum = one, term = one;
  for (std::uint32_t i = 1;; ++i) {
    term = DivSmall(Mul(term, r, n), i, n);
    if (Negligible(term, sum, n)) break;
    sum = Add(sum, term, n);
  }
  for (int i = 0; i < 8; ++i) sum = Mul(sum, sum, n);
  return Scaled(sum, k);
}

// Rounding a > 0 to a double. The result's last bit sits at bit b of the
// mantissa (b > 0 always, since 32n > 53); the bits below it decide.
struct Rounding {
  double value = 0.0;
  bool decided = false;
};

// With noiseBits = 0: the double nearest to a, ties to even (decided is
// always true). With noiseBits = g > 0: a is taken as known only to within
// 2^(g - 1) units of its last bit, and decided says whether every value in
// that interval rounds to the same double, which value then holds.
// Overflow gives +inf; below the normal range the grid is that of the
// subnormals.
constexpr Rounding RoundToDouble(const Number& a, int n, int noiseBits) {
  Rounding r;
  if (a.zero) {
    r.decided = true;
    return r;
  }
  const int top = Top(a, n);
  const int b = top >= -1022 ? 32 * n - 53 : -1074 - a.exponent;
  const int half = detail::Bit(a.limb, n, b - 1);
  // Bits between the noise and the half bit: all zero, all one, or mixed.
  bool allZero = true, allOne = true;
  for (int i = noiseBits; i <= b - 2; ++i) {
    if (detail::Bit(a.limb, n, i)) allZero = false;
    else allOne = false;
    if (!allZero && !allOne) break;
  }
  std::uint64_t q = b >= 32 * n ? 0 : detail::Bits64(a.limb, n, b);
  if (noiseBits == 0) {
    r.decided = true;
    // A tie (the half bit alone) goes to the even neighbour.
    if (half && (!allZero || (q & 1))) ++q;
  } else {
    r.decided = half ? !allZero : !allOne;
    if (half) ++q;
  }
  const double v = ScaleByPowerOfTwo(ExactToDouble(q), a.exponent + b);
  r.value = a.negative ? -v : v;
  return r;
}

}  // namespace kelvane::mp
