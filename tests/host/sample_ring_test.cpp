// The ring a stream's samples are kept in: the window before any position,
// inside, across and outside what is held; holes, jumps back, blocks longer
// than the ring; 16-bit and float blocks alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/frame_samples.h"
#include "host/sample_ring.h"

namespace kelvane::host {
namespace {

// The 16-bit sample written at position p: left and right differ, and both
// change from one position to the next.
std::int16_t LeftAt(std::int64_t p) { return static_cast<std::int16_t>((p * 37) % 65536 - 32768); }
std::int16_t RightAt(std::int64_t p) { return static_cast<std::int16_t>(32767 - (p * 101) % 65536); }

std::vector<std::int16_t> Block(std::int64_t first, std::int64_t count) {
  std::vector<std::int16_t> stereo;
  for (std::int64_t p = first; p < first + count; ++p) {
    stereo.push_back(LeftAt(p));
    stereo.push_back(RightAt(p));
  }
  return stereo;
}

void Write(SampleRing* ring, std::int64_t first, std::int64_t count, bool afresh) {
  const std::vector<std::int16_t> block = Block(first, count);
  EXPECT_EQ(ring->Write(first, block.data(), block.size() / 2), afresh) << first << "+" << count;
}

// "" when the window before end is what the ring was given at the
// positions `heard` holds and silence elsewhere; else the first difference.
template <typename Heard>
std::string WindowDifference(const SampleRing& ring, std::int64_t end, Heard heard) {
  auto frame = std::make_unique<HostFrame>();
  frame->hostWord = 0xFFFFFFFFu;
  ring.Fill(end, frame.get());
  if (frame->hostWord != 0) return "the host word is not cleared";
  for (int i = 0; i < kFrameSamples; ++i) {
    const std::int64_t p = WindowStart(end) + i;
    const int left = heard(p) ? ToSample8(FullScale(LeftAt(p))) : 0;
    const int right = heard(p) ? ToSample8(FullScale(RightAt(p))) : 0;
    if (frame->samples[0][i] != left || frame->samples[1][i] != right)
      return "at position " + std::to_string(p) + ": " + std::to_string(frame->samples[0][i]) + ", " +
             std::to_string(frame->samples[1][i]) + " instead of " + std::to_string(left) + ", " +
             std::to_string(right);
  }
  return "";
}

TEST(SampleRing, TheWindowBeforeAPositionIsWhatIsHeldThereAndSilenceAround) {
  SampleRing ring;
  Write(&ring, 10000, 1000, true);
  Write(&ring, 11000, 3000, false);
  EXPECT_EQ(ring.start(), 10000);
  EXPECT_EQ(ring.end(), 14000);
  const auto held = [](std::int64_t p) { return p >= 10000 && p < 14000; };
  for (const std::int64_t end : {std::int64_t{0}, std::int64_t{-5}, std::int64_t{9000}, std::int64_t{10000},
                                 std::int64_t{10001}, std::int64_t{10300}, std::int64_t{10512}, std::int64_t{12000},
                                 std::int64_t{14000}, std::int64_t{14001}, std::int64_t{14400}, std::int64_t{14511},
                                 std::int64_t{14512}, std::int64_t{20000}})
    EXPECT_EQ(WindowDifference(ring, end, held), "") << "window ending at " << end;
}

TEST(SampleRing, HolesAreSilenceAndJumpsStartAfresh) {
  SampleRing ring;
  Write(&ring, 0, 1000, true);
  // A hole of 300 samples, then a gap buffer's silence over 200 more.
  Write(&ring, 1300, 500, false);
  EXPECT_FALSE(ring.WriteSilence(1800, 200));
  Write(&ring, 2000, 500, false);
  const auto heard = [](std::int64_t p) {
    return (p >= 0 && p < 1000) || (p >= 1300 && p < 1800) || (p >= 2000 && p < 2500);
  };
  for (const std::int64_t end : {std::int64_t{1100}, std::int64_t{1500}, std::int64_t{2100}, std::int64_t{2500}})
    EXPECT_EQ(WindowDifference(ring, end, heard), "") << "window ending at " << end;

  // Back before the end: what was held is forgotten.
  Write(&ring, 1000, 700, true);
  EXPECT_EQ(ring.start(), 1000);
  EXPECT_EQ(WindowDifference(ring, 1400, [](std::int64_t p) { return p >= 1000 && p < 1700; }), "");
  // A hole as long as the ring: afresh, never a ring's worth of silence.
  Write(&ring, 1700 + SampleRing::kCapacity, 100, true);
  EXPECT_EQ(ring.start(), 1700 + SampleRing::kCapacity);
  // Reset forgets, and the next block starts the ring again.
  ring.Reset();
  EXPECT_TRUE(ring.empty());
  Write(&ring, 5, 10, true);
  EXPECT_EQ(WindowDifference(ring, 20, [](std::int64_t p) { return p >= 5 && p < 15; }), "");
}

TEST(SampleRing, ItKeepsTheLastRingfulOfLongerStretches) {
  SampleRing ring;
  Write(&ring, 0, 1000, true);
  // Filling it past its capacity drops the oldest positions.
  Write(&ring, 1000, SampleRing::kCapacity, false);
  EXPECT_EQ(ring.start(), 1000);
  EXPECT_EQ(WindowDifference(ring, 1300, [](std::int64_t p) { return p >= 1000; }), "");
  // One block longer than the ring: its last ringful, afresh.
  const std::int64_t first = 2 * SampleRing::kCapacity;
  Write(&ring, first, SampleRing::kCapacity + 777, true);
  EXPECT_EQ(ring.start(), first + 777);
  EXPECT_EQ(ring.end(), first + 777 + SampleRing::kCapacity);
  const auto kept = [&](std::int64_t p) { return p >= first + 777; };
  EXPECT_EQ(WindowDifference(ring, first + 1000, kept), "");
  EXPECT_EQ(WindowDifference(ring, ring.end(), kept), "");
  // Silence longer than the ring likewise.
  EXPECT_TRUE(ring.WriteSilence(ring.end(), SampleRing::kCapacity + 5));
  EXPECT_EQ(ring.start(), first + 777 + SampleRing::kCapacity + 5);
  EXPECT_EQ(WindowDifference(ring, ring.end(), [](std::int64_t) { return false; }), "");
}

// Holes after the ring has gone round several times, where every slot holds
// older samples: the hole is silence on both channels, of any length up to
// the ring's, whether a gap in the positions or silence written.
TEST(SampleRing, AHoleAfterTheRingHasWrappedIsSilenceOnBothChannels) {
  constexpr std::int64_t kRing = SampleRing::kCapacity;
  for (const bool written : {false, true}) {
    for (const std::int64_t hole : {std::int64_t{1}, std::int64_t{2}, std::int64_t{511}, std::int64_t{512},
                                    std::int64_t{513}, std::int64_t{4097}, kRing / 2, kRing - 1}) {
      SCOPED_TRACE(std::string(written ? "silence written" : "a gap") + " of " + std::to_string(hole));
      SampleRing ring;
      Write(&ring, 0, 1000, true);
      // Round three times, in blocks whose edges fall on no slot boundary.
      while (ring.end() < 3 * kRing + 123) Write(&ring, ring.end(), 7919, false);
      const std::int64_t from = ring.end(), to = from + hole;
      if (written) {
        EXPECT_FALSE(ring.WriteSilence(from, static_cast<std::size_t>(hole)));
      }
      Write(&ring, to, 3000, false);
      const std::int64_t start = ring.start(), end = ring.end();
      EXPECT_EQ(start, std::max(end - kRing, std::int64_t{0}));
      const auto heard = [&](std::int64_t p) { return p >= start && p < end && (p < from || p >= to); };
      for (const std::int64_t windowEnd : {from, from + 1, from + 256, from + 512, from + 513, to - 1, to, to + 1,
                                           to + 511, to + 512, to + 3000, to + 3100})
        EXPECT_EQ(WindowDifference(ring, windowEnd, heard), "") << "window ending at " << windowEnd;
    }
  }
}

TEST(SampleRing, FloatBlocksAreKeptAsTheSixteenBitOnesOfTheSameValue) {
  // Blocks of floats, as VLC hands them, at the 16-bit values' full scale,
  // make the same windows as the 16-bit blocks; other floats, NaN and
  // values beyond full scale, convert as any sample does.
  const std::vector<std::int16_t> sixteen = Block(300, 2000);
  std::vector<float> floats;
  for (const std::int16_t s : sixteen) floats.push_back(FullScale(s));
  SampleRing fromSixteen, fromFloats;
  EXPECT_TRUE(fromSixteen.Write(300, sixteen.data(), 1000));
  EXPECT_TRUE(fromFloats.Write(300, floats.data(), 1000));
  EXPECT_FALSE(fromFloats.Write(1300, floats.data() + 2000, 1000));
  EXPECT_FALSE(fromSixteen.Write(1300, sixteen.data() + 2000, 1000));
  for (const std::int64_t end : {std::int64_t{400}, std::int64_t{1300}, std::int64_t{2400}}) {
    auto a = std::make_unique<HostFrame>(), b = std::make_unique<HostFrame>();
    fromSixteen.Fill(end, a.get());
    fromFloats.Fill(end, b.get());
    EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(HostFrame)), 0) << "window ending at " << end;
  }
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), 3.0f, -1e30f, 0.25f};
  SampleRing ring;
  ring.Write(0, odd, 2);
  auto frame = std::make_unique<HostFrame>();
  ring.Fill(2, frame.get());
  EXPECT_EQ(frame->samples[0][kFrameSamples - 2], 0);
  EXPECT_EQ(frame->samples[1][kFrameSamples - 2], 127);
  EXPECT_EQ(frame->samples[0][kFrameSamples - 1], -128);
  EXPECT_EQ(frame->samples[1][kFrameSamples - 1], 32);
}

}  // namespace
}  // namespace kelvane::host
