// Which samples each frame carries: frame n at F fps holds the 512 samples
// of each channel that end at time n / F, silence before the start and
// after the end; and they are the samples a plug-in's ring gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "frames/frame_clock.h"
#include "frames/frame_feeder.h"
#include "host/frame_samples.h"
#include "host/sample_ring.h"

namespace kelvane::program {
namespace {

// Sample i of the left channel is the 8-bit value i mod 251 - 125, exactly
// representable; the right channel runs the other way, so channels and
// positions can both be told from a frame.
std::int8_t LeftAt(std::int64_t i) { return static_cast<std::int8_t>(i % 251 - 125); }
std::int8_t RightAt(std::int64_t i) { return static_cast<std::int8_t>(125 - i % 241); }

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
    std::size_t Read(float* stereo, std::size_t count) override {
      std::size_t done = 0;
      for (; done < count && at_ < length_; ++done, ++at_) {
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
  for (const int fps : {1, 24, 60, 240}) {
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{100}, std::int64_t{2 * kSampleRate}}) {
      const FrameClock clock{start, fps};
      FrameFeeder feeder(source, clock.FrameEnd(0));
      const std::int64_t frames = FrameCount(source.length() - start, fps) + 2;  // two past the end
      auto hostFrame = std::make_unique<HostFrame>();
      for (std::int64_t n = 0; n < frames; ++n) {
        hostFrame->hostWord = 0xFFFFFFFF;
        feeder.Fill(clock.FrameEnd(n), hostFrame.get());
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
  for (const Case& c : {Case{0, 60, 0}, Case{1, 60, 1}, Case{735, 60, 1}, Case{736, 60, 2}, Case{44100, 60, 60},
                        Case{44101, 60, 61}, Case{44100, 1, 1}, Case{441000, 240, 2400},
                        Case{std::int64_t{1000} * 3600 * 44100, 240, std::int64_t{1000} * 3600 * 240}})
    EXPECT_EQ(FrameCount(c.samples, c.fps), c.frames) << c.samples << " samples at " << c.fps << " fps";
}

// Every 16-bit value on the left, in order, and on the right the other way.
std::int16_t SixteenAt(std::int64_t i, int channel) {
  return static_cast<std::int16_t>(channel == 0 ? i % 65536 - 32768 : 32767 - i % 65536);
}

// The samples of a 16-bit file as kelvane's decoder serves them: times 2^-15.
class SixteenBitSource : public SampleSource {
 public:
  std::int64_t length() const override { return 65536; }
  std::unique_ptr<SampleStream> Open(std::int64_t first) const override { return std::make_unique<Stream>(first); }

 private:
  class Stream : public SampleStream {
   public:
    explicit Stream(std::int64_t at) : at_(at) {}
    std::size_t Read(float* stereo, std::size_t count) override {
      std::size_t done = 0;
      for (; done < count && at_ < 65536; ++done, ++at_)
        for (int c = 0; c < 2; ++c)
          stereo[2 * done + c] = at_ < 0 ? 0.0f : static_cast<float>(SixteenAt(at_, c)) * (1.0f / 0x8000);
      return done;
    }

   private:
    std::int64_t at_;
  };
};

// kelvane's frames and a plug-in's (the GStreamer element keeps its 16-bit
// buffers in the ring) are one conversion: the same frames, byte for byte,
// for every 16-bit value, before, across and after the audio.
TEST(FrameFeeder, ItsFramesAreThoseOfAPlugInsRingOfTheSameSixteenBitSamples) {
  host::SampleRing ring;
  std::vector<std::int16_t> block;
  for (std::int64_t first = 0; first < 65536; first += 1000) {
    block.clear();
    for (std::int64_t i = first; i < std::min<std::int64_t>(first + 1000, 65536); ++i)
      for (int c = 0; c < 2; ++c) block.push_back(SixteenAt(i, c));
    ring.Write(first, block.data(), block.size() / 2);
  }
  const SixteenBitSource source;
  FrameFeeder feeder(source, 100);
  auto fromFeeder = std::make_unique<HostFrame>(), fromRing = std::make_unique<HostFrame>();
  for (std::int64_t end = 100; end < 65536 + 1000; end += 333) {
    feeder.Fill(end, fromFeeder.get());
    ring.Fill(end, fromRing.get());
    ASSERT_EQ(std::memcmp(fromFeeder.get(), fromRing.get(), sizeof(HostFrame)), 0) << "window ending at " << end;
  }
}

}  // namespace
}  // namespace kelvane::program
