// SDL's audio, held up while a sound device is in use, and SDL's clock: the
// capture here and the sound card of play/ each hold SDL's audio for as
// long as they need it, and every live part tells time by the same clock.
#pragma once

namespace kelvane::program {

class SdlSound {
 public:
  // Throws Error when SDL reaches no sound system.
  SdlSound();
  ~SdlSound();
  SdlSound(const SdlSound&) = delete;
  SdlSound& operator=(const SdlSound&) = delete;
};

// Seconds on SDL's high-resolution counter.
double SdlSeconds();

}  // namespace kelvane::program
