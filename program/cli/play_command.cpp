// kelvane play: the sound of a file, a pipe or standard input and the
// module's picture of it, live.
#include <filesystem>

#include "audio/media_decoder.h"
#include "audio/open_audio.h"
#include "cli/commands.h"
#include "common/error.h"
#include "common/time_format.h"
#include "load_module.h"
#include "play/live_loop.h"
#include "play/play_feed.h"
#include "play/play_window.h"

namespace kelvane::program {

void RunPlay(const PlayRequest& request) {
  const auto library = LoadModule(request.module);
  // A long lossy file starts at once: its length need not be exact to play.
  const auto source = OpenAudio(request.input, true);
  const SampleSource& audio = *source;
  // Before a sound is played: with no display, say so at once.
  RequireDisplay();
  if (audio.length() != kUnknownLength && request.settings.start >= audio.length())
    throw Error(PastTheEnd("--start", request.settings.start, request.input, audio.length()));
  PlayFeed feed(audio, std::filesystem::path(SourceName(request.input)).filename().string(), request.settings.start);
  RunLiveLoop(library->info(), feed, request.settings);
}

}  // namespace kelvane::program
