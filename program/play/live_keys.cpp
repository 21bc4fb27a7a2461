/*
 * Turns key presses into live actions and writes the help text about them, both from constant
 * tables. KeyAction looks a key up in one table, while the two help functions format the others
 * through HelpLines. Nothing ties the tables together, so a changed binding needs its help line
 * changed by hand as well.
 */
#include "play/live_keys.h"

#include <algorithm>

namespace kelvane::program {
namespace {

struct KeyBinding {
  SDL_Keycode key;
  LiveAction action;
  bool repeats;  // acts again while the key is held down
};

// Several keys may share an action, but a key should stand here once, as the lookup stops at its
// first entry. Actions that toggle do not repeat, or holding the key would flip them back and
// forth.
constexpr KeyBinding kKeys[] = {
    {SDLK_SPACE, LiveAction::kPause, false},
    {SDLK_LEFT, LiveAction::kSeekBack, true},
    {SDLK_RIGHT, LiveAction::kSeekForward, true},
    {SDLK_DOWN, LiveAction::kSeekFarBack, true},
    {SDLK_UP, LiveAction::kSeekFarForward, true},
    {SDLK_HOME, LiveAction::kSeekStart, true},
    {SDLK_n, LiveAction::kNext, false},
    {SDLK_PAGEDOWN, LiveAction::kNext, false},
    {SDLK_p, LiveAction::kPrevious, false},
    {SDLK_PAGEUP, LiveAction::kPrevious, false},
    {SDLK_0, LiveAction::kVolumeUp, true},
    {SDLK_9, LiveAction::kVolumeDown, true},
    {SDLK_m, LiveAction::kMute, false},
    // '+' is Shift and '=' on most layouts; '=' alone spares the Shift.
    {SDLK_PLUS, LiveAction::kGainUp, true},
    {SDLK_EQUALS, LiveAction::kGainUp, true},
    {SDLK_KP_PLUS, LiveAction::kGainUp, true},
    {SDLK_MINUS, LiveAction::kGainDown, true},
    {SDLK_KP_MINUS, LiveAction::kGainDown, true},
    {SDLK_a, LiveAction::kAutoGain, false},
    {SDLK_i, LiveAction::kInfo, false},
    {SDLK_h, LiveAction::kHelp, false},
    // '?' is Shift and '/' on most layouts, which SDL reports as '/'.
    {SDLK_QUESTION, LiveAction::kHelp, false},
    {SDLK_SLASH, LiveAction::kHelp, false},
    {SDLK_s, LiveAction::kScreenshot, false},
    {SDLK_f, LiveAction::kFullScreen, false},
    {SDLK_F11, LiveAction::kFullScreen, false},
    {SDLK_ESCAPE, LiveAction::kLeave, false},
    {SDLK_q, LiveAction::kQuit, false},
};

struct KeyHelp {
  const char* keys;
  const char* does;
  // Left out of the help when HelpLines gets play as false; KeyAction knows no such limit and
  // returns the action all the same.
  bool playOnly;
};

constexpr KeyHelp kKeyHelp[] = {
    {"Space", "pause and resume", true},
    {"Left, Right", "back and forward 5 seconds", true},
    {"Down, Up", "back and forward 30 seconds", true},
    {"Home", "back to the start", true},
    {"N, PageDown", "next file", true},
    {"P, PageUp", "previous file", true},
    {"9, 0", "volume down and up", true},
    {"M", "sound off and on", true},
    {"-, +", "picture's level down and up 1 dB", false},
    {"A", "level from the loudness on and off", false},
    {"I", "title, time and length for a moment", false},
    {"H, ?", "these keys on and off", false},
    {"S", "screenshot: the picture as a PNG here", false},
    {"F, F11", "full screen on and off", false},
    {"Escape", "leave full screen; in a window, quit", false},
    {"Q", "quit", false},
};

constexpr KeyHelp kMouseHelp[] = {
    {"click", "pause and resume", true},
    {"double-click", "full screen on and off", false},
    {"wheel", "back and forward 5 seconds", true},
    {"moving", "title, time and length for a moment", false},
};

template <std::size_t n>
std::vector<std::string> HelpLines(const KeyHelp (&table)[n], bool play) {
  std::vector<std::string> lines;
  for (const KeyHelp& help : table) {
    if (help.playOnly && !play) continue;
    std::string line = help.keys;
    // Pads the keys to 14 columns so that the descriptions line up, with two spaces at least after
    // longer ones: "Space" gets nine spaces, "double-click", at 12 characters, just two. A longer
    // entry would push its own description out of line.
    line.resize(std::max<std::size_t>(line.size() + 2, 14), ' ');
    lines.push_back(line + help.does);
  }
  return lines;
}

}  // namespace

// With repeat set, SDLK_LEFT still gives kSeekBack, while SDLK_SPACE gives nothing, so a held
// space bar pauses once.
std::optional<LiveAction> KeyAction(SDL_Keycode key, bool repeat) {
  for (const KeyBinding& binding : kKeys)
    if (binding.key == key) return repeat && !binding.repeats ? std::nullopt : std::optional(binding.action);
  return std::nullopt;
}

std::vector<std::string> KeyHelpLines(bool play) { return HelpLines(kKeyHelp, play); }

std::vector<std::string> MouseHelpLines(bool play) { return HelpLines(kMouseHelp, play); }

}  // namespace kelvane::program
