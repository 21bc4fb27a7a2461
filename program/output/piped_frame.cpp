/*
 * Decides whether a frame is converted before it is piped: to planes when yuv is set, to words
 * with alpha when only alpha is, otherwise not at all. PrepareFrame must have filled the prepared
 * buffer before PipedBytes hands it on.
 */
#include "output/piped_frame.h"

#include "output/transparency.h"

namespace kelvane::program {

std::size_t PipedFrame::Bytes() const {
  if (yuv) return yuv->Bytes();
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

std::size_t PipedFrame::PreparedBytes() const { return yuv || alpha ? Bytes() : 0; }

void PrepareFrame(const PipedFrame& frame, const std::uint32_t* pixels, std::uint8_t* prepared) {
  if (frame.yuv)
    ConvertToYuv(pixels, frame.width, frame.height, *frame.yuv, prepared);
  else if (frame.alpha)
    AlphaFromBlack(pixels, reinterpret_cast<std::uint32_t*>(prepared), frame.Bytes() / 4);
}

const void* PipedBytes(const PipedFrame& frame, const std::uint32_t* pixels, const std::uint8_t* prepared) {
  if (frame.PreparedBytes() > 0) return prepared;
  return pixels;
}

}  // namespace kelvane::program
