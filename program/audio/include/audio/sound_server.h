// The sound server as SDL's audio will find it.
#pragma once

namespace kelvane::program {

// Whether SDL's audio would meet a PulseAudio server (or one speaking its
// protocol) that names no default output or input, as a server without any
// sound card does. SDL 2.26 takes those names as given and crashes inside
// its start on such a server, so it must not be started there. False where
// no such server answers, or SDL is told to use another sound system.
bool SoundServerWithoutDevices();

}  // namespace kelvane::program
