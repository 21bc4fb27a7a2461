// The module's pictures turned into the planar 8-bit Y'CbCr that video
// encoders take, BT.709 with video levels (Y' 16-235, Cb and Cr 16-240), as
// the videos are tagged. Done on the render workers, it takes the one
// conversion ffmpeg would run on a single thread off the encoder's path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvane::program {

struct YuvLayout {
  int width = 0, height = 0;  // of the planes of luma: the picture's, made even when chroma is halved
  bool halved = false;        // 4:2:0: chroma at half the width and half the height
  bool alpha = false;         // a fourth plane, of alpha, after Cr
  std::size_t LumaBytes() const;
  std::size_t ChromaBytes() const;  // of each of Cb and Cr
  std::size_t Bytes() const;        // of the whole frame, planes one after the other
};

// The planes for a width x height picture. Halved chroma needs even sides:
// an odd one gains a column or row of black, clear where there is alpha.
YuvLayout YuvLayoutFor(int width, int height, bool halved, bool alpha);

// Writes layout.Bytes() bytes at out: Y', Cb, Cr (and alpha) planes, rows
// packed, from width x height words 0x00RRGGBB, rows packed. The alpha
// plane and the colour under it are those of AlphaFromBlack. Halved chroma
// is the mean of each 2x2 block, centred between its four pixels.
void ConvertToYuv(const std::uint32_t* pixels, int width, int height, const YuvLayout& layout,
                  std::uint8_t* out);

}  // namespace kelvane::program
