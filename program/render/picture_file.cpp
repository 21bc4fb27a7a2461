/*
 * Writes packed 32-bit pixels as a PNG, with or without alpha, and turns a failed write into an
 * Error.
 */
#include "picture_file.h"

#include <vector>

#include "common/error.h"
#include "image/png_writer.h"
#include "output/transparency.h"

namespace kelvane::program {

void WritePicture(const std::string& path, const std::string& shown, const std::uint32_t* pixels, int width,
                  int height, bool transparent) {
  std::string error;
  bool written = false;
  if (transparent) {
    // The caller's pixels are const, so alpha goes into a copy of the same size.
    std::vector<std::uint32_t> clear(static_cast<std::size_t>(width) * height);
    AlphaFromBlack(pixels, clear.data(), clear.size());
    written = WritePngWithAlpha(path, clear.data(), width, height, width, &error);
  } else {
    written = WritePng(path, pixels, width, height, width, &error);
  }
  // The message names shown, since path may be a temporary file.
  if (!written) throw Error("cannot write " + shown + ": " + error);
}

}  // namespace kelvane::program
