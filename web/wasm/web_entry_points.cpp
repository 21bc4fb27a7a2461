// The entry points a page calls by name, around the module it is linked
// with: the page writes a frame's samples into memory these return, asks
// for a drawing, and reads the pixels back as an ImageData's bytes. The
// module itself is reached through its descriptor alone, as any host
// reaches it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "frames/host_frame_samples.h"
#include "kelvane/host_interface.h"
#include "module/module.h"

namespace {

using kelvane::HostFrame;
using kelvane::ModuleInfo;

constexpr int kSamples = kelvane::program::kHostFrameSamples;
// Every side a page may ask for; the program's limit too.
constexpr std::int32_t kLargestSide = 16384;

const ModuleInfo* module = nullptr;
HostFrame frame{};
float samples[2][kSamples];
std::uint32_t* pixels = nullptr;
std::size_t pixelWords = 0;

bool UsableSize(std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide;
}

// The module's words are 0x00RRGGBB; an ImageData's bytes are R, G, B, A,
// which a little-endian word reads as 0xAABBGGRR. Opaque, so that no
// browser premultiplies or drops a colour.
void MendChannelOrder(std::uint32_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t w = words[i];
    words[i] = 0xFF000000u | (w & 0x0000FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16);
  }
}

}  // namespace

extern "C" {

// Runs the module's init through its descriptor, once; returns the
// descriptor's address, from which the page reads the module's name.
const ModuleInfo* kelvane_web_start() {
  if (module == nullptr) {
    module = QueryModule();
    module->init();
  }
  return module;
}

// 512 floats of the first channel, then 512 of the second, full scale -1..1,
// for kelvane_web_convert.
float* kelvane_web_samples() { return &samples[0][0]; }

// The frame's 8-bit samples, 512 of each channel, which kelvane_web_draw
// hands to the module; a caller with 8-bit samples of its own writes here.
std::int8_t* kelvane_web_frame_samples() { return &frame.samples[0][0]; }

// The float samples converted to the frame's 8-bit ones as kelvane converts
// them.
void kelvane_web_convert() {
  for (int channel = 0; channel < 2; ++channel)
    for (int i = 0; i < kSamples; ++i)
      frame.samples[channel][i] = kelvane::program::ToSample8(samples[channel][i]);
}

// The pixel buffer for width x height, grown when needed; null when the size
// is out of range or memory runs out. Growing memory moves nothing, but it
// replaces the page's views of it: the page asks for this address again.
std::uint8_t* kelvane_web_pixels(std::int32_t width, std::int32_t height) {
  if (!UsableSize(width, height)) return nullptr;
  const std::size_t words = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (words > pixelWords) {
    void* grown = std::realloc(pixels, words * sizeof(std::uint32_t));
    if (grown == nullptr) return nullptr;
    pixels = static_cast<std::uint32_t*>(grown);
    pixelWords = words;
  }
  return reinterpret_cast<std::uint8_t*>(pixels);
}

// Draws the frame at width x height into the pixel buffer, rows top-down
// with no padding, as R, G, B, A bytes; returns the module's result, or 0
// when the buffer was not made for this size first.
std::int32_t kelvane_web_draw(std::int32_t width, std::int32_t height) {
  if (module == nullptr || !UsableSize(width, height) ||
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > pixelWords)
    return 0;
  const std::int32_t result = module->render(pixels, width, height, width, &frame);
  MendChannelOrder(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  return result;
}

}  // extern "C"
