// What a PNG of the display costs to make, by encoder and setting, on real
// frames at 1920x1080, drawn through the module: loud noise (every row
// changes), a music recording (Debian's asterisk-moh-opsound-wav, from
// scripts/install-deps), the built-in demo (synthesised music) and the
// recording 24 dB down (quiet). One frame per iteration, so the time is per
// frame; KiB_per_frame is the file size, size_vs_libpng the bytes beside
// those of libpng as the program's writer used it (no filter, zlib level 1).
// Every variant's output is decoded and checked against the frame's pixels.
//
//   build/bench/png_bench --benchmark_filter=Head   (the writer against the others)
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_file.h"
#include "audio/demo_signal.h"
#include "audio/gain.h"
#include "frames/frame_feeder.h"
#include "image/png_writer.h"
#include "loader/module_library.h"

namespace kelvane::program {
namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr char kRecording[] = "/usr/share/asterisk/moh/reno_project-system.wav";

using Frame = std::vector<std::uint32_t>;
enum FrameSet { kNoise, kRecordingSet, kDemo, kQuiet };
constexpr const char* kSetNames[] = {"noise", "recording", "demo", "quiet"};

const ModuleInfo& Module() {
  static ModuleLibrary library(KELVANE_MODULE_PATH);
  static const bool ready = [] {
    if (!library.ok()) throw std::runtime_error(library.error());
    library.info().init();
    return true;
  }();
  (void)ready;
  return library.info();
}

Frame Draw(const HostFrame& hostFrame) {
  Frame pixels(static_cast<std::size_t>(kWidth) * kHeight);
  Module().render(pixels.data(), kWidth, kHeight, kWidth, &hostFrame);
  return pixels;
}

// Four frames of a source at the given seconds.
std::vector<Frame> FramesOf(const SampleSource& source, std::initializer_list<double> seconds, float gain) {
  std::vector<Frame> out;
  auto hostFrame = std::make_unique<HostFrame>();
  for (const double at : seconds) {
    const auto end = static_cast<std::int64_t>(at * kSampleRate);
    FrameFeeder feeder(source, end);
    feeder.SetGain(gain);
    feeder.Fill(end, hostFrame.get());
    out.push_back(Draw(*hostFrame));
  }
  return out;
}

// Empty when the set cannot be made here (the recording is not installed).
const std::vector<Frame>& Frames(FrameSet set) {
  static std::array<std::unique_ptr<std::vector<Frame>>, 4> sets;
  auto& frames = sets[static_cast<std::size_t>(set)];
  if (frames) return *frames;
  frames = std::make_unique<std::vector<Frame>>();
  switch (set) {
    case kNoise: {
      std::mt19937 random(1);
      auto hostFrame = std::make_unique<HostFrame>();
      for (int i = 0; i < 4; ++i) {
        for (auto& channel : hostFrame->samples)
          for (auto& sample : channel) sample = static_cast<std::int8_t>(random() >> 24);
        frames->push_back(Draw(*hostFrame));
      }
      break;
    }
    case kRecordingSet:
    case kQuiet:
      if (std::filesystem::exists(kRecording)) {
        const AudioFile file(kRecording);
        *frames = FramesOf(file, {30.0, 75.0, 120.0, 200.0}, set == kQuiet ? GainFactor(-24.0) : 1.0f);
      }
      break;
    case kDemo:
      *frames = FramesOf(DemoSource(), {1.0, 4.5, 9.0, 11.5}, 1.0f);
      break;
  }
  return *frames;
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

// ---- libpng with zlib, a filter and a level, into memory or a file.

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void NoFlush(png_structp) {}

void EncodeLibpng(const Frame& frame, int filters, int level, int strategy, int memLevel,
                  std::vector<std::uint8_t>* out, std::FILE* file = nullptr) {
  out->clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<std::size_t>(kWidth) * 3);
  if (setjmp(png_jmpbuf(png)) != 0) throw std::runtime_error("libpng failed");
  if (file != nullptr) png_init_io(png, file);
  else png_set_write_fn(png, out, Append, NoFlush);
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

// The program's writer as it was: libpng, no filter, zlib level 1.
void EncodeAsBefore(const Frame& frame, std::vector<std::uint8_t>* out) {
  EncodeLibpng(frame, PNG_FILTER_NONE, 1, -1, 8, out);
}

// ---- One filter for every row (0: none, 1: sub, 2: up) over the whole
// picture, compressed in one call, in a PNG of three chunks.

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

void PutPng(const std::uint8_t* zlibStream, std::size_t size, std::vector<std::uint8_t>* out) {
  static constexpr std::uint8_t kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  out->assign(kSignature, kSignature + 8);
  const std::uint8_t header[13] = {0, 0, kWidth >> 8, kWidth & 0xff, 0, 0, kHeight >> 8, kHeight & 0xff, 8, 2, 0, 0, 0};
  PutChunk(out, "IHDR", header, 13);
  if (zlibStream != nullptr) PutChunk(out, "IDAT", zlibStream, size);
  PutChunk(out, "IEND", nullptr, 0);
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

const std::vector<std::uint8_t>& Filtered(const Frame& frame, int filter) {
  const std::size_t stride = static_cast<std::size_t>(kWidth) * 3 + 1;
  static thread_local std::vector<std::uint8_t> filtered;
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
  return filtered;
}

// libdeflate, level -1: the rows packed and filtered alone, compressing
// nothing: the floor under every level.
void EncodeLibdeflate(const Frame& frame, int filter, int level, std::vector<std::uint8_t>* out) {
  const std::vector<std::uint8_t>& filtered = Filtered(frame, filter);
  static thread_local std::vector<std::uint8_t> packed;
  static thread_local std::array<libdeflate_compressor*, 13> compressors{};
  if (level < 0) return PutPng(nullptr, 0, out);
  libdeflate_compressor*& compressor = compressors[static_cast<std::size_t>(level)];
  if (compressor == nullptr) compressor = libdeflate_alloc_compressor(level);
  packed.resize(libdeflate_zlib_compress_bound(compressor, filtered.size()));
  const std::size_t size =
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), packed.data(), packed.size());
  PutPng(packed.data(), size, out);
}

// zlib's raw deflate over the whole picture with a level and strategy, the
// Adler-32 from libdeflate: the writer's compression without its reuse of
// repeated rows.
void EncodeZlibRaw(const Frame& frame, int filter, int level, int strategy, std::vector<std::uint8_t>* out) {
  const std::vector<std::uint8_t>& filtered = Filtered(frame, filter);
  static thread_local std::vector<std::uint8_t> packed;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy) != Z_OK) throw std::runtime_error("zlib");
  packed.resize(deflateBound(&z, filtered.size()) + 6);
  packed[0] = 0x78;
  packed[1] = 0x01;
  z.next_in = const_cast<Bytef*>(filtered.data());
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = packed.data() + 2;
  z.avail_out = static_cast<uInt>(packed.size() - 6);
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
  std::size_t at = 2 + z.total_out;
  deflateEnd(&z);
  const std::uint32_t adler = libdeflate_adler32(1, filtered.data(), filtered.size());
  for (int shift = 24; shift >= 0; shift -= 8) packed[at++] = static_cast<std::uint8_t>(adler >> shift);
  PutPng(packed.data(), at, out);
}

