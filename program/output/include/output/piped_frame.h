// A frame as ffmpeg takes it on its input pipe, and how it is made from the
// module's picture: the picture as drawn, the picture with alpha from black,
// or Y'CbCr planes. Everything but the picture as drawn is prepared on the
// render's workers, beside the drawing, where it runs side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "output/yuv_frame.h"

namespace kelvane::program {

struct PipedFrame {
  int width = 0, height = 0;     // of the picture, 0x00RRGGBB words with rows packed
  bool alpha = false;            // black made fully transparent (AlphaFromBlack)
  std::optional<YuvLayout> yuv;  // converted to these planes by the workers

  // Bytes of each frame on the pipe.
  std::size_t Bytes() const;
  // Bytes PrepareFrame makes of each picture; 0 where the picture goes as
  // drawn.
  std::size_t PreparedBytes() const;
};

// Makes frame.PreparedBytes() bytes at prepared from a picture. On any
// thread, several at once.
void PrepareFrame(const PipedFrame& frame, const std::uint32_t* pixels, std::uint8_t* prepared);

// What goes down the pipe for a picture: prepared where PreparedBytes() > 0,
// else the picture itself.
const void* PipedBytes(const PipedFrame& frame, const std::uint32_t* pixels, const std::uint8_t* prepared);

}  // namespace kelvane::program
