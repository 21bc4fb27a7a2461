// The live loop's keys and mouse: which key asks for which action, and the
// lines that tell them, for the key-help overlay and for --help.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <vector>

#include "play/live_feed.h"

namespace kelvane::program {

// The action of a key press; nothing for a key that has none, or for a
// key held down whose action does not repeat.
std::optional<LiveAction> KeyAction(SDL_Keycode key, bool repeat);

// "Space   pause and resume", one line each, in the keys' order: play's
// all, or listen's, which has no seeking, files nor sound of its own.
std::vector<std::string> KeyHelpLines(bool play);

// What the mouse does, in the same words.
std::vector<std::string> MouseHelpLines(bool play);

}  // namespace kelvane::program
