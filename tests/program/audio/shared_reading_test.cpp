// One reading shared by play's sound and picture: through it, the pictures
// of every moment are those read from the source itself, and the source is
// opened again only for a seek past what is kept, once for the sound and
// its picture together; a seek back within what is kept, or on a little,
// opens nothing.
#include "audio/shared_reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "frames/frame_feeder.h"
#include "host/frame_samples.h"

namespace kelvane::program {
namespace {

constexpr std::int64_t kLength = 40 * kSampleRate, kKept = 6 * kSampleRate;

// A source whose sample n is a word of its own; it counts the streams
// opened on it.
class CountedSource : public SampleSource {
 public:
  std::int64_t length() const override { return kLength; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override {
    ++opened;
    return std::make_unique<Stream>(first);
  }
  mutable int opened = 0;

 private:
  class Stream : public SampleStream {
   public:
    explicit Stream(std::int64_t first) : at_(first) {}
    std::size_t Read(float* stereo, std::size_t count) override {
      std::size_t done = 0;
      for (; done < count && at_ < kLength; ++done, ++at_) {
        stereo[2 * done] = at_ < 0 ? 0.0f : static_cast<float>(at_ % 9973) / 9973.0f - 0.5f;
        stereo[2 * done + 1] = at_ < 0 ? 0.0f : static_cast<float>(at_ % 7919) / 7919.0f - 0.5f;
      }
      return done;
    }

   private:
    std::int64_t at_;
  };
};

// The sound as play reads it, in blocks, until it has read to `upTo`.
void Hear(SampleStream& sound, std::int64_t& heard, std::int64_t upTo) {
  std::vector<float> block(2 * 2048);
  while (heard < upTo) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(2048, upTo - heard));
    const std::size_t got = sound.Read(block.data(), want);
    if (got == 0) break;
    heard += static_cast<std::int64_t>(got);
  }
}

TEST(SharedReading, PicturesAreTheSourcesAndSeeksOpenItOnceOrNotAtAll) {
  const CountedSource source, reference;
  const SharedReading shared(source, kKept);
  struct Seek {
    std::int64_t to;
    int opens;  // of the source, by the sound and its pictures together
  };
  // Each after two seconds heard: from 10 s, back and on within what is
  // kept; back to the start and on, past it; back within what was heard
  // since; on to the end, and back from there.
  const std::vector<Seek> seeks = {
      {10 * kSampleRate, 1},     {21 * kSampleRate / 2, 0}, {14 * kSampleRate, 0},     {200, 1},
      {25 * kSampleRate, 1},     {35 * kSampleRate, 1},     {36 * kSampleRate, 0},     {kLength - 1000, 0},
      {kLength - 20000, 0}};
  std::unique_ptr<SampleStream> sound;
  std::unique_ptr<FrameFeeder> pictures;  // made after the first sound, as play makes it
  FrameFeeder direct(reference, seeks.front().to);
  HostFrame frame{}, expected{};
  for (const Seek& seek : seeks) {
    SCOPED_TRACE("seek to " + std::to_string(seek.to));
    const int before = source.opened;
    sound.reset();
    sound = shared.Open(seek.to);
    if (pictures == nullptr) pictures = std::make_unique<FrameFeeder>(shared, seek.to);
    // The sound read ahead of the picture, as the device's queue keeps it,
    // for two seconds.
    std::int64_t heard = seek.to;
    for (std::int64_t moment = seek.to; moment < seek.to + 2 * kSampleRate; moment += 735) {
      Hear(*sound, heard, moment + 6000);
      pictures->Fill(moment, &frame);
      direct.Fill(moment, &expected);
      ASSERT_EQ(std::memcmp(frame.samples, expected.samples, sizeof frame.samples), 0) << "moment " << moment;
    }
    EXPECT_EQ(source.opened - before, seek.opens);
  }
}

}  // namespace
}  // namespace kelvane::program
