// One picture of the module as a PNG file.
#pragma once

#include <cstdint>
#include <string>

namespace kelvane::program {

// A PNG at path, known to the user as shown; RGBA with alpha from black when
// transparent. Throws Error.
void WritePicture(const std::string& path, const std::string& shown, const std::uint32_t* pixels, int width,
                  int height, bool transparent);

}  // namespace kelvane::program
