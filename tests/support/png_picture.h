// Writing a picture out as an RGB PNG, for a failing test to show what it saw.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvane::testing {

// Rows of width words, 0x00RRGGBB (the top byte is not shown). False if the
// file could not be written; a partial file is removed.
inline bool WritePicturePng(const std::string& path, const std::vector<std::uint32_t>& words, int width,
                            int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);  // before setjmp: no destructor is skipped
  bool written = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t w = words[static_cast<std::size_t>(y) * width + x];
        row[3 * x] = static_cast<png_byte>(w >> 16);
        row[3 * x + 1] = static_cast<png_byte>(w >> 8);
        row[3 * x + 2] = static_cast<png_byte>(w);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    written = true;
  }
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  written = std::fclose(file) == 0 && written;
  if (!written) std::remove(path.c_str());
  return written;
}

}  // namespace kelvane::testing
