// Power, the module's correctly rounded x^y, and the fast path inside it.
//
// The special operands of C's Annex F, then x^y = e^(y ln x) in
// double-double with a proven error bound and a rounding test; what the
// test cannot decide goes to the slow exact path (module/power_exact.cpp).
#include "module/power.h"

#include <bit>
#include <cstdint>

#include "double_double.h"
#include "ieee_double.h"
#include "multiprecision.h"
#include "power_paths.h"

namespace kelvane {
namespace {

using dd::DoubleDouble;

// The tables and constants below are computed at compile time by the
// multiprecision code at 256 bits and rounded to double-double: each is
// within u^2 = 2^-106 of its exact value, relative.
constexpr int kLimbs = 8;

constexpr DoubleDouble Rounded(const mp::Number& a) {
  const double hi = mp::RoundToDouble(a, kLimbs, 0).value;
  return {hi, mp::RoundToDouble(mp::Sub(a, mp::FromDouble(hi, kLimbs), kLimbs), kLimbs, 0).value};
}

constexpr DoubleDouble Inverse(std::uint32_t k) {
  return Rounded(mp::DivSmall(mp::FromInteger(1, false, kLimbs), k, kLimbs));
}

// ln(i / 64) for i = 45 .. 91, the centres of the logarithm's reduction.
constexpr int kFirstCentre = 45, kCentres = 47;
struct LogTable {
  DoubleDouble entry[kCentres];
};
constexpr LogTable MakeLogTable() {
  LogTable t;
  for (int i = 0; i < kCentres; ++i) t.entry[i] = Rounded(mp::Log((kFirstCentre + i) / 64.0, kLimbs));
  return t;
}

// 2^(j / 64) for j = 0 .. 63.
struct ExpTable {
  DoubleDouble entry[64];
};
constexpr ExpTable MakeExpTable() {
  ExpTable t;
  const mp::Number ln2 = mp::Ln2(kLimbs);
  for (std::uint32_t j = 0; j < 64; ++j)
    t.entry[j] = Rounded(mp::Exp(mp::Scaled(mp::MulSmall(ln2, j, kLimbs), -6), kLimbs));
  return t;
}

// ln 2 / 64 as c0 + c1 + c2, with c0 and c1 of 35 significant bits so that
// N c0 and N c1 are exact for |N| < 2^17.
struct Ln2Over64 {
  double part[3];
};
constexpr double Truncated35(double v) {
  constexpr int kDropped = ieee::kFractionBits + 1 - 35;
  return ieee::FromBits(ieee::Bits(v) & ~((std::uint64_t{1} << kDropped) - 1));
}
constexpr Ln2Over64 MakeLn2Over64() {
  mp::Number rest = mp::Scaled(mp::Ln2(kLimbs), -6);
  Ln2Over64 c{};
  for (int i = 0; i < 3; ++i) {
    const double nearest = mp::RoundToDouble(rest, kLimbs, 0).value;
    c.part[i] = i < 2 ? Truncated35(nearest) : nearest;
    rest = mp::Sub(rest, mp::FromDouble(c.part[i], kLimbs), kLimbs);
  }
  return c;
}

constexpr LogTable kLogTable = MakeLogTable();
constexpr ExpTable kExpTable = MakeExpTable();
constexpr Ln2Over64 kLn2Over64 = MakeLn2Over64();
constexpr DoubleDouble kLn2 = Rounded(mp::Ln2(kLimbs));
constexpr DoubleDouble kInverse3 = Inverse(3), kInverse5 = Inverse(5), kInverse7 = Inverse(7);
constexpr DoubleDouble kInverse6 = Inverse(6), kInverse24 = Inverse(24), kInverse120 = Inverse(120);
constexpr double k64OverLn2 = 92.332482616893658;  // only picks N; any nearby value would do

using ieee::Bits;
using ieee::kQuietBit;
using ieee::kSignBit;

constexpr double kInfinity = ieee::FromParts(false, ieee::kMaxBiasedExponent, 0);
constexpr std::uint64_t kInfinityBits = Bits(kInfinity);

// Above the infinity's bits with the sign cleared: the fraction of a NaN is
// not 0.
bool IsNaN(double v) { return (Bits(v) & ~kSignBit) > kInfinityBits; }
bool IsInfinite(double v) { return (Bits(v) & ~kSignBit) == kInfinityBits; }
double Quieted(double v) { return ieee::FromBits(Bits(v) | kQuietBit); }
bool IsSignaling(double v) { return IsNaN(v) && (Bits(v) & kQuietBit) == 0; }

enum class Parity { kNotInteger, kOdd, kEven };

// Of a finite y, read from its bits.
Parity ParityOf(double y) {
  const int exponent = ieee::IntegerExponent(y);  // y = m 2^exponent, m < 2^53
  if (y == 0.0 || exponent >= 1) return Parity::kEven;
  if (exponent <= -53) return Parity::kNotInteger;
  const std::uint64_t mantissa = ieee::Significand(y);
  if (mantissa & ((std::uint64_t{1} << -exponent) - 1)) return Parity::kNotInteger;
  return (mantissa >> -exponent & 1) ? Parity::kOdd : Parity::kEven;
}

// ln x for finite x > 0. With x = m 2^e, m in [sqrt(1/2), sqrt(2)) and c =
// i/64 the nearest centre to m (|m - c| <= 2^-7): ln x = e ln 2 + ln c +
// 2 atanh(s), s = (m - c) / (m + c), |s| < 2^-7.49, and
// 2 atanh(s) = 2 s (1 + s^2/3 + s^4/5 + ...), stopped after s^16/17, whose
// successor is below 2^-135 of the sum.
//
// Error, relative, in units of u^2 = 2^-106: m - c exact (Sterbenz), m + c
// exact as a two-sum; s 8; s^2 23; the series 2 (its part beyond s^6/7,
// below 2^-44, in plain doubles, adds under 2^-110); times s 17.1. Where
// c != 1 the sum with ln c (1) cancels at most one bit (|ln c| and
// |2 atanh s| are at most 2 |ln m|): 37.2 with the addition. Where e != 0,
// |ln m| <= |e ln 2| / 2, so |e ln 2| <= 2 |ln x|: 48.2 in all.
DoubleDouble Log(double x) {
  double m = 1.0;
  int e = 0;
  mp::SplitForLog(x, &m, &e);
  const int i = static_cast<int>(m * 64.0 + 0.5);
  const double c = i * 0x1p-6;
  const DoubleDouble s = dd::Divide(m - c, dd::TwoSum(m, c));
  const DoubleDouble s2 = dd::Mul(s, s);
  const double u = s2.hi;
  const double tail = u * (1.0 / 9 + u * (1.0 / 11 + u * (1.0 / 13 + u * (1.0 / 15 + u * (1.0 / 17)))));
  DoubleDouble p = dd::AddDouble(kInverse7, tail);
  p = dd::Add(dd::Mul(p, s2), kInverse5);
  p = dd::Add(dd::Mul(p, s2), kInverse3);
  p = dd::AddDouble(dd::Mul(p, s2), 1.0);
  const DoubleDouble atanh = dd::Mul(p, s);
  DoubleDouble log = dd::Add(kLogTable.entry[i - kFirstCentre], {2.0 * atanh.hi, 2.0 * atanh.lo});
  if (e != 0) log = dd::Add(dd::MulDouble(kLn2, static_cast<double>(e)), log);
  return log;
}

// e^z = 2^k 2^(j/64) e^r for |z.hi| <= 760: N = 64 k + j, the integer
// nearest to z 64/ln 2 (|N| < 2^17), r = z - N ln 2/64, |r| < 2^-7.5, and
// e^r by its Taylor series up to r^11/11! (the next term is below 2^-118).
//
// Error of r, absolute: N c0 and N c1 exact, z.hi - N c0 exact (Sterbenz),
// N c2 and the ln 2/64 split together below 2^-113, the additions 3 u^2 of
// |r|: below 2^-112 beside the error that z brings. Error of the rest,
// relative in u^2: the series 4 (the final additions dominate; the terms
// from r^6 on, in plain doubles, are below 2^-52 and add under 0.5), the
// table 1, the product 7: 12.
struct ScaledDoubleDouble {
  DoubleDouble value;
  int exponent;
};
ScaledDoubleDouble Exp(DoubleDouble z) {
  const double t = z.hi * k64OverLn2;
  const int n = static_cast<int>(t + (t < 0 ? -0.5 : 0.5));
  const double a = z.hi - n * kLn2Over64.part[0];
  DoubleDouble r = dd::TwoSum(a, -(n * kLn2Over64.part[1]));
  r = dd::Add(r, dd::TwoSum(z.lo, -(n * kLn2Over64.part[2])));
  const double h = r.hi;
  const double w =
      1.0 / 720 +
      h * (1.0 / 5040 + h * (1.0 / 40320 + h * (1.0 / 362880 + h * (1.0 / 3628800 + h * (1.0 / 39916800)))));
  DoubleDouble p = dd::AddDouble(kInverse120, h * w);
  p = dd::Add(dd::Mul(p, r), kInverse24);
  p = dd::Add(dd::Mul(p, r), kInverse6);
  p = dd::AddDouble(dd::Mul(p, r), 0.5);
  p = dd::AddDouble(dd::Mul(p, r), 1.0);
  p = dd::AddDouble(dd::Mul(p, r), 1.0);
  const int j = n & 63;  // two's complement: n = 64 k + j with 0 <= j < 64
  return {dd::Mul(kExpTable.entry[j], p), (n - j) / 64};
}

// x > 0 finite, |x| != 1; y finite and nonzero.
double PositivePower(double x, double y) {
  if (!(y < 0x1p64 && y > -0x1p64)) {
    // |ln x| >= 2^-53, so |y ln x| >= 2^11: far beyond either end.
    return (x > 1.0) == (y > 0.0) ? kInfinity : 0.0;
  }
  const power_paths::Approximation a = power_paths::Approximate(x, y);
  if (!a.inRange) return (x > 1.0) == (y > 0.0) ? kInfinity : 0.0;
  const mp::Rounding r = power_paths::RoundApproximation(a);
  return r.decided ? r.value : power_paths::SlowPower(x, y);
}

}  // namespace

namespace power_paths {

// z = y ln x carries the logarithm's 48.2 u^2 and the product's 3: an
// absolute error of 51.2 u^2 |z| < 2^-100 |z|, which e^z turns into the
// same relative error; with the exponential's own 12 u^2 and r's 2^-112
// the result is within (|z| + 1) 2^-100. The bound used is 8 times that.
Approximation Approximate(double x, double y) {
  const DoubleDouble z = dd::MulDouble(Log(x), y);
  Approximation a;
  if (!(z.hi <= 720.0 && z.hi >= -760.0)) return a;  // e^720 > 2^1024, e^-760 < 2^-1096
  const ScaledDoubleDouble e = Exp(z);
  a.inRange = true;
  a.value = e.value;
  a.exponent = e.exponent;
  a.bound = ((z.hi < 0 ? -z.hi : z.hi) + 1.0) * 0x1p-97;
  return a;
}

// The grid of the result near v = hi + lo, in the unscaled domain: the
// spacing u of doubles in v's binade (the one below hi when hi is a power of
// two and lo pulls under it), or that of the subnormals. q, the grid point
// nearest hi, and offset = v - q decide: v 2^k rounds to q, q + u or q - u
// unless the offset's distance from +-u/2 is within the error bound (plus
// the rounding of the offset itself).
mp::Rounding RoundApproximation(const Approximation& a) {
  const DoubleDouble v = a.value;
  const int k = a.exponent;
  int binade = ieee::BiasedExponent(v.hi) - ieee::kExponentBias;  // v.hi is normal: about 0.7 to 1.5
  if (ieee::Fraction(v.hi) == 0 && v.lo < 0.0) --binade;
  const bool normal = binade + k >= -1022;
  const double u = mp::PowerOfTwo(normal ? binade - ieee::kFractionBits : -1074 - k);
  double q = v.hi, rest = 0.0;
  if (!normal && u > mp::PowerOfTwo(ieee::IntegerExponent(v.hi))) {  // u above ulp(hi)
    // hi / u < 2^52 is exact, and adding 2^52 rounds it to an integer, ties to even.
    const double units = (v.hi / u + 0x1p52) - 0x1p52;
    q = units * u;
    rest = v.hi - q;  // exact: both are multiples of ulp(hi) and close
  }
  const double offset = rest + v.lo;
  const double margin = a.bound * v.hi * 1.001 + u * 0x1p-50;
  const double half = 0.5 * u;
  mp::Rounding r;
  if (offset > half + margin) {
    q += u;
  } else if (offset < -half - margin) {
    q -= u;
  } else if (!(offset < half - margin && offset > -half + margin)) {
    return r;
  }
  r.decided = true;
  r.value = mp::ScaleByPowerOfTwo(q, k);  // q has at most 53 bits on the result's grid: exact or +inf
  return r;
}

}  // namespace power_paths

double Power(double x, double y) {
  // 1 even for a quiet NaN on the other side; a signalling one still
  // signals, as IEEE 754 has it (and glibc).
  if ((y == 0.0 && !IsSignaling(x)) || (x == 1.0 && !IsSignaling(y))) return 1.0;
  if (IsNaN(x)) return Quieted(x);
  if (IsNaN(y)) return Quieted(y);
  const double magnitude = ieee::FromBits(Bits(x) & ~kSignBit);
  const bool negativeBase = ieee::SignBit(x);
  if (IsInfinite(y)) {
    if (magnitude == 1.0) return 1.0;
    return (magnitude > 1.0) == (y > 0.0) ? kInfinity : 0.0;
  }
  const Parity parity = ParityOf(y);
  const bool odd = parity == Parity::kOdd;
  if (magnitude == 0.0 || IsInfinite(x)) {
    // 0^y and inf^y: 0 or inf by the sign of y (reversed for 0), keeping
    // the base's sign under an odd integer exponent.
    const bool large = (magnitude == 0.0) == (y < 0.0);
    const double result = large ? kInfinity : 0.0;
    return negativeBase && odd ? -result : result;
  }
  if (negativeBase && parity == Parity::kNotInteger) return ieee::FromBits(kInfinityBits | kQuietBit);
  if (magnitude == 1.0) return negativeBase && odd ? -1.0 : 1.0;
  const double result = PositivePower(magnitude, y);
  return negativeBase && odd ? -result : result;
}

}  // namespace kelvane