// ---- libspng, which compresses through zlib itself.

void EncodeSpng(const Frame& frame, int filters, int level, int strategy, std::vector<std::uint8_t>* out) {
  const std::vector<std::uint8_t> rgb = RgbOf(frame);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
  if (strategy >= 0) spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategy);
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

// ---- The program's writer, and libpng as it used it, to a file in the
// temporary folder, read back.

// Removed when the benchmark ends.
struct ScratchFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("kelvane-png-bench-" + std::to_string(::getpid()) + ".png"))
                         .string();
  ~ScratchFile() { std::filesystem::remove(path); }
};

const std::string& ScratchPath() {
  static const ScratchFile file;
  return file.path;
}

void ReadBack(const std::string& path, std::vector<std::uint8_t>* out) {
  out->resize(std::filesystem::file_size(path));
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr || std::fread(out->data(), 1, out->size(), file) != out->size())
    throw std::runtime_error("cannot read back " + path);
  std::fclose(file);
}

void EncodeWithWritePng(const Frame& frame, std::vector<std::uint8_t>* out) {
  const std::string& path = ScratchPath();
  std::string error;
  if (!WritePng(path, frame.data(), kWidth, kHeight, kWidth, &error)) throw std::runtime_error(error);
  ReadBack(path, out);
}

