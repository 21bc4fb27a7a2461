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

#if KELVANE_LANES_AVX2
#include <immintrin.h>
#elif KELVANE_LANES_SSE2
#include <emmintrin.h>
#elif KELVANE_LANES_SIMD128
#include <wasm_simd128.h>
#endif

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
  std::int32_t first, last, innerFirst, innerLast;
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
  // Every row lies on the surface, below its last row.
  out->first = static_cast<std::int32_t>(row0);
  out->last = static_cast<std::int32_t>(std::max<std::int64_t>(lastStepRow + 1, static_cast<std::int64_t>(endRow) + 1));
  out->innerFirst = static_cast<std::int32_t>(row0 + 1);
  out->innerLast = static_cast<std::int32_t>(std::min<std::int64_t>(lastStepRow, static_cast<std::int64_t>(endRow) - 1));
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
  const std::int64_t innerLo = std::max<std::int64_t>(lo, b.innerFirst), innerHi = std::min<std::int64_t>(hi, b.innerLast);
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

// The word a described bar leaves in its own column on row r, and whether
// it sets the top byte of the column after it there.
Colour WordAt(const BarRows& b, std::int64_t r) {
  if (r < b.first || r > b.last) return 0;
  if (r >= b.innerFirst && r <= b.innerLast) return b.inner;
  return b.edge[r < b.innerFirst ? r - b.first : (b.innerFirst - b.first) + (r - b.innerLast - 1)];
}
bool Covers(const BarRows& b, std::int64_t r) { return r >= b.first && r <= b.last; }

// A row on which the words of a bar's column, or of the column after it,
// may differ from those of the row above (its first rows to its first inner
// one, its rows after its last inner one and the row after its last): the
// two words there.
struct RowChange {
  std::int32_t x;
  Colour own, next;
};

// Most bars, and rows, that the rows take at once; bars beyond them go by
// bands, and so do the bars of taller surfaces.
constexpr int kRowBars = 600;
constexpr std::int32_t kMostRows = 4096;
// Rows of a bar that change: its edges, its first inner row and the row
// after its last.
constexpr int kChangesPerBar = kEdgeRows + 2;

// A row's words copied from the row above, in the widest lanes allowed.
#if KELVANE_LANES_AVX512
KELVANE_AVX512_TARGET void CopyWords512(std::uint32_t* to, const std::uint32_t* from, std::int32_t count) {
  std::int32_t i = 0;
  // The stores aligned to the cache's lines, where the rows are.
  const auto head = static_cast<std::int32_t>((64 - reinterpret_cast<std::uintptr_t>(to) % 64) % 64 / 4);
  for (; i < head && i < count; ++i) to[i] = from[i];
  for (; i + 16 <= count; i += 16) _mm512_storeu_si512(to + i, _mm512_loadu_si512(from + i));
  for (; i < count; ++i) to[i] = from[i];
}
#endif
#if KELVANE_LANES_AVX2
KELVANE_AVX2_TARGET void CopyWords256(std::uint32_t* to, const std::uint32_t* from, std::int32_t count) {
  std::int32_t i = 0;
  for (; i + 8 <= count; i += 8)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i)));
  for (; i < count; ++i) to[i] = from[i];
}
#endif

