// Audio that can be read only once — a pipe, a FIFO, standard input — as a
// source: every stream opened on it shares one decoding and reads forward
// from where it was opened, and the samples between the slowest and the
// fastest stream are all that is held. Its length shows when the decoding
// reaches the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "audio/sample_source.h"

namespace kelvane::program {

class StreamedAudio : public SampleSource {
 public:
  // Opens path and decodes its start; throws Error saying why it cannot be
  // played.
  explicit StreamedAudio(const std::string& path);
  // Shares `source`: stereo at kSampleRate, read from its start to its end.
  explicit StreamedAudio(std::unique_ptr<SampleStream> source);
  ~StreamedAudio() override;

  // kUnknownLength until the end has been decoded.
  std::int64_t length() const override;
  // Streams must be opened before any stream reads past their start:
  // what every stream has passed is gone. Throws Error for a start that is.
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace kelvane::program
