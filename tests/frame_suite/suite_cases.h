// The fixed inputs of the frame suite: audio frames and buffer shapes that
// every build of the module renders, so that their outputs can be compared
// word for word. Every sample is made with integer arithmetic or with
// additions, multiplications and divisions of doubles in a fixed order, so
// that each platform makes the same frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane/host_interface.h"

namespace kelvane::frame_suite {

struct SuiteSignal {
  std::string name;
  HostFrame hostFrame;
};

// Silence, impulses, sines in low, middle and high bands, loud noise, a loud
// square wave and a chirp through every band.
std::vector<SuiteSignal> SuiteSignals();

// A render target: the module draws width x height pixels, pitch words from
// one row to the next; a negative pitch lays the rows bottom-up.
struct SuiteShape {
  std::int32_t width, height, pitch;
  std::string Name() const;
  // Words of the buffer that holds every row.
  std::size_t BufferWords() const;
  // Index in that buffer of pixel (0, 0).
  std::size_t FirstPixel() const;
};

// 320x240, 640x480, widths below 19, heights below 3, rows longer than the
// width, a bottom-up buffer and 1920x1080.
std::vector<SuiteShape> SuiteShapes();

// Whether the suite renders this signal at this shape: every signal at every
// shape, but only two at 1920x1080, which keeps the dumps small.
bool RendersSignal(const SuiteShape& shape, const SuiteSignal& signal);

// What a buffer holds before a render call: words the module must leave
// alone keep it.
inline constexpr std::uint32_t kUntouched = 0xA5A5A5A5u;

}  // namespace kelvane::frame_suite
