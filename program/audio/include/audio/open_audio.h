// The source of the audio a path names: an audio file, sought in, or for
// "-" and anything that is not a regular file (a pipe, a FIFO), audio read
// once.
#pragma once

#include <memory>
#include <string>

#include "audio/sample_source.h"

namespace kelvane::program {

// Throws Error saying why path cannot be played. estimatedLength: see
// AudioFile.
std::unique_ptr<SampleSource> OpenAudio(const std::string& path, bool estimatedLength = false);

}  // namespace kelvane::program
