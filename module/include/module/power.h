// The module's power function: the same bits on every platform, whatever
// the C library, its variant or the compiler.
#pragma once

namespace kelvane {

// x^y. For finite x > 0 and finite y: the exact value rounded once to the
// nearest double, ties to even; overflow gives +inf, underflow the correctly
// rounded subnormal or zero. For every other operand (x <= 0, zeros,
// infinities, NaNs) what C's Annex F says pow returns, where a signalling
// NaN counts as a NaN even beside an exponent of 0 or a base of 1 (IEEE
// 754). A NaN that comes from a NaN operand is that operand made quiet, the
// base's first; that of a negative base under a non-integer exponent is the
// positive default quiet NaN.
double Power(double x, double y);

}  // namespace kelvane
