/*
 * Unpacks 32-bit colour words row by row into bytes and passes them through libpng to a stdio
 * file. The RGB and RGBA entry points share one routine, which differs only in channel count and
 * colour type. Errors from libpng and from the file both leave a reason in one string and
 * long-jump back to that routine, which releases everything on a single path.
 */
#include "image/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvane {
namespace {

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that an error handler never returns; this lands in Write's setjmp.
  png_longjmp(png, 1);
}

// Drops warnings; without a handler libpng would print them to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// libpng's own writer reports a failed write as "Write Error"; this one
// keeps the system's reason.
struct Destination {
  std::FILE* file;
  std::string* error;
};

void WriteToFile(png_structp png, png_bytep data, png_size_t size) {
  auto* destination = static_cast<Destination*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, destination->file) != size) {
    *destination->error = std::strerror(errno);
    // Jumps directly instead of through png_error, so OnPngError cannot replace the system's
    // reason.
    png_longjmp(png, 1);
  }
}

void FlushFile(png_structp png) {
  auto* destination = static_cast<Destination*>(png_get_io_ptr(png));
  if (std::fflush(destination->file) != 0) {
    *destination->error = std::strerror(errno);
    png_longjmp(png, 1);
  }
}

bool Write(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch,
           bool alpha, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::string pngError;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, OnPngError, OnPngWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const int channels = alpha ? 4 : 3;
  // Built before setjmp, so that a jump back skips no destructor; one buffer serves all rows.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * channels);
  bool ok = png != nullptr && info != nullptr;
  Destination destination{file, &pngError};
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &destination, WriteToFile, FlushFile);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Measured on frames of the display (bench/png_bench): unfiltered rows at
    // zlib level 1 take a fifth of the time of adaptive filtering at level 6,
    // for files a half to three quarters larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      // Widened before multiplying, so a large picture's offset does not overflow int.
      const std::uint32_t* source = pixels + static_cast<std::ptrdiff_t>(pitch) * y;
      for (int x = 0; x < width; ++x) {
        png_byte* out = row.data() + static_cast<std::ptrdiff_t>(channels) * x;
        // The casts keep the low 8 bits: 0x80FF4020 gives FF, 40, 20, and 80 for alpha.
        out[0] = static_cast<png_byte>(source[x] >> 16);
        out[1] = static_cast<png_byte>(source[x] >> 8);
        out[2] = static_cast<png_byte>(source[x]);
        if (alpha) out[3] = static_cast<png_byte>(source[x] >> 24);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
  // Closing flushes what stdio still buffers, so a full disk may show only here. An earlier
  // failure keeps its own reason.
  if (std::fclose(file) != 0 && ok) {
    pngError = std::strerror(errno);
    ok = false;
  }
  // An empty reason means libpng's structures could not be created and no message was given.
  if (!ok) *error = pngError.empty() ? "out of memory" : pngError;
  return ok;
}

}  // namespace

bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              int pitch, std::string* error) {
  return Write(path, pixels, width, height, pitch, false, error);
}

bool WritePngWithAlpha(const std::string& path, const std::uint32_t* pixels, int width, int height,
                       int pitch, std::string* error) {
  return Write(path, pixels, width, height, pitch, true, error);
}

}  // namespace kelvane
