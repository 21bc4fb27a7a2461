// The entry points a page calls by name, around the module it is linked
// with and the host core: the page writes the blocks of sound its audio
// context renders into the core's ring, asks for the frame that ends where
// the context is heard, and reads the pixels back as an ImageData's bytes.
// The module itself is reached through its descriptor alone, as any host
// reaches it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/frame_samples.h"
#include "host/sample_clock.h"
#include "host/sample_ring.h"
#include "kelvane/host_interface.h"
#include "module/module.h"

namespace {

using kelvane::HostFrame;
using kelvane::ModuleInfo;
using kelvane::host::kFrameSamples;

// Stereo pairs a page writes at once: an audio block is 128.
constexpr int kStagedPairs = 4096;
// Every side a page may ask for; the program's limit too.
constexpr std::int32_t kLargestSide = 16384;

const ModuleInfo* module = nullptr;
kelvane::host::SampleRing ring;
HostFrame frame{};
float staged[2 * kStagedPairs];
std::uint32_t* pixels = nullptr;
std::size_t pixelWords = 0;

// A sample position from JavaScript, where every number is a double: whole
// and within the range positions have (2^53), or false.
bool ToPosition(double value, std::int64_t* position) {
  constexpr double kLimit = 9007199254740992.0;
  if (!std::isfinite(value) || value != std::floor(value) || value <= -kLimit || value >= kLimit) return false;
  *position = static_cast<std::int64_t>(value);
  return true;
}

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

// The rate the page's audio context runs at, or that it resamples to.
std::int32_t kelvane_web_sample_rate() { return kelvane::host::kSampleRate; }

// Where the page puts interleaved stereo pairs at full scale, -1 to 1: up
// to kelvane_web_staged_pairs() for kelvane_web_write, or the 512 of a frame
// for kelvane_web_fill_given.
float* kelvane_web_staged() { return staged; }
std::int32_t kelvane_web_staged_pairs() { return kStagedPairs; }

// The first count staged pairs into the ring, the first at position first;
// false when the position or the count is not one.
bool kelvane_web_write(double first, std::int32_t count) {
  std::int64_t position = 0;
  if (!ToPosition(first, &position) || count < 0 || count > kStagedPairs) return false;
  ring.Write(position, staged, static_cast<std::size_t>(count));
  return true;
}

// Forgets the ring's sound: another source, or a context started again.
void kelvane_web_reset() { ring.Reset(); }

// The frame's record filled with the window that ends at position end;
// false when end is not a position.
bool kelvane_web_fill(double end) {
  std::int64_t position = 0;
  if (!ToPosition(end, &position)) return false;
  ring.Fill(position, &frame);
  return true;
}

// The frame's record filled with the 512 staged pairs.
void kelvane_web_fill_given() { kelvane::host::FillHostFrame(staged, 1.0f, &frame); }

// The frame's 8-bit samples, 512 of the first channel then 512 of the
// second; a caller with 8-bit samples of its own writes them here.
std::int8_t* kelvane_web_frame_samples() { return &frame.samples[0][0]; }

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

static_assert(kFrameSamples <= kStagedPairs);
