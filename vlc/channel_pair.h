// The two channels the module draws, out of the channels VLC hands over,
// by kelvane's rule: the first two, and a mono source feeds both. VLC
// orders channels left, right, then the others, so a surround source gives
// its front left and front right, as the same file does in kelvane.
#pragma once

#include <cstddef>

namespace kelvane::vlc {

// count samples of `channels` interleaved channels (1 or more) into
// interleaved stereo.
void ChannelPair(const float* interleaved, unsigned channels, std::size_t count, float* stereo);

}  // namespace kelvane::vlc
