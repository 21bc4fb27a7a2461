/*
 * Picks the reader by kind of path: AudioFile for a regular file, otherwise StreamedAudio, which
 * is not passed estimatedLength.
 */
#include "audio/open_audio.h"

#include "audio/audio_file.h"
#include "audio/media_decoder.h"
#include "audio/streamed_audio.h"

namespace kelvane::program {

std::unique_ptr<SampleSource> OpenAudio(const std::string& path, bool estimatedLength) {
  if (IsRegularFile(path)) return std::make_unique<AudioFile>(path, estimatedLength);
  return std::make_unique<StreamedAudio>(path);
}

}  // namespace kelvane::program
