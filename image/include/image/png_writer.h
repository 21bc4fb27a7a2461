// Writes a picture of 0x00RRGGBB words as an 8-bit RGB PNG file, or of
// 0xAARRGGBB words as an RGBA one.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane {

// pitch counts words from one row to the next. Returns false and sets *error
// to the reason (the system's, such as "No space left on device") when the
// file cannot be written; the caller names the file as its user knows it.
bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              int pitch, std::string* error);

// The same from 0xAARRGGBB words, as an 8-bit RGBA PNG file (straight alpha).
bool WritePngWithAlpha(const std::string& path, const std::uint32_t* pixels, int width, int height,
                       int pitch, std::string* error);

}  // namespace kelvane
