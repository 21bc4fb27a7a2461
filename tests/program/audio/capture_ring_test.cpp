// The ring that listen's pictures are drawn from: what a stream of it reads
// at each position as the capture wraps around, what a reader takes since
// it last looked, and the picture's 512 samples as the frame feeder fills
// them, the newest captured whatever the moments between pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/capture_ring.h"
#include "frames/frame_feeder.h"

namespace kelvane::program {
namespace {

// Sample n of the capture: each channel a different multiple of 1/128, so
// that every sample is its own 8-bit value.
float Left(std::int64_t n) { return static_cast<float>((n * 37) % 256 - 128) / 128.0f; }
float Right(std::int64_t n) { return static_cast<float>((n * 91 + 5) % 256 - 128) / 128.0f; }

// Writes `count` samples of the capture from sample `first`.
void Capture(CaptureRing* ring, std::int64_t first, std::int64_t count, double when) {
  std::vector<float> block;
  for (std::int64_t n = first; n < first + count; ++n) block.insert(block.end(), {Left(n), Right(n)});
  ring->Write(block.data(), static_cast<std::size_t>(count), when);
}

TEST(CaptureRing, StreamsReadWhatIsHeldAndSilenceElsewhere) {
  constexpr std::int64_t kSize = 8;
  CaptureRing ring(kSize);
  std::int64_t written = 0;
  // Blocks smaller than the ring, as large, and larger, so that writes wrap
  // at every offset.
  for (const std::int64_t block : {3, 5, 8, 1, 13, 2, 7, 4}) {
    Capture(&ring, written, block, 1.0);
    written += block;
    ASSERT_EQ(ring.written(), written);
    for (std::int64_t first = -3; first < written + 3; ++first) {
      std::vector<float> read(2 * 5, -9.0f);
      ring.Read(first, read.data(), 5);
      for (std::int64_t i = 0; i < 5; ++i) {
        const std::int64_t n = first + i;
        const bool held = n >= 0 && n >= written - kSize && n < written;
        EXPECT_EQ(read[2 * i], held ? Left(n) : 0.0f) << "sample " << n << " after " << written;
        EXPECT_EQ(read[2 * i + 1], held ? Right(n) : 0.0f) << "sample " << n << " after " << written;
      }
    }
  }
  // A stream goes on from where it was, and never ends.
  const auto stream = ring.Open(written - 6);
  std::vector<float> read(2 * 4);
  ASSERT_EQ(stream->Read(read.data(), 4), 4u);
  ASSERT_EQ(stream->Read(read.data(), 4), 4u);
  EXPECT_EQ(read, (std::vector<float>{Left(written - 2), Right(written - 2), Left(written - 1), Right(written - 1),
                                      0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(CaptureRing, TakesWhatCameSinceOnlyAsFarBackAsItHolds) {
  CaptureRing ring(8);
  std::vector<float> fresh = {1.0f};
  double arrived = -1.0;
  EXPECT_EQ(ring.TakeSince(0, &fresh, &arrived), 0);
  EXPECT_TRUE(fresh.empty());
  EXPECT_EQ(arrived, 0.0) << "nothing came yet";

  Capture(&ring, 0, 6, 2.5);
  EXPECT_EQ(ring.TakeSince(4, &fresh, &arrived), 6);
  EXPECT_EQ(fresh, (std::vector<float>{Left(4), Right(4), Left(5), Right(5)}));
  EXPECT_EQ(arrived, 2.5);
  EXPECT_EQ(ring.TakeSince(6, &fresh, &arrived), 6);
  EXPECT_TRUE(fresh.empty());

  // A reader that fell behind by more than the ring gets what is still held.
  Capture(&ring, 6, 7, 3.0);
  Capture(&ring, 13, 2, 3.25);
  EXPECT_EQ(ring.TakeSince(6, &fresh, &arrived), 15);
  std::vector<float> held;
  for (std::int64_t n = 7; n < 15; ++n) held.insert(held.end(), {Left(n), Right(n)});
  EXPECT_EQ(fresh, held);
  EXPECT_EQ(arrived, 3.25) << "when the newest came";
}

// Frames fed from the ring at the newest sample, as listen draws them,
// through the feeder that fills every frame of the program.
TEST(CaptureRing, EachPictureHoldsTheNewest512SamplesCaptured) {
  CaptureRing ring(2048);
  FrameFeeder feeder(ring, 0);
  HostFrame frame{};
  std::int64_t written = 0;
  // Blocks as SDL hands them over, pictures closer than 512 samples and
  // further apart, and a gap longer than the ring, as after a minimised
  // window; the first before 512 samples came.
  for (const std::int64_t block : {256, 256, 256, 512, 1024, 300, 5000, 256, 256, 77}) {
    Capture(&ring, written, block, 1.0);
    written += block;
    feeder.Fill(written, &frame);
    for (int i = 0; i < 512; ++i) {
      const std::int64_t n = written - 512 + i;
      ASSERT_EQ(frame.samples[0][i], n < 0 ? 0 : static_cast<std::int8_t>(Left(n) * 128)) << n << " of " << written;
      ASSERT_EQ(frame.samples[1][i], n < 0 ? 0 : static_cast<std::int8_t>(Right(n) * 128)) << n << " of " << written;
    }
  }
}

}  // namespace
}  // namespace kelvane::program
