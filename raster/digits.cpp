// DrawDigits: the stroke font of the ten digits, drawn with the gradient line.
#include <cstdint>

#include "line_wide.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

struct Segment {
  std::int8_t x0, y0, x1, y1;  // grid points, 2 units wide, 4 high
};

struct Glyph {
  std::int8_t count;
  Segment segments[5];
};

// The stroke font, in drawing order.
constexpr Glyph kGlyphs[10] = {
    {4, {{0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 4, 0, 0}}},                // 0
    {1, {{1, 0, 1, 4}}},                                                          // 1
    {5, {{0, 0, 2, 0}, {2, 0, 2, 2}, {2, 2, 0, 2}, {0, 2, 0, 4}, {0, 4, 2, 4}}},  // 2
    {4, {{0, 0, 2, 0}, {2, 0, 2, 4}, {0, 2, 2, 2}, {0, 4, 2, 4}}},                // 3
    {3, {{2, 0, 0, 3}, {2, 0, 2, 4}, {0, 3, 2, 3}}},                              // 4
    {5, {{0, 0, 2, 0}, {0, 0, 0, 2}, {0, 2, 2, 2}, {2, 2, 2, 4}, {2, 4, 0, 4}}},  // 5
    {5, {{0, 0, 2, 0}, {0, 0, 0, 4}, {0, 2, 2, 2}, {0, 4, 2, 4}, {2, 2, 2, 4}}},  // 6
    {2, {{0, 0, 2, 0}, {2, 0, 1, 4}}},                                            // 7
    {5, {{0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 4, 0, 0}, {0, 2, 2, 2}}},  // 8
    {5, {{0, 0, 2, 0}, {2, 0, 2, 4}, {2, 4, 0, 4}, {0, 0, 0, 2}, {0, 2, 2, 2}}},  // 9
};

constexpr int kMaxCharacters = 50;

}  // namespace

// Cell and stroke positions are 64-bit: with |x|, |y| and |scale| below 2^31
// every position stays within 2^39, where the wide line is exact, so a large
// scale draws the true strokes instead of wrapped ones.
void DrawDigits(const char* text, std::int32_t x, std::int32_t y, std::int32_t scale,
                Colour colour, const Surface* surface) {
  if (text == nullptr) return;
  const std::int64_t unit = scale;
  for (int i = 0; i < kMaxCharacters && text[i] != '\0'; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < '0' || c > '9') continue;  // still takes its cell
    const std::int64_t ox = x + i * unit * 3;
    const Glyph& glyph = kGlyphs[c - '0'];
    for (int s = 0; s < glyph.count; ++s) {
      const Segment& g = glyph.segments[s];
      DrawLineWide(ox + g.x0 * unit, y + g.y0 * unit, ox + g.x1 * unit, y + g.y1 * unit, colour,
                   colour, surface);
    }
  }
}

}  // namespace kelvane
