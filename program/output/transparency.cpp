/*
 * Recovers alpha from pixels shown over black: the largest channel becomes alpha and the colours
 * are scaled up to match. The input's top byte is ignored.
 */
#include "output/transparency.h"

#include <algorithm>
#include <array>

namespace kelvane::program {
namespace {

// Unmultiplied channel values, c * 255 / a rounded to nearest, for c <= a.
struct Unmultiply {
  std::array<std::uint8_t, 256 * 256> table{};
  Unmultiply() {
    // For a = 128 and c = 64 this is (16320 + 64) / 128 = 128.
    for (unsigned a = 1; a < 256; ++a)
      for (unsigned c = 0; c <= a; ++c) table[a * 256 + c] = static_cast<std::uint8_t>((c * 255 + a / 2) / a);
  }
};

}  // namespace

void AlphaFromBlack(const std::uint32_t* in, std::uint32_t* out, std::size_t count) {
  static const Unmultiply unmultiply;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pixel = in[i];
    const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    const unsigned a = std::max({r, g, b});
    // No channel exceeds a, so lookups stay in the filled part of the row.
    const std::uint8_t* row = unmultiply.table.data() + a * 256;
    out[i] = a == 0 ? 0 : (std::uint32_t{a} << 24) | (std::uint32_t{row[r]} << 16) | (std::uint32_t{row[g]} << 8) | row[b];
  }
}

}  // namespace kelvane::program
