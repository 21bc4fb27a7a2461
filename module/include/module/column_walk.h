// Where the frequency display puts its columns and which band each shows.
// The walk runs from a twentieth of the width to the right edge, in steps that
// shrink from the left to one pixel near the edge. Everything is formed in 64
// bits: x * 1000 and 2 * width overflow 32 bits on very wide buffers.
#pragma once

#include <algorithm>
#include <cstdint>

namespace kelvane {

constexpr std::int64_t FirstColumn(std::int32_t width) { return width / 20; }

// Below a width of 19 the step (2 * width) / (x + 20) reaches 0 before the
// right edge; advancing at least one pixel keeps the walk finite.
constexpr std::int64_t NextColumn(std::int64_t x, std::int32_t width) {
  return x + std::max<std::int64_t>(1, 2 * static_cast<std::int64_t>(width) / (x + 20));
}

// Index into BandCoefficients of the column at x, 0 <= x < width: 0 to 999.
constexpr std::int64_t ColumnBand(std::int64_t x, std::int32_t width) { return x * 1000 / width; }

}  // namespace kelvane
