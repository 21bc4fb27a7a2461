// Kelvane raster toolkit: 2D drawing over a caller-owned block of 32-bit pixels.
//
// Every primitive takes the target Surface last, clips to it (or skips what
// lies off it) without notice, and writes only pixels with 0 <= x < width and
// 0 <= y < height. Colour words are 0x00RRGGBB; pixels written through a blend
// operation carry 0xFF in their top byte. A primitive that blends takes a
// mode of its family (line_blend, glow_blend); any other code draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/blend.h"  // Colour and the blend operations

namespace kelvane {

// A render target. Pixel (x, y) is the word at index x + pitch * y.
struct Surface {
  std::uint32_t* pixels;  // first pixel of the first row
  std::int32_t width;     // pixels per row that may be drawn
  std::int32_t height;    // rows
  std::int32_t pitch;     // words from one row to the next (may be negative)
};

// Address of pixel (x, y), formed in pointer-width arithmetic so that large
// buffers and bottom-up (negative pitch) buffers address correctly.
inline std::uint32_t* PixelAddress(const Surface* surface, std::int32_t x, std::int32_t y) {
  return surface->pixels + (static_cast<std::ptrdiff_t>(surface->pitch) * y + x);
}

// --- Blend modes -------------------------------------------------------------
// Each family numbers its own modes: code 1 mixes a line's splat but keeps a
// glow disc's overflow, so a mode is named by its family.

// How a splat of the antialiased point and line (and so of the ring) meets
// the pixel under it, with w its weight at that pixel.
namespace line_blend {
inline constexpr std::int32_t kAddWithSpill = 0;  // AddWithSpill(pixel, colour, w)
inline constexpr std::int32_t kMix = 1;           // MixColours(colour, pixel, w)
inline constexpr std::int32_t kMixAlso = 5;       // draws as kMix
inline constexpr std::int32_t kMaxChannels = 10;  // MaxChannels(pixel, MixColours(colour, 0, w))
}  // namespace line_blend

// How the glow disc meets each pixel, with v its strength there.
namespace glow_blend {
inline constexpr std::int32_t kAddWithSpill = 0;   // AddWithSpill(pixel, colour, v)
inline constexpr std::int32_t kKeepOverflow = 1;   // AddKeepOverflow(MixColours(colour, 0, v), pixel)
inline constexpr std::int32_t kMix = 5;            // MixColours(colour, pixel, v)
inline constexpr std::int32_t kAddSaturating = 20; // AddSaturating(MixColours(colour, 0, weight), pixel):
                                                   // flat, without fall-off
}  // namespace glow_blend

// --- Antialiased primitives (real-valued positions, pixel centres at integers)

// A soft 2x2 splat at (x, y); refused unless 1 <= x < width-1, 1 <= y < height-1.
void PlotPointAA(double x, double y, std::int32_t mode, Colour colour, std::int32_t weight,
                 const Surface* surface);
// A line of splats one pixel apart, graded from colour0 to colour1, clipped to
// the surface.
void DrawLineAA(double x0, double y0, double x1, double y1, std::int32_t mode, Colour colour0,
                Colour colour1, std::int32_t weight, const Surface* surface);

// --- Pixel-exact primitives (integer positions) ----------------------------

// A one-pixel line graded between its ends; only its pixels on the surface
// are visited, however far off the rest lies. NOTE: colour1 (of (x1, y1))
// comes before colour0 (of (x0, y0)).
void DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour1,
              Colour colour0, const Surface* surface);
// A Gouraud-shaded translucent triangle with opaque gradient edges.
void FillTriangle(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                  std::int32_t x2, std::int32_t y2, Colour colour0, Colour colour1, Colour colour2,
                  const Surface* surface);
// A translucent fill between rows y0 and y1, bounded by edge A (xA0 -> xA1)
// and edge B (xB0 -> xB1), then both edges drawn opaque.
void FillRowTrapezoid(std::int32_t xA0, std::int32_t xB0, std::int32_t y0, std::int32_t xA1,
                      std::int32_t xB1, std::int32_t y1, Colour colourA0, Colour colourB0,
                      Colour colourA1, Colour colourB1, const Surface* surface);
// An opaque fill between columns x0 and x1, bounded by edge A (yA0 -> yA1)
// and edge B (yB0 -> yB1), then both edges drawn, clipped to the surface.
// Colours *0 belong to the smaller column.
void FillColumnTrapezoid(std::int32_t x0, std::int32_t yA0, std::int32_t yB0, std::int32_t x1,
                         std::int32_t yA1, std::int32_t yB1, Colour colourA0, Colour colourB0,
                         Colour colourA1, Colour colourB1, const Surface* surface);

// --- Circles ----------------------------------------------------------------

// An antialiased ring of splats about one pixel apart, in line_blend::kMixAlso. A
// negative or undefined radius draws nothing; -0.0 counts as 0.
void DrawCircleAA(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                  const Surface* surface);
// A disc whose strength falls linearly from weight at the centre to 0 at the
// radius (glow_blend::kAddSaturating: flat); never touches the last column or
// row. An undefined or infinite centre, or a radius not above 0, draws nothing.
void DrawGlowDisc(double cx, double cy, double radius, std::int32_t mode, Colour colour,
                  std::int32_t weight, const Surface* surface);

// --- Text ---------------------------------------------------------------------

// Up to 50 characters of a NUL-terminated string in a stroke font of digits,
// each cell 3 * scale pixels wide; other characters leave an empty cell.
// A null text draws nothing.
void DrawDigits(const char* text, std::int32_t x, std::int32_t y, std::int32_t scale,
                Colour colour, const Surface* surface);

// --- Whole surfaces -----------------------------------------------------------

// Every pixel becomes colour | 0xFF000000.
void FillSurface(const Surface* surface, Colour colour);
// sprite laid over target with its pixel (0, 0) at (x, y), mixed in by
// weight/256, clipped to the target; sprite words of 0 are transparent.
void BlendSprite(const Surface* sprite, std::int32_t x, std::int32_t y, std::int32_t weight,
                 const Surface* target);

}  // namespace kelvane
