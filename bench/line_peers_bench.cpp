// The same lines (bench/line_set.h) drawn by two other antialiasing
// libraries on a 640x480 surface of 32-bit pixels, beside DrawLineAA in
// mode 5: Cairo (a one-pixel stroke per line on an image surface) and
// SDL2_gfx (aalineRGBA on a software renderer). Per line.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <cstdint>
#include <vector>

#include "line_set.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

using bench::Line;

void PerLine(benchmark::State& state, std::size_t lines) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
  state.counters["time_per_line"] = benchmark::Counter(
      static_cast<double>(lines) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Kelvane(benchmark::State& state) {
  const auto lines = bench::LineSet(state.range(0) != 0);
  std::vector<std::uint32_t> pixels(bench::kWidth * bench::kHeight);
  const Surface surface{pixels.data(), bench::kWidth, bench::kHeight, bench::kWidth};
  for (auto _ : state) {
    for (const Line& l : lines) DrawLineAA(l.x0, l.y0, l.x1, l.y1, 5, l.c0, l.c1, 256, &surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  PerLine(state, lines.size());
}

void BM_Cairo(benchmark::State& state) {
  const auto lines = bench::LineSet(state.range(0) != 0);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bench::kWidth, bench::kHeight);
  cairo_t* cr = cairo_create(target);
  cairo_set_line_width(cr, 1.0);
  for (auto _ : state) {
    for (const Line& l : lines) {
      // Cairo takes one colour per stroke; graded lines get their start colour.
      cairo_set_source_rgb(cr, ((l.c0 >> 16) & 0xFF) / 255.0, ((l.c0 >> 8) & 0xFF) / 255.0,
                           (l.c0 & 0xFF) / 255.0);
      cairo_move_to(cr, l.x0 + 0.5, l.y0 + 0.5);
      cairo_line_to(cr, l.x1 + 0.5, l.y1 + 0.5);
      cairo_stroke(cr);
    }
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target));
  }
  cairo_destroy(cr);
  cairo_surface_destroy(target);
  PerLine(state, lines.size());
}

void BM_Sdl2Gfx(benchmark::State& state) {
  const auto lines = bench::LineSet(state.range(0) != 0);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, bench::kWidth, bench::kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  if (!renderer) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  for (auto _ : state) {
    for (const Line& l : lines)
      aalineRGBA(renderer, static_cast<Sint16>(l.x0), static_cast<Sint16>(l.y0),
                 static_cast<Sint16>(l.x1), static_cast<Sint16>(l.y1), (l.c0 >> 16) & 0xFF,
                 (l.c0 >> 8) & 0xFF, l.c0 & 0xFF, 255);
    SDL_RenderFlush(renderer);
    benchmark::DoNotOptimize(target->pixels);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  PerLine(state, lines.size());
}

// Argument: 0 the mixed set, 1 the inside set.
BENCHMARK(BM_Kelvane)->ArgName("inside")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Cairo)->ArgName("inside")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl2Gfx)->ArgName("inside")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
