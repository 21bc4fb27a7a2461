// Double-double arithmetic: a value held as the unevaluated sum hi + lo of
// two doubles with |lo| <= ulp(hi) / 2, about 106 bits. Built only from
// rounded IEEE additions and multiplications (Knuth's two-sum, Dekker's
// product over Veltkamp's split), so it needs no fused multiply-add and gives
// the same bits on every target; constexpr so that the power function's
// tables are made with it at compile time.
//
// Error bounds, relative, with u = 2^-53 (Joldes, Muller and Popescu, "Tight
// and rigorous error bounds for basic building blocks of double-word
// arithmetic", 2017): Add 3u^2, AddDouble 2u^2, Mul 7u^2; MulDouble and
// Divide (a double by a double-double), outside that paper, are taken as
// 3u^2 and 8u^2 (one rounding of a correction term of relative size u each,
// over the exact leading parts). They hold while no product underflows;
// where one does, the error is absolute and below 2^-1000.
#pragma once

namespace kelvane::dd {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;
};

// a + b exactly, for any a and b.
constexpr DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, when |a| >= |b| or a is 0.
constexpr DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

// a = hi + lo with hi of 26 significant bits and lo of 26; |a| < 2^995.
constexpr DoubleDouble Split(double a) {
  const double t = 134217729.0 * a;  // 2^27 + 1
  const double hi = t - (t - a);
  return {hi, a - hi};
}

// a * b exactly while the product's low part does not underflow.
constexpr DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = Split(a), y = Split(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

constexpr DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  DoubleDouble s = TwoSum(a.hi, b.hi);
  const DoubleDouble t = TwoSum(a.lo, b.lo);
  s = FastTwoSum(s.hi, s.lo + t.hi);
  return FastTwoSum(s.hi, s.lo + t.lo);
}

constexpr DoubleDouble AddDouble(DoubleDouble a, double b) {
  const DoubleDouble s = TwoSum(a.hi, b);
  return FastTwoSum(s.hi, s.lo + a.lo);
}

constexpr DoubleDouble Mul(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

constexpr DoubleDouble MulDouble(DoubleDouble a, double b) {
  const DoubleDouble p = TwoProduct(a.hi, b);
  return FastTwoSum(p.hi, p.lo + a.lo * b);
}

// a / b for a double a and b.hi != 0.
constexpr DoubleDouble Divide(double a, DoubleDouble b) {
  const double q = a / b.hi;
  const DoubleDouble p = TwoProduct(q, b.hi);
  // a - p.hi is exact: p.hi lies within a factor of two of a.
  const double r = ((a - p.hi) - p.lo) - q * b.lo;
  return FastTwoSum(q, r / b.hi);
}

}  // namespace kelvane::dd
