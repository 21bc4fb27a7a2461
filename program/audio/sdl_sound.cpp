#include "audio/sdl_sound.h"

#include <SDL.h>

#include <string>

#include "audio/sound_server.h"
#include "common/error.h"

namespace kelvane::program {

SdlSound::SdlSound() {
  // Ctrl-C stays this program's, to stop as every command does.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Monitors are what lets a program show what others are playing.
  SDL_SetHint("SDL_AUDIO_INCLUDE_MONITORS", "1");
  if (SoundServerWithoutDevices())
    throw Error("the sound server has no sound device: nothing to play on or capture from");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    throw Error(std::string("cannot reach the sound system: ") + SDL_GetError());
}

SdlSound::~SdlSound() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

double SdlSeconds() {
  return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

}  // namespace kelvane::program
