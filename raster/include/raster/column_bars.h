// Upright lines on whole pixel columns drawn onto columns that hold no
// colour yet: the bars of a display, cleared and drawn a band of rows at a
// time instead of one column after another down the whole buffer.
#pragma once

#include <cstdint>

#include "raster/raster.h"

namespace kelvane {

// The line from (x, top) to (x, bottom).
struct ColumnBar {
  std::int32_t x;
  double top, bottom;
};

// Clears every word of the surface's width on every row to 0 when clear is
// set, then draws each bar as DrawLineAA (x, top, x, bottom, mode 5, colour,
// colour, weight) would, the bars in the order given. Exact on one condition,
// the caller's: no pixel of a bar's column, nor of the column beside it
// (unless that is the next bar's), holds colour (any channel but the top
// byte) before the bar is drawn, as after the clear when the bars' columns
// rise from one bar to the next and what was drawn since touched those
// columns' top bytes alone. A bar then leaves the same words wherever and
// whenever it is drawn, so its rows are written as its column's values, band
// by band, with each band still in the cache from its clear.
void DrawBarsOnClearColumns(const ColumnBar* bars, int count, Colour colour, std::int32_t weight, bool clear,
                            const Surface* surface);

}  // namespace kelvane
