// An audio file as a source of stereo samples at kSampleRate: decoded by
// AudioReader, converted by Resampler when the file has another rate, and
// streamed, so no more than a few blocks are held whatever its length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_source.h"

namespace kelvane::program {

class AudioFile : public SampleSource {
 public:
  // Checks that path can be played; throws Error saying why not.
  explicit AudioFile(std::string path);

  std::int64_t length() const override { return length_; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;

  const std::string& path() const { return path_; }
  int fileRate() const { return rate_; }

 private:
  std::string path_;
  int rate_ = 0;
  std::int64_t fileSamples_ = 0;
  std::int64_t length_ = 0;
};

}  // namespace kelvane::program
