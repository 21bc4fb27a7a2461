// Whole frames of the module against the plain form of the display
// (support/reference_frame.h) on seeded signals: every word of the buffer,
// padding between rows and guard words around it included, for widths 1 to
// 18, padded and bottom-up rows, and the common sizes. Each frame is drawn
// at each lane width this build has: with the widest lanes this processor
// has, and with the module and the toolkit held to the narrower ones that
// processors without them take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "module/module.h"
#include "support/lane_widths.h"
#include "support/reference_frame.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

constexpr std::uint32_t kGuard = 0xA5A5A5A5u;
constexpr std::size_t kGuardWords = 32;

struct Shape {
  std::int32_t width, height, pitch;
};

// A buffer of every row of the shape with guard words before and after,
// every word kGuard to begin with; first is pixel (0, 0).
struct Buffer {
  std::vector<std::uint32_t> words;
  std::uint32_t* first;
  explicit Buffer(const Shape& s) {
    const std::size_t rowWords = static_cast<std::size_t>(std::abs(s.pitch));
    const std::size_t rows = s.height > 0 ? static_cast<std::size_t>(s.height) : 0;
    const std::size_t span = rows > 0 ? rowWords * (rows - 1) + static_cast<std::size_t>(std::max(s.width, 0)) : 0;
    words.assign(span + 2 * kGuardWords + rowWords, kGuard);
    first = words.data() + kGuardWords + (s.pitch < 0 && rows > 0 ? rowWords * (rows - 1) : 0);
  }
};

HostFrame SeededFrame(std::uint32_t seed) {
  HostFrame frame{};
  testing::Seeded random(seed);
  // Loudness varies with the seed, from near silence to full scale.
  const int shift = 24 + static_cast<int>(seed % 6);
  for (auto& channel : frame.samples)
    for (auto& sample : channel) sample = static_cast<std::int8_t>(static_cast<std::int32_t>(random.Word()) >> shift);
  return frame;
}

std::string Compare(const Shape& s, const HostFrame& frame) {
  Buffer fast(s), plain(s);
  if (ModuleRender(fast.first, s.width, s.height, s.pitch, &frame) != 1) return "result not 1";
  testing::ReferenceRender(plain.first, s.width, s.height, s.pitch, &frame);
  for (std::size_t i = 0; i < fast.words.size(); ++i)
    if (fast.words[i] != plain.words[i])
      return "word " + std::to_string(i) + " of " + std::to_string(s.width) + "x" +
             std::to_string(s.height) + "/" + std::to_string(s.pitch) + " differs";
  return {};
}

class FrameFastPath : public testing::AtEachLaneWidth<> {
 protected:
  void SetUp() override {
    ModuleInit();
    AtEachLaneWidth::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Lanes, FrameFastPath, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(FrameFastPath, NarrowAndShortBuffersEqualThePlainDisplay) {
  std::uint32_t seed = 1;
  for (std::int32_t width = 1; width <= 18; ++width)
    for (std::int32_t height : {1, 2, 3, 4, 5, 9, 18, 40})
      for (std::int32_t pitch : {width, width + 3, -width, -(width + 7)}) {
        const HostFrame frame = SeededFrame(seed++);
        ASSERT_EQ(Compare({width, height, pitch}, frame), "");
      }
}

TEST_P(FrameFastPath, CommonSizesEqualThePlainDisplay) {
  const Shape shapes[] = {{320, 240, 320}, {640, 480, 640}, {640, 480, 700}, {333, 101, -340},
                          {19, 7, 19},     {1000, 3, 1000}, {1920, 1080, 1920}};
  std::uint32_t seed = 77;
  for (const Shape& shape : shapes)
    for (int round = 0; round < (shape.width > 1000 ? 2 : 6); ++round)
      ASSERT_EQ(Compare(shape, SeededFrame(seed++)), "") << "round " << round;
  // Silence and a frame loud enough to reach both clamps.
  HostFrame silence{}, square{};
  for (int n = 0; n < 512; ++n) {
    square.samples[0][n] = n % 6 < 3 ? 127 : -128;
    square.samples[1][n] = n % 4 < 2 ? -128 : 127;
  }
  for (const Shape& shape : shapes) {
    ASSERT_EQ(Compare(shape, silence), "");
    ASSERT_EQ(Compare(shape, square), "");
  }
}

}  // namespace
}  // namespace kelvane
