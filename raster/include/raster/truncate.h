// Defined conversions of reals to integers. A plain cast of a double that is
// not a number, infinite or out of range is undefined behaviour in C++.
#pragma once

#include <cstdint>

namespace kelvane {

// Truncates x toward zero into *out; false, leaving *out alone, when x is not
// a number, infinite, or its truncation does not fit a 32-bit signed integer.
inline bool TruncateToInt32(double x, std::int32_t* out) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return false;
  *out = static_cast<std::int32_t>(x);
  return true;
}

}  // namespace kelvane
