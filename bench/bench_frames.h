// The frames the module's benchmarks draw: loud noise beside a square wave,
// a passage of music, and silence; made from the same recipe on every
// target (render_timing prints a checksum of what it drew, so that the
// native and WebAssembly timings are seen to draw the same pictures).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "kelvane/host_interface.h"

namespace kelvane {

enum Signal { kLoud, kMusic, kSilence };

inline std::unique_ptr<HostFrame> MakeFrame(Signal signal) {
  auto frame = std::make_unique<HostFrame>(HostFrame{});
  std::uint32_t state = 1;
  constexpr double kTurn = 2.0 * 3.14159265358979323846 / 44100.0;
  for (int n = 0; n < 512; ++n) {
    state = state * 1664525u + 1013904223u;
    const auto noise = static_cast<std::int8_t>(state >> 24);
    if (signal == kLoud) {
      // Full-scale noise on the left, a square wave on the right.
      frame->samples[0][n] = noise;
      frame->samples[1][n] = static_cast<std::int8_t>(n % 8 < 4 ? 127 : -128);
    } else if (signal == kMusic) {
      // A chord over a bass note with a little hiss, as loud as a moderate
      // passage of music; the channels mixed differently.
      const double chord = 30 * std::sin(220.0 * kTurn * n) + 22 * std::sin(277.18 * kTurn * n) +
                           18 * std::sin(329.63 * kTurn * n) + 8 * std::sin(1760.0 * kTurn * n);
      const double bass = 35 * std::sin(55.0 * kTurn * n);
      frame->samples[0][n] = static_cast<std::int8_t>(std::lround(chord + 0.5 * bass + noise / 32));
      frame->samples[1][n] = static_cast<std::int8_t>(std::lround(0.6 * chord + bass + noise / 24));
    }
  }
  return frame;
}

}  // namespace kelvane
