// kelvane play: the file's sound and the module's picture of it, live.
#include <filesystem>

#include "audio/audio_file.h"
#include "cli/commands.h"
#include "common/error.h"
#include "common/time_format.h"
#include "load_module.h"
#include "play/player.h"

namespace kelvane::program {

void RunPlay(const PlayRequest& request) {
  const auto library = LoadModule(request.module);
  const AudioFile audio(request.input);
  // Before a sound is played: with no display, say so at once.
  RequireDisplay();
  if (request.settings.start >= audio.length())
    throw Error("--start " + FormatTime(request.settings.start) + " is past the end of " + request.input +
                ", which lasts " + FormatTime(audio.length()));
  Play(library->info(), audio, std::filesystem::path(request.input).filename().string(), request.settings);
}

}  // namespace kelvane::program
