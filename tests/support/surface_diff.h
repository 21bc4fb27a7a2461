// Comparing pictures in tests.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "support/guarded_surface.h"

namespace kelvane::testing {

// Empty when both surfaces hold the same words, else the first pixel that
// differs, with both values.
inline std::string FirstDifference(const GuardedSurface& actual, const GuardedSurface& expected) {
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x)
      if (actual.at(x, y) != expected.at(x, y)) {
        std::ostringstream out;
        out << "pixel (" << x << ", " << y << ") is 0x" << std::hex << actual.at(x, y)
            << ", expected 0x" << expected.at(x, y);
        return out.str();
      }
  return {};
}

// Number of pixels that differ from `value`.
inline int CountNot(const GuardedSurface& s, std::uint32_t value) {
  int count = 0;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x) count += s.at(x, y) != value;
  return count;
}

}  // namespace kelvane::testing
