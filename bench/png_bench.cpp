// What a PNG of the display costs to make, by encoder and setting, on real
// frames: the demo drawn through the module at 1920x1080 at four moments
// (quiet, busy, every part sounding, the fading end). Each variant encodes
// the same frames into memory and reports ms per frame and bytes per frame;
// WritePng, the program's own writer, is measured writing files beside them.
// Every variant's output is decoded and checked against the frame's pixels.
//
//   build/bench/png_bench --benchmark_filter=...   (run by hand)
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/demo_signal.h"
#include "frames/frame_feeder.h"
#include "image/png_writer.h"
#include "loader/module_library.h"

namespace kelvane::program {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;

using Frame = std::vector<std::uint32_t>;

const std::vector<Frame>& Frames() {
  static const std::vector<Frame> frames = [] {
    static ModuleLibrary library(KELVANE_MODULE_PATH);
    if (!library.ok()) throw std::runtime_error(library.error());
    library.info().init();
    const DemoSource demo;
    std::vector<Frame> out;
    auto hostFrame = std::make_unique<HostFrame>();
    for (const double seconds : {1.0, 4.5, 9.0, 11.5}) {
      const auto end = static_cast<std::int64_t>(seconds * kDemoRate);
      FrameFeeder feeder(demo, end);
      // A few frames before, so that the module's smoothing has history.
      for (std::int64_t back = 30; back >= 0; --back) {
        feeder.Fill(end - back * kDemoRate / 60, hostFrame.get());
        Frame pixels(static_cast<std::size_t>(kWidth) * kHeight);
        library.info().render(pixels.data(), kWidth, kHeight, kWidth, hostFrame.get());
        if (back == 0) out.push_back(std::move(pixels));
      }
    }
    return out;
  }();
  return frames;
}

// The frame as the RGB rows a PNG holds.
std::vector<std::uint8_t> RgbOf(const Frame& frame) {
  std::vector<std::uint8_t> rgb(frame.size() * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    rgb[3 * i + 0] = static_cast<std::uint8_t>(frame[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(frame[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(frame[i]);
  }
  return rgb;
}

// Decodes a PNG held in memory and compares it with the frame; throws on any
// difference, so that a fast setting cannot pass by losing pixels.
void CheckDecodes(const std::vector<std::uint8_t>& png, const Frame& frame) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0)
    throw std::runtime_error(std::string("cannot decode: ") + image.message);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0)
    throw std::runtime_error(std::string("cannot decode: ") + image.message);
  if (image.width != kWidth || image.height != kHeight || rgb != RgbOf(frame))
    throw std::runtime_error("decoded pixels differ");
}

// ---- libpng with zlib, a filter and a level.

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

void EncodeLibpng(const Frame& frame, int filters, int level, int strategy, int memLevel,
                  std::vector<std::uint8_t>* out) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<std::size_t>(kWidth) * 3);
  if (setjmp(png_jmpbuf(png)) != 0) throw std::runtime_error("libpng failed");
  png_set_write_fn(png, out, Append, NoFlush);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (filters >= 0) png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_set_compression_level(png, level);
  if (strategy >= 0) png_set_compression_strategy(png, strategy);
  png_set_compression_mem_level(png, memLevel);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint32_t* source = frame.data() + static_cast<std::ptrdiff_t>(kWidth) * y;
    for (int x = 0; x < kWidth; ++x) {
      row[3 * x + 0] = static_cast<png_byte>(source[x] >> 16);
      row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
      row[3 * x + 2] = static_cast<png_byte>(source[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

// ---- libdeflate over the whole picture, with one filter for every row
// (0: none, 1: sub, 2: up), in a PNG of three chunks.

void PutChunk(std::vector<std::uint8_t>* out, const char* type, const std::uint8_t* data, std::size_t size) {
  const auto be32 = [out](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<std::uint8_t>(v >> shift));
  };
  be32(static_cast<std::uint32_t>(size));
  const std::size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  if (size > 0) out->insert(out->end(), data, data + size);
  be32(static_cast<std::uint32_t>(crc32(0, out->data() + start, static_cast<uInt>(size + 4))));
}

// Writes the filter byte and the row's RGB bytes, each less the same byte of
// `before` (nullptr: nothing taken away).
void FilterRow(const std::uint32_t* source, const std::uint32_t* before, std::uint8_t type, std::uint8_t* row) {
  row[0] = type;
  std::uint8_t* out = row + 1;
  if (before == nullptr) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t w = source[x];
      out[3 * x + 0] = static_cast<std::uint8_t>(w >> 16);
      out[3 * x + 1] = static_cast<std::uint8_t>(w >> 8);
      out[3 * x + 2] = static_cast<std::uint8_t>(w);
    }
    return;
  }
  for (int x = 0; x < kWidth; ++x) {
    const std::uint32_t w = source[x], b = before[x];
    out[3 * x + 0] = static_cast<std::uint8_t>((w >> 16) - (b >> 16));
    out[3 * x + 1] = static_cast<std::uint8_t>((w >> 8) - (b >> 8));
    out[3 * x + 2] = static_cast<std::uint8_t>(w - b);
  }
}

// filter: 0 none, 1 sub, 2 up; level -1 packs the rows and compresses nothing.
void EncodeLibdeflate(const Frame& frame, int filter, int level, std::vector<std::uint8_t>* out) {
  const std::size_t stride = static_cast<std::size_t>(kWidth) * 3 + 1;
  static thread_local std::vector<std::uint8_t> filtered, packed;
  static thread_local std::array<libdeflate_compressor*, 13> compressors{};
  filtered.resize(stride * kHeight);
  std::vector<std::uint32_t> left(kWidth);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint32_t* source = frame.data() + static_cast<std::ptrdiff_t>(kWidth) * y;
    std::uint8_t* row = filtered.data() + stride * y;
    if (filter == 2 && y > 0) {
      FilterRow(source, source - kWidth, 2, row);
    } else if (filter == 1) {
      left[0] = 0;
      std::memcpy(left.data() + 1, source, (kWidth - 1) * sizeof(std::uint32_t));
      FilterRow(source, left.data(), 1, row);
    } else {
      FilterRow(source, nullptr, 0, row);
    }
  }
  std::size_t size = 0;
  if (level >= 0) {
    libdeflate_compressor*& compressor = compressors[static_cast<std::size_t>(level)];
    if (compressor == nullptr) compressor = libdeflate_alloc_compressor(level);
    packed.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
    size = libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), packed.data(), packed.size());
  }
  out->clear();
  static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  out->insert(out->end(), kSignature, kSignature + 8);
  const std::uint8_t header[13] = {0, 0, kWidth >> 8, kWidth & 0xff, 0, 0, kHeight >> 8, kHeight & 0xff, 8, 2, 0, 0, 0};
  PutChunk(out, "IHDR", header, 13);
  if (level >= 0) PutChunk(out, "IDAT", packed.data(), size);
  PutChunk(out, "IEND", nullptr, 0);
}

