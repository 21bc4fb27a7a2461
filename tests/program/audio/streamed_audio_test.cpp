// Audio read once, shared by its streams: each reads what the source gave
// from where it was opened, silence before the start; the length shows at
// the end; what every stream has passed is gone, and asking for it again is
// refused rather than answered wrongly.
#include "audio/streamed_audio.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/error.h"

namespace kelvane::program {
namespace {

// Sample n holds n and -n, so where a sample came from shows in it.
class Counting : public SampleStream {
 public:
  explicit Counting(std::int64_t samples) : samples_(samples) {}
  std::size_t Read(float* stereo, std::size_t count) override {
    std::size_t done = 0;
    for (; done < count && next_ < samples_; ++done, ++next_) {
      stereo[2 * done] = static_cast<float>(next_);
      stereo[2 * done + 1] = -static_cast<float>(next_);
    }
    return done;
  }

 private:
  std::int64_t samples_, next_ = 0;
};

std::vector<float> Take(SampleStream& stream, std::size_t count) {
  std::vector<float> out(2 * count);
  out.resize(2 * stream.Read(out.data(), count));
  return out;
}

TEST(StreamedAudio, StreamsShareOneReadingFromWhereTheyWereOpened) {
  const StreamedAudio audio(std::make_unique<Counting>(100000));
  EXPECT_EQ(audio.length(), kUnknownLength);
  const auto frames = audio.Open(-3), track = audio.Open(5000);
  // The frames' stream runs far ahead; the track still gets its samples.
  const auto ahead = Take(*frames, 60003);
  ASSERT_EQ(ahead.size(), 2u * 60003);
  EXPECT_EQ(ahead[0], 0.0f);
  EXPECT_EQ(ahead[4], 0.0f) << "silence before the start";
  EXPECT_EQ(ahead[6], 0.0f);
  EXPECT_EQ(ahead[8], 1.0f);
  EXPECT_EQ(ahead[2 * 60002], 59999.0f);
  const auto behind = Take(*track, 10);
  EXPECT_EQ(behind[0], 5000.0f);
  EXPECT_EQ(behind[1], -5000.0f);
  // Both have passed sample 4000: a stream from there cannot be had.
  EXPECT_THROW(audio.Open(4000), Error);
  const auto late = audio.Open(5010);
  EXPECT_EQ(Take(*late, 1)[0], 5010.0f) << "what one stream still holds, another can read";
  // The end shows when it is read, and then the length is known.
  const auto rest = Take(*frames, 100000);
  EXPECT_EQ(rest.size(), 2u * 40000);
  EXPECT_EQ(rest.back(), -99999.0f);
  EXPECT_EQ(audio.length(), 100000);
  EXPECT_EQ(Take(*frames, 10).size(), 0u);
  EXPECT_EQ(Take(*track, 200000).size(), 2u * (100000 - 5010));
}

// A failure of the reading reaches every stream, not only the one that met it.
TEST(StreamedAudio, AFailureReachesEveryStream) {
  class Failing : public SampleStream {
   public:
    std::size_t Read(float*, std::size_t) override { throw Error("the source broke"); }
  };
  const StreamedAudio audio(std::make_unique<Failing>());
  const auto one = audio.Open(0), two = audio.Open(0);
  std::vector<float> block(2);
  EXPECT_THROW(one->Read(block.data(), 1), Error);
  EXPECT_THROW(two->Read(block.data(), 1), Error);
}

}  // namespace
}  // namespace kelvane::program