void EncodeAsBeforeToFile(const Frame& frame, std::vector<std::uint8_t>* out) {
  const std::string& path = ScratchPath();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  EncodeLibpng(frame, PNG_FILTER_NONE, 1, -1, 8, out, file);
  std::fclose(file);
  ReadBack(path, out);
}

// ---- Measuring.

std::size_t BytesAsBefore(FrameSet set) {
  static std::array<std::size_t, 4> bytes{};
  std::size_t& total = bytes[static_cast<std::size_t>(set)];
  if (total == 0) {
    std::vector<std::uint8_t> png;
    for (const Frame& frame : Frames(set)) {
      EncodeAsBefore(frame, &png);
      total += png.size();
    }
  }
  return total;
}

// Encodes one frame of the set per iteration, cycling through them.
template <typename Encode>
void Measure(benchmark::State& state, FrameSet set, Encode encode, bool checked = true) {
  const auto& frames = Frames(set);
  if (frames.empty()) {
    state.SkipWithError("no recording: scripts/install-deps installs asterisk-moh-opsound-wav");
    return;
  }
  state.SetLabel(kSetNames[set]);
  std::vector<std::uint8_t> png;
  std::size_t setBytes = 0;
  for (const Frame& frame : frames) {
    encode(frame, &png);
    if (checked) CheckDecodes(png, frame);
    setBytes += png.size();
  }
  std::size_t next = 0;
  for (auto _ : state) {
    encode(frames[next], &png);
    next = (next + 1) % frames.size();
  }
  state.counters["KiB_per_frame"] = static_cast<double>(setBytes) / static_cast<double>(frames.size()) / 1024.0;
  if (checked)
    state.counters["size_vs_libpng"] = static_cast<double>(setBytes) / static_cast<double>(BytesAsBefore(set));
}

FrameSet SetOf(const benchmark::State& state, int argument) {
  return static_cast<FrameSet>(state.range(argument));
}

// ---- The writer against the others, on every set of frames. Argument:
// the set (0 noise, 1 recording, 2 demo, 3 quiet).

void BM_Head_LibpngAsBefore(benchmark::State& state) { Measure(state, SetOf(state, 0), EncodeAsBeforeToFile); }
void BM_Head_WritePng(benchmark::State& state) { Measure(state, SetOf(state, 0), EncodeWithWritePng); }
void BM_Head_ZlibRleWhole(benchmark::State& state) {
  Measure(state, SetOf(state, 0),
          [](const Frame& f, std::vector<std::uint8_t>* out) { EncodeZlibRaw(f, 2, 1, Z_RLE, out); });
}
void BM_Head_LibdeflateUp2(benchmark::State& state) {
  Measure(state, SetOf(state, 0),
          [](const Frame& f, std::vector<std::uint8_t>* out) { EncodeLibdeflate(f, 2, 2, out); });
}
void BM_Head_SpngUpRle(benchmark::State& state) {
  Measure(state, SetOf(state, 0), [](const Frame& f, std::vector<std::uint8_t>* out) {
    EncodeSpng(f, SPNG_FILTER_CHOICE_UP, 1, Z_RLE, out);
  });
}
void BM_Head_SpngNone1(benchmark::State& state) {
  Measure(state, SetOf(state, 0), [](const Frame& f, std::vector<std::uint8_t>* out) {
    EncodeSpng(f, SPNG_FILTER_CHOICE_NONE, 1, -1, out);
  });
}
#define KELVANE_HEAD(name) \
  BENCHMARK(name)->ArgName("set")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()