// ---- libspng, which compresses through zlib itself.

void EncodeSpng(const Frame& frame, int filters, int level, std::vector<std::uint8_t>* out) {
  const std::vector<std::uint8_t> rgb = RgbOf(frame);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_ihdr ihdr{};
  ihdr.width = kWidth;
  ihdr.height = kHeight;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    throw std::runtime_error("spng failed");
  std::size_t size = 0;
  int error = 0;
  auto* data = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
  out->assign(data, data + size);
  std::free(data);
  spng_ctx_free(ctx);
}

template <typename Encode>
void Measure(benchmark::State& state, Encode encode) {
  const auto& frames = Frames();
  std::vector<std::uint8_t> png;
  for (const Frame& frame : frames) {
    encode(frame, &png);
    CheckDecodes(png, frame);
  }
  std::size_t bytes = 0, count = 0;
  for (auto _ : state) {
    for (const Frame& frame : frames) {
      encode(frame, &png);
      bytes += png.size();
      ++count;
    }
  }
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(count) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["KiB_per_frame"] = static_cast<double>(bytes) / static_cast<double>(count) / 1024.0;
}

// Arguments: filters (libpng's PNG_FILTER_ bits, -1 for its default choice),
// zlib level, zlib strategy (-1 for libpng's default), zlib memory level
// (libpng's default is 8).
void BM_Libpng(benchmark::State& state) {
  const int filters = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1)),
            strategy = static_cast<int>(state.range(2)), memLevel = static_cast<int>(state.range(3));
  Measure(state, [&](const Frame& f, std::vector<std::uint8_t>* out) {
    EncodeLibpng(f, filters, level, strategy, memLevel, out);
  });
}
BENCHMARK(BM_Libpng)
    ->ArgNames({"filters", "level", "strategy", "mem"})
    ->Args({-1, 6, -1, 8})  // the writer as it was
    ->Args({PNG_FILTER_NONE, 6, -1, 8})
    ->Args({PNG_FILTER_SUB, 6, -1, 8})
    ->Args({PNG_FILTER_UP, 6, -1, 8})
    ->Args({PNG_FILTER_NONE, 1, -1, 8})
    ->Args({PNG_FILTER_SUB, 1, -1, 8})
    ->Args({PNG_FILTER_UP, 1, -1, 8})
    ->Args({PNG_FILTER_PAETH, 1, -1, 8})
    ->Args({PNG_ALL_FILTERS, 1, -1, 8})
    ->Args({PNG_FILTER_NONE, 2, -1, 8})
    ->Args({PNG_FILTER_UP, 2, -1, 8})
    ->Args({PNG_FILTER_UP, 3, -1, 8})
    ->Args({PNG_FILTER_NONE, 1, Z_RLE, 8})
    ->Args({PNG_FILTER_SUB, 1, Z_RLE, 8})
    ->Args({PNG_FILTER_UP, 1, Z_RLE, 8})
    ->Args({PNG_FILTER_UP, 1, Z_FILTERED, 8})
    ->Args({PNG_FILTER_NONE, 0, -1, 8})
    ->Args({PNG_FILTER_NONE, 1, -1, 9})
    ->Args({PNG_FILTER_NONE, 1, Z_RLE, 9})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: the one filter of every row (0 none, 1 sub, 2 up), level.
