/*
 * Copies by stride: with six channels, sample 2 reads interleaved 12 and 13 and writes stereo 4
 * and 5.
 */
#include "channel_pair.h"

namespace kelvane::vlc {

void ChannelPair(const float* interleaved, unsigned channels, std::size_t count, float* stereo) {
  const unsigned second = channels > 1 ? 1 : 0;
  for (std::size_t i = 0; i < count; ++i) {
    stereo[2 * i] = interleaved[i * channels];
    stereo[2 * i + 1] = interleaved[i * channels + second];
  }
}

}  // namespace kelvane::vlc
