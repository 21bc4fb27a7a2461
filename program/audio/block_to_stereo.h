// A decoded block as interleaved stereo floats, from any sample format
// FFmpeg decodes to, planar or packed: a mono block feeds both channels, of
// more channels the first two are kept. Floating-point samples that are not
// numbers or infinite are silence here, so that the pictures and the sound
// every encoder is given agree.
#pragma once

extern "C" {
#include <libavutil/frame.h>
}

namespace kelvane::program {

// Writes 2 * block.nb_samples floats; false, writing nothing, for a sample
// format it does not know.
bool ToStereo(const AVFrame& block, float* stereo);

}  // namespace kelvane::program
