// The live loop's keys: which key asks for which action.
#pragma once

#include <SDL.h>

#include <optional>

#include "play/live_feed.h"

namespace kelvane::program {

// The action of a key press; nothing for a key that has none, or for a
// key held down whose action does not repeat.
std::optional<LiveAction> KeyAction(SDL_Keycode key, bool repeat);

}  // namespace kelvane::program