template <LaneWidth Lanes>
void CopyWords(std::uint32_t* to, const std::uint32_t* from, std::int32_t count) {
#if KELVANE_LANES_AVX512
  if constexpr (Lanes >= LaneWidth::k512) return CopyWords512(to, from, count);
#endif
#if KELVANE_LANES_AVX2
  if constexpr (Lanes >= LaneWidth::k256) return CopyWords256(to, from, count);
#endif
  std::int32_t i = 0;
#if KELVANE_LANES_SSE2
  if constexpr (Lanes >= LaneWidth::k128)
    for (; i + 4 <= count; i += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
#elif KELVANE_LANES_SIMD128
  if constexpr (Lanes >= LaneWidth::k128)
    for (; i + 4 <= count; i += 4) wasm_v128_store(to + i, wasm_v128_load(from + i));
#endif
  std::memcpy(to + i, from + i, static_cast<std::size_t>(count - i) * sizeof(std::uint32_t));
}

// Clears the surface (at most kMostRows rows) and writes the described bars
// bars[0 .. count - 1] (at most kRowBars), whose columns rise from one to the
// next, a row at a time from the top: row 0 cleared (no bar reaches it),
// every row after it copied from the one above, then the words that differ
// from those above set anew. These lie in the columns of bars whose ends
// are near the row, and in the columns after them; so a row costs about a
// copy from the row above, still in the first-level cache, and a bar a few
// words. The changes are sorted by row by counting them first.
template <LaneWidth Lanes>
void ClearAndWriteByRows(const BarRows* bars, int count, const Surface* surface) {
  const std::int32_t width = surface->width, height = surface->height;
  // The rows a bar changes: [from[0], to[0]] and, if it has inner rows
  // after them, [from[1], to[1]].
  const auto ranges = [&](const BarRows& b, std::int32_t from[2], std::int32_t to[2]) {
    const std::int32_t after = std::min(b.last + 1, height - 1);
    if (b.innerFirst > b.innerLast) {
      from[0] = b.first, to[0] = after, from[1] = 1, to[1] = 0;
    } else {
      from[0] = b.first, to[0] = b.innerFirst, from[1] = b.innerLast + 1, to[1] = after;
    }
  };
  // ends[r]: first the changes on row r, then where they start, and after
  // they are placed where they end (and so where row r + 1's start).
  std::uint16_t ends[kMostRows + 1] = {};
  for (int i = 0; i < count; ++i) {
    std::int32_t from[2], to[2];
    ranges(bars[i], from, to);
    for (int k = 0; k < 2; ++k)
      for (std::int32_t r = from[k]; r <= to[k]; ++r) ++ends[r];
  }
  std::uint16_t placed = 0;
  for (std::int32_t r = 0; r < height; ++r) {
    const std::uint16_t here = ends[r];
    ends[r] = placed;
    placed = static_cast<std::uint16_t>(placed + here);
  }
  RowChange changes[kChangesPerBar * kRowBars];
  for (int i = 0; i < count; ++i) {
    const BarRows& b = bars[i];
    const BarRows* left = i > 0 && bars[i - 1].x == b.x - 1 ? &bars[i - 1] : nullptr;
    const BarRows* right = i + 1 < count && bars[i + 1].x == b.x + 1 ? &bars[i + 1] : nullptr;
    std::int32_t from[2], to[2];
    ranges(b, from, to);
    for (int k = 0; k < 2; ++k)
      for (std::int32_t r = from[k]; r <= to[k]; ++r) {
        const bool leftCovers = left != nullptr && Covers(*left, r);
        changes[ends[r]++] = {b.x, WordAt(b, r) | (leftCovers ? 0xFF000000u : 0u),
                              (right != nullptr ? WordAt(*right, r) : 0u) | (Covers(b, r) ? 0xFF000000u : 0u)};
      }
  }

  std::memset(PixelAddress(surface, 0, 0), 0, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
  for (std::int32_t r = 1; r < height; ++r) {
    std::uint32_t* row = PixelAddress(surface, 0, r);
    CopyWords<Lanes>(row, row - surface->pitch, width);
    for (int c = ends[r - 1]; c < ends[r]; ++c) {
      row[changes[c].x] = changes[c].own;
      row[changes[c].x + 1] = changes[c].next;
    }
  }
}

// Whether a bar is described rather than walked, and then its words; a
// column no later than the one before may hold that bar's colour, and from
// it on every bar is walked.
struct Describer {
  Colour colour;
  std::int32_t weight;
  const Surface* surface;
  bool described;
  std::int32_t previousX = INT32_MIN;
  bool rising = true;

  template <LaneWidth Lanes>
  bool Take(const ColumnBar& bar, BarRows* out) {
    rising &= bar.x > previousX;
    previousX = bar.x;
    // Short bars cost less walked than described.
    const bool shortBar = !(bar.bottom - bar.top >= kShortBar);
    return described && rising && !shortBar && Describe<Lanes>(bar, colour, weight, surface, out);
  }
};

void Walk(const ColumnBar* bars, const int* walked, int count, Colour colour, std::int32_t weight,
          const Surface* surface) {
  for (int i = 0; i < count; ++i) {
    const ColumnBar& bar = bars[walked[i]];
    DrawLineAA(bar.x, bar.top, bar.x, bar.bottom, line_blend::kMixAlso, colour, colour, weight, surface);
  }
}

// Described bars written band by band, each band cleared first when clear
// is set: each bar's rows within the band as pair stores down its column,
// while the band, cleared, is still in the core's second-level cache.
void WriteByBands(const BarRows* rows, int known, bool clear, const Surface* surface) {
  const std::int32_t width = surface->width, height = surface->height;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  // The rows the described bars reach: bands beyond them are only cleared.
  std::int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (int i = 0; i < known; ++i) {
    top = std::min<std::int64_t>(top, rows[i].first);
    bottom = std::max<std::int64_t>(bottom, rows[i].last);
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
      const std::int64_t lo = std::max<std::int64_t>(rows[i].first, b0), hi = std::min<std::int64_t>(rows[i].last, b1 - 1);
      if (lo <= hi) WriteRows(rows[i], lo, hi, surface);
    }
  }
}

// The bars in runs of at most kRowBars: each run's bars described, those
// whose words are known written (the first run's with the clear), the others
// drawn by the walk after them. A first run whose bars cover many rows is
// written a row at a time, with the clear; else band by band.
template <LaneWidth Lanes>
void DrawBars(const ColumnBar* bars, int count, Colour colour, std::int32_t weight, bool clear,
              const Surface* surface) {
  const std::int32_t width = surface->width, height = surface->height;
  if (width <= 0 || height <= 0) return;
  Describer describer{colour, weight, surface,
                      surface->width >= 3 && surface->height >= 3 && splat::InScaleWeight(weight)};
  BarRows rows[kRowBars];
  int walked[kRowBars];
  int done = 0;
  do {
    const int run = std::min(kRowBars, count - done);
    int known = 0, others = 0;
    std::int64_t covered = 0;
    for (int i = 0; i < run; ++i) {
      if (describer.Take<Lanes>(bars[done + i], &rows[known])) {
        if (rows[known].first > rows[known].last) continue;
        covered += rows[known].last - rows[known].first + 1;
        ++known;
      } else {
        walked[others++] = done + i;
      }
    }
    // Written a row at a time, the rows cost about a copy from the row above
    // more than the clear alone, and each bar a few words; by bands, each row
    // of a bar costs a store into the band. Measured on the frames of a
    // display, bars over a sixty-fourth of the picture pay for the rows.
    if (clear && known > 0 && height <= kMostRows &&
        covered * 64 >= static_cast<std::int64_t>(width) * height)
      ClearAndWriteByRows<Lanes>(rows, known, surface);
    else
      WriteByBands(rows, known, clear, surface);
    clear = false;
    Walk(bars, walked, others, colour, weight, surface);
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
