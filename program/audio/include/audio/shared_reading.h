// One reading of a source, shared by the streams opened near it, as play's
// sound and picture are: a stream opened where the reading holds samples,
// or a little past them, reads what it read and leads it on, so that the
// picture never decodes what the sound has; and what was read lately stays,
// so that a seek back a little decodes nothing again (for any codec, also
// one that can only be read from its start). A stream opened elsewhere
// begins a new reading, a frame's window before its first sample, so that
// the first picture of a seek is read with its sound. Every stream reads
// the words of the source's own streams. For one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/sample_source.h"

namespace kelvane::program {

class SharedReading : public SampleSource {
 public:
  // `kept`: the samples held behind the furthest read, and how far past
  // them a stream may open and still share the reading. source must
  // outlive every stream opened.
  SharedReading(const SampleSource& source, std::int64_t kept);
  ~SharedReading() override;

  std::int64_t length() const override { return source_.length(); }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override;

  struct Reading;

 private:
  const SampleSource& source_;
  std::shared_ptr<Reading> reading_;
};

}  // namespace kelvane::program
