// The power function of the band analysis, with the same bits on every
// platform the module is built for.
//
// The analysis calls pow twice: 1.02^e for the coefficient table and k^0.7
// for the weight of each band, and the module's levels are those that glibc's
// pow gives. Other C runtimes round differently in the last bit (mingw-w64's x87 pow gives
// 1.02^-395 and 1.02^-284 one ulp low), and no correctly rounded pow would
// do either: glibc's own is half an ulp and a little off for two of the
// weights (k^0.7 for exponents -208 and -170). So where the C library is not
// glibc the module computes glibc's algorithm itself.
#pragma once

#include <cmath>

namespace kelvane {

// x^y as glibc computes it without fused multiply-add, in plain double
// arithmetic (module/portable_power.cpp).
double PortablePower(double x, double y);

// x^y for the analysis: the C library's pow where that is glibc's, else
// PortablePower.
inline double AnalysisPower(double x, double y) {
#if defined(__GLIBC__)
  return std::pow(x, y);
#else
  return PortablePower(x, y);
#endif
}

}  // namespace kelvane
