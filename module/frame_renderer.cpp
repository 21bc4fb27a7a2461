// ModuleRender: a frame of the frequency display, cleared, then drawn column by column.
#include <cstring>

#include "band_lanes.h"
#include "module/column_walk.h"
#include "module/module.h"
#include "raster/column_bars.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

constexpr Colour kBarColour = 0x808080;
constexpr Colour kUpperOutlineColour = 0x8080FF;
constexpr Colour kLowerOutlineColour = 0xFF8080;
constexpr std::int32_t kMode = line_blend::kMixAlso;
constexpr std::int32_t kFullWeight = 256;
// A level of L moves an end L * height / 8000 pixels from the centre line.
constexpr double kLevelScale = 8000.0;
// Columns whose bars are drawn together: a 1080p frame's 572 in one.
constexpr int kChunkColumns = 600;

// Writes 0 into every word of the visible area; words beyond the width are
// the host's and stay as they are. Rows without a gap between them are one
// run of wide stores.
void Clear(const Surface& surface) {
  const std::size_t rowBytes = static_cast<std::size_t>(surface.width) * sizeof(std::uint32_t);
  if (surface.pitch == surface.width) {
    std::memset(surface.pixels, 0, rowBytes * static_cast<std::size_t>(surface.height));
    return;
  }
  for (std::int32_t y = 0; y < surface.height; ++y) std::memset(PixelAddress(&surface, 0, y), 0, rowBytes);
}

}  // namespace

std::int32_t ModuleRender(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t pitch, const HostFrame* frame) {
  const Surface surface{pixels, width, height, pitch};
  if (width <= 0 || height <= 0) return 1;
  // A point needs a row between the first and the last: nothing below three
  // rows can be drawn, so the walk would change no pixel.
  if (height < 3) {
    Clear(surface);
    return 1;
  }

  const std::int32_t centre = height / 2;
  double previousX = 0.0;
  double previousTop = centre;
  double previousBottom = centre;  // centre, not centre + 1: both outlines start there

  // The columns in chunks: the levels of a chunk are analysed a run of bands
  // at a time, lane by lane; then its bars are drawn, the first chunk's with
  // the clear, and then its outlines from left to right. Drawing a chunk's
  // bars before the outlines between them changes no pixel: a bar blends its
  // own column, untouched but for top bytes until then (an outline ending at
  // column x gives the column after it weight 0), and the column beside it
  // only gets its top byte; an outline blends the columns from the one before
  // its own up to its own, whose bars are drawn already, and no others.
  LaneSamples samples;
  PrepareLaneSamples(frame, &samples);
  std::int64_t x = FirstColumn(width);
  bool cleared = false;
  do {
    ColumnBar bars[kChunkColumns];
    int count = 0;
    while (count < kChunkColumns && x < width) {
      std::int64_t columns[kMaxLaneBands];
      double k[kMaxLaneBands], weight[kMaxLaneBands], upper[kMaxLaneBands], lower[kMaxLaneBands];
      int run = 0;
      for (; run < kMaxLaneBands && count + run < kChunkColumns && x < width; ++run, x = NextColumn(x, width)) {
        columns[run] = x;
        const std::int64_t band = ColumnBand(x, width);
        k[run] = BandCoefficients[band];
        weight[run] = BandWeights[band];
      }
      ResonatorLevelsOfBands(samples, k, weight, run, upper, lower);
      for (int i = 0; i < run; ++i, ++count) {
        double top = centre + (-upper[i] * height) / kLevelScale;
        if (!(top >= 1.0)) top = 1.0;  // also catches NaN
        double bottom = (centre + 1) + (lower[i] * height) / kLevelScale;
        if (!(bottom <= height - 2)) bottom = height - 2;
        bars[count] = {static_cast<std::int32_t>(columns[i]), top, bottom};
      }
    }
    DrawBarsOnClearColumns(bars, count, kBarColour, kFullWeight, !cleared, &surface);
    cleared = true;

    for (int i = 0; i < count; ++i) {
      const double column = static_cast<double>(bars[i].x);
      DrawLineAA(previousX, previousTop, column, bars[i].top, kMode, kUpperOutlineColour,
                 kUpperOutlineColour, kFullWeight, &surface);
      DrawLineAA(previousX, previousBottom, column, bars[i].bottom, kMode, kLowerOutlineColour,
                 kLowerOutlineColour, kFullWeight, &surface);
      previousX = column;
      previousTop = bars[i].top;
      previousBottom = bars[i].bottom;
    }
  } while (x < width);
  return 1;
}

}  // namespace kelvane