KELVANE_HEAD(BM_Head_LibpngAsBefore);
KELVANE_HEAD(BM_Head_WritePng);
KELVANE_HEAD(BM_Head_ZlibRleWhole);
KELVANE_HEAD(BM_Head_LibdeflateUp2);
KELVANE_HEAD(BM_Head_SpngUpRle);
KELVANE_HEAD(BM_Head_SpngNone1);

// ---- Settings, on the demo's frames. Arguments: filters (libpng's
// PNG_FILTER_ bits, -1 for its default choice), zlib level, zlib strategy
// (-1 for libpng's default), zlib memory level (libpng's default is 8).
void BM_Libpng(benchmark::State& state) {
  const int filters = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1)),
            strategy = static_cast<int>(state.range(2)), memLevel = static_cast<int>(state.range(3));
  Measure(state, kDemo, [&](const Frame& f, std::vector<std::uint8_t>* out) {
    EncodeLibpng(f, filters, level, strategy, memLevel, out);
  });
}
BENCHMARK(BM_Libpng)
    ->ArgNames({"filters", "level", "strategy", "mem"})
    ->Args({-1, 6, -1, 8})  // libpng's defaults
    ->Args({PNG_FILTER_NONE, 6, -1, 8})
    ->Args({PNG_FILTER_SUB, 6, -1, 8})
    ->Args({PNG_FILTER_UP, 6, -1, 8})
    ->Args({PNG_FILTER_NONE, 1, -1, 8})  // the program's writer before zlib's own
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

// Arguments: the one filter of every row (0 none, 1 sub, 2 up), level (-1:
// the rows packed and filtered alone).
void BM_Libdeflate(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1));
  Measure(
      state, kDemo, [&](const Frame& f, std::vector<std::uint8_t>* out) { EncodeLibdeflate(f, filter, level, out); },
      level >= 0);
}
BENCHMARK(BM_Libdeflate)
    ->ArgNames({"filter", "level"})
    ->Args({0, -1})
    ->Args({2, -1})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 2})
    ->Args({2, 2})
    ->Args({2, 4})
    ->Args({2, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: the one filter of every row, zlib level, zlib strategy.
void BM_ZlibRaw(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1)),
            strategy = static_cast<int>(state.range(2));
  Measure(state, kDemo,
          [&](const Frame& f, std::vector<std::uint8_t>* out) { EncodeZlibRaw(f, filter, level, strategy, out); });
}
BENCHMARK(BM_ZlibRaw)
    ->ArgNames({"filter", "level", "strategy"})
    ->Args({0, 1, Z_DEFAULT_STRATEGY})
    ->Args({2, 1, Z_DEFAULT_STRATEGY})
    ->Args({0, 1, Z_RLE})
    ->Args({2, 1, Z_RLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: libspng's filter bits, zlib level, zlib strategy (-1: libspng's).
void BM_Spng(benchmark::State& state) {
  const int filters = static_cast<int>(state.range(0)), level = static_cast<int>(state.range(1)),
            strategy = static_cast<int>(state.range(2));
  Measure(state, kDemo,
          [&](const Frame& f, std::vector<std::uint8_t>* out) { EncodeSpng(f, filters, level, strategy, out); });
}
BENCHMARK(BM_Spng)
    ->ArgNames({"filters", "level", "strategy"})
    ->Args({SPNG_FILTER_CHOICE_ALL, 6, -1})
    ->Args({SPNG_FILTER_CHOICE_UP, 1, -1})
    ->Args({SPNG_FILTER_CHOICE_NONE, 1, -1})
    ->Args({SPNG_FILTER_CHOICE_UP, 1, Z_RLE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kelvane::program
