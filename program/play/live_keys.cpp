#include "live_keys.h"

namespace kelvane::program {
namespace {

struct KeyBinding {
  SDL_Keycode key;
  LiveAction action;
  bool repeats;  // acts again while the key is held down
};

constexpr KeyBinding kKeys[] = {
    {SDLK_SPACE, LiveAction::kPause, false},
    {SDLK_LEFT, LiveAction::kSeekBack, true},
    {SDLK_RIGHT, LiveAction::kSeekForward, true},
    {SDLK_DOWN, LiveAction::kSeekFarBack, true},
    {SDLK_UP, LiveAction::kSeekFarForward, true},
    {SDLK_HOME, LiveAction::kSeekStart, true},
    {SDLK_f, LiveAction::kFullScreen, false},
    {SDLK_F11, LiveAction::kFullScreen, false},
    {SDLK_ESCAPE, LiveAction::kLeave, false},
    {SDLK_q, LiveAction::kQuit, false},
};

}  // namespace

std::optional<LiveAction> KeyAction(SDL_Keycode key, bool repeat) {
  for (const KeyBinding& binding : kKeys)
    if (binding.key == key) return repeat && !binding.repeats ? std::nullopt : std::optional(binding.action);
  return std::nullopt;
}

}  // namespace kelvane::program
