// A 5 x 7 bitmap font for the gallery's labels: capitals, digits and a few
// signs. The toolkit itself has stroke glyphs for digits only.
#pragma once

#include <cstdint>
#include <string_view>

#include "raster/raster.h"

namespace kelvane::gallery {

// Writes text with its top-left corner at (x, y), each font pixel a
// scale x scale block, 6 * scale pixels per character; characters the font
// lacks are drawn as spaces. Pixels off the surface are skipped.
void DrawLabel(std::string_view text, int x, int y, int scale, Colour colour,
               const Surface* surface);

// Width in pixels of text drawn at the scale.
int LabelWidth(std::string_view text, int scale);

}  // namespace kelvane::gallery
