// An audio file as a source of stereo samples at kSampleRate: decoded by
// MediaDecoder, converted by Resampler when the file has another rate, and
// streamed, so no more than a few blocks are held whatever its length. A
// stream from any sample holds the words of a reading from the start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_source.h"

namespace kelvane::program {

class AudioFile : public SampleSource {
 public:
  // Checks that path can be played; throws Error saying why not. An
  // estimated length, where the file has no exact count, spares decoding it
  // all first; its streams then end where the sound does, before or at the
  // estimate, rather than being made up to it with silence.
  explicit AudioFile(std::string path, bool estimatedLength = false);
  ~AudioFile() override;

  std::int64_t length() const override { return length_; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;

  const std::string& path() const { return path_; }
  int fileRate() const { return rate_; }

  // Streams given back, which later ones go on from.
  struct Park;

 private:
  std::string path_;
  int rate_ = 0;
  std::int64_t fileSamples_ = 0;
  bool exact_ = false;  // the length is the header's count
  bool estimated_ = false;  // the length is a guess from the header
  std::int64_t length_ = 0;
  std::shared_ptr<Park> park_;
};

class MediaDecoder;

// The audio of a source read once, at kSampleRate, from its start to its
// end; it ends where the decoding ends.
std::unique_ptr<SampleStream> StreamFromStart(std::unique_ptr<MediaDecoder> decoder);

}  // namespace kelvane::program
