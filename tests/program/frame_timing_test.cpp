// Which samples each frame carries: frame n at F fps holds the 512 samples
// of each channel that end at time n / F, silence before the start and
// after the end; 8-bit samples are rounded and clamped from full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "frames/frame_clock.h"
#include "frames/frame_feeder.h"
#include "frames/host_frame_samples.h"

namespace kelvane::program {
namespace {

// Sample i of the left channel is the 8-bit value i mod 251 - 125, exactly
// representable; the right channel runs the other way, so channels and
// positions can both be told from a frame.
std::int8_t LeftAt(std::int64_t i) { return static_cast<std::int8_t>(i % 251 - 125); }
// The periods 251 and 241 share no factor, so the pair of values recurs only every 60491 samples,
// and a shift by one channel's period still shows in the other. Both need i >= 0: a negative
// remainder could leave the 8-bit range.
std::int8_t RightAt(std::int64_t i) { return static_cast<std::int8_t>(125 - i % 241); }

// Each Open gives a stream with its own position, which may start below zero: those samples read
// as silence.
class CountingSource : public SampleSource {
 public:
  explicit CountingSource(std::int64_t length) : length_(length) {}
  std::int64_t length() const override { return length_; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override {
    return std::make_unique<Stream>(first, length_);
  }

 private:
  class Stream : public SampleStream {
   public:
    Stream(std::int64_t at, std::int64_t length) : at_(at), length_(length) {}
    // Returns fewer than count when the source ends, then 0, and leaves the rest of the buffer
    // untouched. Silence before sample 0 counts as samples read.
    std::size_t Read(float* stereo, std::size_t count) override {
      std::size_t done = 0;
      for (; done < count && at_ < length_; ++done, ++at_) {
        // Dividing by 128 is exact in a float, so the tests can compare for equality: i = 300
        // gives -76, stored as -0.59375.
        stereo[2 * done] = at_ < 0 ? 0.0f : LeftAt(at_) / 128.0f;
        stereo[2 * done + 1] = at_ < 0 ? 0.0f : RightAt(at_) / 128.0f;
      }
      return done;
    }

   private:
    std::int64_t at_, length_;
  };
  std::int64_t length_;
};

TEST(FrameFeeder, FrameNCarriesThe512SamplesEndingAtNOverFps) {
  const CountingSource source(3 * kSampleRate);
  // At 60 fps a frame advances 735 samples, so some fall between windows and must be skipped; at
  // 240 fps it advances 183 or 184, so windows overlap.
  for (const int fps : {1, 24, 60, 240}) {
    // Starting at 100, frame 0 reaches back to sample -412 and mixes silence with sound; starting
    // at two seconds, it carries the real samples before the start.
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{100}, std::int64_t{2 * kSampleRate}}) {
      const FrameClock clock{start, fps};
      FrameFeeder feeder(source, clock.FrameEnd(0));
      const std::int64_t frames = FrameCount(source.length() - start, fps) + 2;  // two past the end
      auto hostFrame = std::make_unique<HostFrame>();
      for (std::int64_t n = 0; n < frames; ++n) {
        // Set to all ones before each Fill, so the zero expected below must have been written by
        // it.
        hostFrame->hostWord = 0xFFFFFFFF;
        feeder.Fill(clock.FrameEnd(n), hostFrame.get());
        // Multiplying before dividing keeps the truncation from adding up: at 24 fps from 0,
        // frames 1 and 2 end at 1837 and 3675.
        ASSERT_EQ(clock.FrameEnd(n), start + n * kSampleRate / fps);
        ASSERT_EQ(hostFrame->hostWord, 0u);
        for (int j = 0; j < 512; ++j) {
          const std::int64_t i = clock.FrameEnd(n) - 512 + j;
          const bool sounding = i >= 0 && i < source.length();
          ASSERT_EQ(hostFrame->samples[0][j], sounding ? LeftAt(i) : 0) << fps << " fps, frame " << n << ", sample " << j;
          ASSERT_EQ(hostFrame->samples[1][j], sounding ? RightAt(i) : 0) << fps << " fps, frame " << n << ", sample " << j;
        }
      }
    }
  }
}

TEST(FrameFeeder, GoingBackReadsTheEarlierSamples) {
  const CountingSource source(kSampleRate);
  FrameFeeder feeder(source, 30000);
  auto hostFrame = std::make_unique<HostFrame>();
  // A stream here only moves forward, so the steps to 1000 and to 300 ask for samples behind it.
  // The last window starts at -212, in silence.
  for (const std::int64_t end : {30000, 40000, 1000, 20000, 300}) {
    feeder.Fill(end, hostFrame.get());
    for (int j = 0; j < 512; ++j) {
      const std::int64_t i = end - 512 + j;
      ASSERT_EQ(hostFrame->samples[0][j], i >= 0 ? LeftAt(i) : 0) << "end " << end << ", sample " << j;
    }
  }
}

TEST(FrameClock, CountsTheFramesThatCoverTheAudio) {
  struct Case {
    std::int64_t samples;
    int fps;
    std::int64_t frames;
  };
  // The count rounds up: 735 samples fill one frame at 60 fps, and 736 begin a second. The last
  // case, 1000 hours, needs 64-bit arithmetic.
  for (const Case& c : {Case{0, 60, 0}, Case{1, 60, 1}, Case{735, 60, 1}, Case{736, 60, 2}, Case{44100, 60, 60},
                        Case{44101, 60, 61}, Case{44100, 1, 1}, Case{441000, 240, 2400},
                        Case{std::int64_t{1000} * 3600 * 44100, 240, std::int64_t{1000} * 3600 * 240}})
    EXPECT_EQ(FrameCount(c.samples, c.fps), c.frames) << c.samples << " samples at " << c.fps << " fps";
}

TEST(FrameClock, SecondsBecomeSamplesForEveryDouble) {
  EXPECT_EQ(SecondsToSamples(1.5), 66150);
  EXPECT_EQ(SecondsToSamples(1.0 / 44100 * 0.49), 0);
  EXPECT_EQ(SecondsToSamples(std::numeric_limits<double>::quiet_NaN()), 0);
  // Infinite and huge values stop at 1000 hours either way, since converting an out-of-range
  // double to an integer is undefined.
  EXPECT_EQ(SecondsToSamples(std::numeric_limits<double>::infinity()), std::int64_t{3600000} * 44100);
  EXPECT_EQ(SecondsToSamples(-1e300), -std::int64_t{3600000} * 44100);
}

TEST(HostFrame, SamplesAreScaledRoundedAndClamped) {
  struct Case {
    float value;
    int sample;
  };
  // Full scale is 128, so 1.0 is clamped to 127 while -1.0 fits. Halves round away from zero, and
  // NaN, which no comparison would clamp, becomes 0.
  for (const Case& c : {Case{0.0f, 0}, Case{1.0f, 127}, Case{-1.0f, -128}, Case{0.5f, 64}, Case{-0.5f, -64},
                        Case{0.5f / 128, 1}, Case{-0.5f / 128, -1}, Case{0.49f / 128, 0}, Case{126.6f / 128, 127},
                        Case{2.0f, 127}, Case{-7.0f, -128}, Case{std::numeric_limits<float>::infinity(), 127},
                        Case{-std::numeric_limits<float>::infinity(), -128},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}})
    EXPECT_EQ(ToSample8(c.value), c.sample) << c.value;
}

}  // namespace
}  // namespace kelvane::program
