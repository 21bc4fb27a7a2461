// kelvane play: the sound of files, a pipe or standard input and the
// module's picture of it, live; and the devices there are to play on.
#include <cstdio>

#include "cli/commands.h"
#include "common/diagnostics.h"
#include "common/error.h"
#include "load_module.h"
#include "play/audio_output.h"
#include "play/live_loop.h"
#include "play/play_feed.h"
#include "play/play_list.h"
#include "play/play_window.h"

namespace kelvane::program {

void RunPlay(const PlayRequest& request) {
  if (request.listDevices) {
    const std::vector<std::string> names = ListOutputDevices();
    if (names.empty()) std::fprintf(UserMessages(), "kelvane: no devices to play on\n");
    for (const std::string& name : names) std::printf("%s\n", name.c_str());
    return;
  }
  const auto library = LoadModule(request.module);
  const std::vector<std::string> files = ListToPlay(request.inputs);
  // The first file and the sound card open before the window; with no
  // display, said before a sound is played.
  PlayFeed feed(files, request.settings);
  const Display display;
  RunLiveLoop(library->info(), feed, request.settings);
}

}  // namespace kelvane::program
