// The two paths inside Power (module/power.cpp), open to the tests: the fast
// double-double estimate with its error bound, and the slow exact path that
// decides what the fast one cannot.
#pragma once

#include "double_double.h"
#include "multiprecision.h"

namespace kelvane::power_paths {

// x^y = (value.hi + value.lo) * 2^exponent * (1 + e) with |e| <= bound, for
// finite x > 0, x != 1 and finite y with 0 < |y| < 2^64; inRange is false
// (and nothing else set) when y ln x lies outside [-760, 720], where the
// result is 0 or +inf.
struct Approximation {
  bool inRange = false;
  dd::DoubleDouble value;
  int exponent = 0;
  double bound = 0.0;
};
Approximation Approximate(double x, double y);

// The double nearest to value * 2^exponent when the bound leaves no doubt.
mp::Rounding RoundApproximation(const Approximation& a);

// x^y for the same operands, always correctly rounded: exact where the
// result is a dyadic rational that can lie on a rounding boundary, else
// multiprecision at growing precision.
double SlowPower(double x, double y);

// x^y with `limbs` 32-bit words of precision and a relative error below
// 2^(48 - 32 limbs), rounded where that decides (2 <= limbs <= 48).
mp::Rounding MultiprecisionPower(double x, double y, int limbs);

// When x^y is a dyadic rational that may lie on a rounding boundary (a
// double or a midpoint between two), its correct rounding.
bool DyadicPower(double x, double y, double* result);

}  // namespace kelvane::power_paths