void BM_Libdeflate(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  if (level < 0) {
    // The rows packed and filtered alone: the floor under every level.
    std::vector<std::uint8_t> png;
    for (auto _ : state)
      for (const Frame& frame : Frames()) EncodeLibdeflate(frame, filter, level, &png);
    state.counters["ms_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations() * Frames().size()) * 1e-3,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    return;
  }
  Measure(state, [&](const Frame& f, std::vector<std::uint8_t>* out) { EncodeLibdeflate(f, filter, level, out); });
}
BENCHMARK(BM_Libdeflate)
    ->ArgNames({"filter", "level"})
    ->Args({0, -1})
    ->Args({2, -1})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({2, 4})
    ->Args({2, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: libspng's filter bits, zlib level.
void BM_Spng(benchmark::State& state) {
  const int filters = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  Measure(state, [&](const Frame& f, std::vector<std::uint8_t>* out) { EncodeSpng(f, filters, level, out); });
}
BENCHMARK(BM_Spng)
    ->ArgNames({"filters", "level"})
    ->Args({SPNG_FILTER_CHOICE_ALL, 6})
    ->Args({SPNG_FILTER_CHOICE_UP, 1})
    ->Args({SPNG_FILTER_CHOICE_NONE, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The program's writer itself, to a file in the temporary folder, read back.
void BM_WritePng(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "kelvane-png-bench.png").string();
  Measure(state, [&](const Frame& f, std::vector<std::uint8_t>* out) {
    std::string error;
    if (!WritePng(path, f.data(), kWidth, kHeight, kWidth, &error)) throw std::runtime_error(error);
    out->resize(std::filesystem::file_size(path));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr || std::fread(out->data(), 1, out->size(), file) != out->size())
      throw std::runtime_error("cannot read back " + path);
    std::fclose(file);
  });
  std::filesystem::remove(path);
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelvane::program
