// The live loop of play and listen: a window, its keys and pace, the
// picture's level, and the module's picture of the feed's moment, turn
// after turn until the feed ends or the user quits.
#pragma once

#include "kelvane/host_interface.h"
#include "play/live_feed.h"
#include "play/live_settings.h"

namespace kelvane::program {

// Shows feed in a window, the module's init having run. Throws Error, or
// Interrupted on Ctrl-C.
void RunLiveLoop(const ModuleInfo& module, LiveFeed& feed, const LiveSettings& settings);

}  // namespace kelvane::program
