// DrawBarsOnClearColumns: the bars of a display, each described by the words it leaves in its column, then written band by band.
#include "raster/column_bars.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "lanes/lane_width.h"
#include "line_steady.h"
#include "point_splat.h"

namespace kelvane {
namespace {

using lanes::LaneWidth;
using namespace line_walk;

// Rows of the bar's column beside its inner run that hold words of their
// own: the first row, and the rows about the last step and the last splat.
constexpr int kEdgeRows = 6;

// The words a bar leaves on a column that held no colour: rows first ..
// last of its column; inner on rows innerFirst .. innerLast, edge[i] on the
// others in order; the column beside it gets its top byte set on the same
// rows. No rows when first > last.
struct BarRows {
  std::int32_t x;
  std::int64_t first, last, innerFirst, innerLast;
  Colour inner;
  Colour edge[kEdgeRows];
};

// Bands of this many rows: long enough runs for a bar's start to pay off,
// few enough that a band of a 1080p frame (480 KB), cleared, is still in the
// core's second-level cache when its bars are written. Measured against 32,
// 48 and 96 rows, and against bands of 128 and 512 KB.
constexpr std::int64_t kBandRows = 64;
// Bars of fewer rows than this are walked.
constexpr double kShortBar = 8.0;

// A bar's words, from the steps its walk takes: step s lies on row first + s
// with the same two weights (upper row a, lower row b) at every step, or the
// bar is drawn by the walk itself (false). On black, so mixed from 0.
template <LaneWidth Lanes>
bool Describe(const ColumnBar& bar, Colour colour, std::int32_t weight, const Surface* surface, BarRows* out) {
  out->x = bar.x;
  out->first = 1;
  out->last = 0;
  const std::int64_t lastRow = static_cast<std::int64_t>(surface->height) - 2;
  const double x = bar.x, y0 = bar.top, y1 = bar.bottom;
  // The column test of every step and of the last splat (row 1 always
  // passes): a refused column draws nothing.
  if (bar.x < 1 || static_cast<std::int64_t>(bar.x) > static_cast<std::int64_t>(surface->width) - 2) return true;
  // Within the rows a splat accepts, so that nothing is clipped or refused.
  if (!(y0 >= 1.0 && y1 >= y0 && y1 < static_cast<double>(lastRow + 1))) return false;
  const double dx = x - x, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length == 0.0) return false;

  const splat::AxisFactors column = splat::Factors(x, bar.x);
  SteadySteps steady{};
  if (!SteadyUpright<Lanes>(y0, dy, length, column.first, weight, &steady)) return false;
  const std::int64_t row0 = steady.firstRow, steps = static_cast<std::int64_t>(length) + 1;
  const std::int32_t upper = steady.upper, lower = steady.lower;
  const std::int64_t lastStepRow = row0 + steps - 1;
  if (row0 < 1 || lastStepRow > lastRow) return false;

  // The last splat, in the walk's own terms.
  const double rest = 1.0 - (length - std::floor(length));
  const auto endWeight = static_cast<std::int32_t>((1.0 - rest * rest) * weight);
  std::int32_t ix = 0, endRow = 0;
  if (!splat::Accepts(x, y1, surface, &ix, &endRow)) return false;
  const splat::AxisFactors endRows = splat::Factors(y1, endRow);
  const std::int32_t endUpper = splat::PixelWeight(endWeight, column.first, endRows.first);
  const std::int32_t endLower = splat::PixelWeight(endWeight, column.first, endRows.second);

