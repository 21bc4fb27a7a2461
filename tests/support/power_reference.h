// References for the power function that share none of its code: x^y in
// quadruple precision from GCC's libquadmath, trusted only away from the
// rounding boundaries of doubles, and integer powers as exact rationals of
// big integers, rounded by hand.
#pragma once

#include <quadmath.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace kelvane::testing {

// powq's x^y rounded to a double, and whether powq lies farther than 2^-100
// of itself from every rounding boundary (a midpoint between neighbouring
// doubles, subnormals and the overflow threshold included), where its own
// error (about 2^-112) cannot move the rounding. For finite x > 0 and finite y.
struct QuadPower {
  double nearest = 0.0;
  bool clear = false;
  __float128 value = 0;
};

inline QuadPower QuadReference(double x, double y) {
  QuadPower r;
  r.value = powq(static_cast<__float128>(x), static_cast<__float128>(y));
  const __float128 q = r.value;
  r.nearest = static_cast<double>(q);  // correctly rounded by libgcc
  const double d = r.nearest;
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double max = std::numeric_limits<double>::max();
  __float128 distance = 0;
  bool any = false;
  const auto consider = [&](__float128 boundary) {
    const __float128 gap = q > boundary ? q - boundary : boundary - q;
    if (!any || gap < distance) distance = gap;
    any = true;
  };
  if (d == inf) {
    consider((static_cast<__float128>(max) + ldexpq(1, 1024)) / 2);
  } else {
    const __float128 above = d == max ? ldexpq(1, 1024) : static_cast<__float128>(std::nextafter(d, inf));
    consider((static_cast<__float128>(d) + above) / 2);
    if (d > 0) consider((static_cast<__float128>(d) + static_cast<__float128>(std::nextafter(d, 0.0))) / 2);
  }
  r.clear = q == 0 || isinfq(q) || distance > q * ldexpq(1, -100);
  return r;
}

// Unsigned big integers, enough for exact integer powers.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t v) {
    while (v != 0) {
      words_.push_back(static_cast<std::uint32_t>(v));
      v >>= 32;
    }
  }
  int BitLength() const {
    return words_.empty() ? 0 : 32 * static_cast<int>(words_.size() - 1) + std::bit_width(words_.back());
  }
  bool Bit(int i) const {
    const std::size_t w = static_cast<std::size_t>(i / 32);
    return i >= 0 && w < words_.size() && (words_[w] >> (i % 32) & 1);
  }
  // Whether any bit below position i is set.
  bool AnyBelow(int i) const {
    for (int b = 0; b < i && b < BitLength(); ++b)
      if (Bit(b)) return true;
    return false;
  }
  BigInteger Times(const BigInteger& o) const {
    BigInteger r(0);
    r.words_.assign(words_.size() + o.words_.size(), 0);
    for (std::size_t i = 0; i < words_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < o.words_.size(); ++j) {
        const std::uint64_t t = std::uint64_t{words_[i]} * o.words_[j] + r.words_[i + j] + carry;
        r.words_[i + j] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
      }
      r.words_[i + o.words_.size()] = static_cast<std::uint32_t>(carry);
    }
    r.Trim();
    return r;
  }
  BigInteger Doubled() const {
    BigInteger r(*this);
    std::uint32_t carry = 0;
    for (std::uint32_t& w : r.words_) {
      const std::uint32_t next = w >> 31;
      w = w << 1 | carry;
      carry = next;
    }
    if (carry) r.words_.push_back(carry);
    return r;
  }
  bool AtLeast(const BigInteger& o) const {
    if (words_.size() != o.words_.size()) return words_.size() > o.words_.size();
    for (std::size_t i = words_.size(); i-- > 0;)
      if (words_[i] != o.words_[i]) return words_[i] > o.words_[i];
    return true;
  }
  BigInteger Minus(const BigInteger& o) const {  // *this >= o
    BigInteger r(*this);
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < r.words_.size(); ++i) {
      std::int64_t t = std::int64_t{r.words_[i]} - (i < o.words_.size() ? o.words_[i] : 0) - borrow;
      borrow = t < 0;
      if (t < 0) t += std::int64_t{1} << 32;
      r.words_[i] = static_cast<std::uint32_t>(t);
    }
    r.Trim();
    return r;
  }
  static BigInteger PowerOfTwo(int e) {
    BigInteger r(0);
    r.words_.assign(static_cast<std::size_t>(e / 32 + 1), 0);
    r.words_.back() = std::uint32_t{1} << (e % 32);
    return r;
  }
  bool IsZero() const { return words_.empty(); }
  BigInteger PlusOne() const {  // on an even number only
    BigInteger r(*this);
    if (r.words_.empty()) r.words_.push_back(0);
    r.words_[0] |= 1;
    return r;
  }

 private:
  void Trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }
  std::vector<std::uint32_t> words_;
};

// The double nearest to (n + a little) 2^t, ties to even, where the little
// is zero unless inexact says that a nonzero remainder lies below n's last
// bit.
inline double RoundBig(const BigInteger& n, long t, bool inexact) {
  const int length = n.BitLength();
  if (length == 0) return 0.0;
  const long top = t + length - 1;
  if (top > 1023) return std::numeric_limits<double>::infinity();
  const long shift = std::max<long>(0, top >= -1022 ? length - 53 : -1074 - t);
  double q = 0.0;  // at most 53 bits: exact
  for (long b = length - 1; b >= shift; --b) q = 2 * q + (n.Bit(static_cast<int>(b)) ? 1 : 0);
  if (shift > 0) {
    const bool half = n.Bit(static_cast<int>(shift - 1));
    const bool below = inexact || n.AnyBelow(static_cast<int>(shift - 1));
    const bool odd = std::fmod(q, 2.0) == 1.0;
    if (half && (below || odd)) q += 1;
  }
  if (t + shift > 1023) return std::numeric_limits<double>::infinity();
  return std::ldexp(q, static_cast<int>(t + shift));
}

// x^e exactly rounded, for finite x > 0 and an integer e. With x = M 2^E,
// M odd: x^e = M^e 2^(E e), or 2^(E e) / M^|e|, divided out by hand to 62
// bits with the remainder kept as a sticky bit.
inline double ExactIntegerPower(double x, int e) {
  int exponent = 0;
  const double fraction = std::frexp(x, &exponent);  // x = fraction 2^exponent, fraction in [0.5, 1)
  auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  long scale = exponent - 53;
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  scale += zeros;
  BigInteger power(1);
  const BigInteger base(m);
  for (int i = 0; i < (e < 0 ? -e : e); ++i) power = power.Times(base);
  if (e >= 0 || m == 1) return RoundBig(e >= 0 ? power : BigInteger(1), scale * e, false);
  // power is odd and above 1, so 2^(bits - 1) < power < 2^bits and the
  // quotient of 2^(bits - 1 + 62) by it has 62 bits.
  const int bits = power.BitLength();
  BigInteger remainder = BigInteger::PowerOfTwo(bits - 1);
  BigInteger quotient(0);
  for (int step = 0; step < 62; ++step) {
    remainder = remainder.Doubled();
    quotient = quotient.Doubled();
    if (remainder.AtLeast(power)) {
      remainder = remainder.Minus(power);
      quotient = quotient.PlusOne();
    }
  }
  return RoundBig(quotient, scale * e - (bits - 1 + 62), !remainder.IsZero());
}

}  // namespace kelvane::testing