  const auto mix = [&](Colour pixel, std::int32_t w) { return splat::Blend<5, true>(pixel, colour, w); };
  // Row r after the steps: the first gets step 0's upper blend, each one
  // after it the lower blend of the step above and then its own upper one,
  // the row after the last step that step's lower one; then the last splat.
  // The three words the steps leave (each mixed from 0 once), then the
  // last splat on its two rows.
  const Colour afterLower = mix(0, lower), firstWord = mix(0, upper), innerWord = mix(afterLower, upper);
  const auto word = [&](std::int64_t r) {
    Colour w = r == row0 ? firstWord : r <= lastStepRow ? innerWord : r == lastStepRow + 1 ? afterLower : 0;
    if (r == endRow) w = mix(w, endUpper);
    if (r == static_cast<std::int64_t>(endRow) + 1) w = mix(w, endLower);
    return w;
  };
  out->first = row0;
  out->last = std::max<std::int64_t>(lastStepRow + 1, static_cast<std::int64_t>(endRow) + 1);
  out->innerFirst = row0 + 1;
  out->innerLast = std::min<std::int64_t>(lastStepRow, static_cast<std::int64_t>(endRow) - 1);
  if (out->innerLast < out->innerFirst) {
    out->innerFirst = out->last + 1;
    out->innerLast = out->last;
  }
  out->inner = innerWord;
  int edges = 0;
  for (std::int64_t r = out->first; r <= out->last; ++r) {
    if (r == out->innerFirst) r = out->innerLast + 1;
    if (r > out->last) break;
    if (edges == kEdgeRows) return false;
    out->edge[edges++] = word(r);
  }
  return true;
}

// Rows lo .. hi of a described bar: its word and, beside it, the top byte
// alone, both in one store. The column beside a bar holds no colour when its
// rows are written (a bar's own column, when it is the next bar's, is
// written after it), so its words are 0 or the top byte alone.
void WriteRows(const BarRows& b, std::int64_t lo, std::int64_t hi, const Surface* surface) {
  const std::ptrdiff_t pitch = surface->pitch;
  const auto put = [](std::uint32_t* p, Colour word) {
    const std::uint64_t pair = word | (std::uint64_t{0xFF000000u} << 32);
    std::memcpy(p, &pair, sizeof pair);
  };
  const auto rowAt = [&](std::int64_t r) { return PixelAddress(surface, b.x, static_cast<std::int32_t>(r)); };
  const std::int64_t innerLo = std::max(lo, b.innerFirst), innerHi = std::min(hi, b.innerLast);
  if (innerLo <= innerHi) {
    std::uint32_t* p = rowAt(innerLo);
    for (std::int64_t r = innerLo; r <= innerHi; ++r, p += pitch) put(p, b.inner);
  }
  int edge = 0;
  for (std::int64_t r = b.first; r <= b.last && r <= hi; ++r) {
    if (r == b.innerFirst) r = b.innerLast + 1;
    if (r > b.last || r > hi) break;
    if (r >= lo) put(rowAt(r), b.edge[edge]);
    ++edge;
  }
}

template <LaneWidth Lanes>
void DrawBars(const ColumnBar* bars, int count, Colour colour, std::int32_t weight, bool clear,
              const Surface* surface) {
  const std::int32_t width = surface->width, height = surface->height;
  if (width <= 0 || height <= 0) return;
  // Bars are described in runs; a run's bars whose words are known are
  // written band by band, the others drawn by the walk after them. The first
  // run's bands are cleared as they are written.
  constexpr int kRun = 128;
  BarRows rows[kRun];
  int walked[kRun];
  const bool described = surface->width >= 3 && surface->height >= 3 && splat::InScaleWeight(weight);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  std::int32_t previousX = INT32_MIN;
  bool rising = true;
  int done = 0;
  do {
    const int run = std::min(kRun, count - done);
    int known = 0, others = 0;
    // The rows the described bars reach: bands beyond them are only cleared.
    std::int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int i = 0; i < run; ++i) {
      const ColumnBar& bar = bars[done + i];
      // A column no later than the last one's may hold that bar's colour.
      rising &= bar.x > previousX;
      previousX = bar.x;
      // Short bars cost less walked than described and written by bands.
      const bool shortBar = !(bar.bottom - bar.top >= kShortBar);
      if (described && rising && !shortBar && Describe<Lanes>(bar, colour, weight, surface, &rows[known])) {
        if (rows[known].first > rows[known].last) continue;
        top = std::min(top, rows[known].first);
        bottom = std::max(bottom, rows[known].last);
        ++known;
      } else {
        walked[others++] = done + i;
      }
    }
    // Without bars to write, the clear is one run.
    const std::int64_t step = known == 0 ? height : kBandRows;
    for (std::int64_t b0 = 0; b0 < height; b0 += step) {
      const std::int64_t b1 = std::min<std::int64_t>(height, b0 + step);
      if (clear) {
        if (surface->pitch == width)
          std::memset(PixelAddress(surface, 0, static_cast<std::int32_t>(b0)), 0, rowBytes * static_cast<std::size_t>(b1 - b0));
        else
          for (std::int64_t y = b0; y < b1; ++y) std::memset(PixelAddress(surface, 0, static_cast<std::int32_t>(y)), 0, rowBytes);
      }
      if (b1 <= top || b0 > bottom) continue;
      for (int i = 0; i < known; ++i) {
        const std::int64_t lo = std::max(rows[i].first, b0), hi = std::min(rows[i].last, b1 - 1);
        if (lo <= hi) WriteRows(rows[i], lo, hi, surface);
      }
    }
    clear = false;
    for (int i = 0; i < others; ++i) {
      const ColumnBar& bar = bars[walked[i]];
      DrawLineAA(bar.x, bar.top, bar.x, bar.bottom, line_blend::kMixAlso, colour, colour, weight, surface);
    }
    done += run;
  } while (done < count);
}

}  // namespace

void DrawBarsOnClearColumns(const ColumnBar* bars, int count, Colour colour, std::int32_t weight, bool clear,
                            const Surface* surface) {
#if KELVANE_LANES_AVX512
  if (lanes::Lanes() >= LaneWidth::k512) return DrawBars<LaneWidth::k512>(bars, count, colour, weight, clear, surface);
#endif
#if KELVANE_LANES_AVX2
  if (lanes::Lanes() >= LaneWidth::k256) return DrawBars<LaneWidth::k256>(bars, count, colour, weight, clear, surface);
#endif
  DrawBars<lanes::kBuildLanes>(bars, count, colour, weight, clear, surface);
}

}  // namespace kelvane
