/*
 * Checks the conversion of packed 0xRRGGBB pixels to planar 8-bit Y'CbCr in two ways: against a
 * floating-point BT.709 reference, and against the bytes of the plain rows. Convert asks for a
 * layout, fills a buffer, runs the conversion at whatever lane width is in force, and hands back
 * Planes, whose accessors find each sample from that layout. ExactOf gives the reference values.
 * The tests take their lane width as a parameter, and the last one changes the limit itself and
 * must put it back.
 */
#include "output/yuv_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "output/transparency.h"
#include "support/lane_widths.h"
#include "support/seeded_random.h"

namespace kelvane::program {
namespace {

// BT.709 with video levels, in real numbers.
struct Exact {
  double y, cb, cr;
};
// Takes channels of 0 to 255. Luma spans 219 steps above 16 and chroma 112 either side of 128, so
// white gives 16 + 219 = 235. Dividing by 1 - kb and 1 - kr stretches each difference to the full
// range: pure blue gives b - luma = 255 * (1 - kb), hence Cb = 128 + 112 = 240.
Exact ExactOf(double r, double g, double b) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double luma = kr * r + kg * g + kb * b;
  return {16 + 219.0 / 255.0 * luma, 128 + 112.0 / 255.0 * (b - luma) / (1 - kb),
          128 + 112.0 / 255.0 * (r - luma) / (1 - kr)};
}
// Ignores the top byte, so a pixel that carries alpha there can be passed as it is.
Exact ExactOf(std::uint32_t p) { return ExactOf(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); }

// Rounded to nearest, give or take what 16-bit weights cost.
constexpr double kNearest = 0.51;

// Reads samples out of one contiguous buffer that holds Y, Cb, Cr and then, if the layout has it,
// alpha. Alpha has the size of luma even when chroma is halved. A must not be called on a layout
// without alpha, as its index would run past the frame.
struct Planes {
  YuvLayout layout;
  std::vector<std::uint8_t> bytes;
  std::uint8_t Y(int x, int y) const { return bytes[Index(x, y, layout.width)]; }
  std::uint8_t Cb(int x, int y) const { return bytes[layout.LumaBytes() + Index(x, y, ChromaWidth())]; }
  std::uint8_t Cr(int x, int y) const {
    return bytes[layout.LumaBytes() + layout.ChromaBytes() + Index(x, y, ChromaWidth())];
  }
  std::uint8_t A(int x, int y) const {
    return bytes[layout.LumaBytes() + 2 * layout.ChromaBytes() + Index(x, y, layout.width)];
  }
  // A halved layout has even sides, so the division loses nothing.
  int ChromaWidth() const { return layout.halved ? layout.width / 2 : layout.width; }
  // The cast comes before the multiplication, so the product is formed in std::size_t and not in
  // int.
  static std::size_t Index(int x, int y, int width) { return static_cast<std::size_t>(y) * width + x; }
};

Planes Convert(const std::vector<std::uint32_t>& pixels, int width, int height, bool halved, bool alpha) {
  Planes planes{YuvLayoutFor(width, height, halved, alpha), {}};
  // One byte more than the frame, marked, to see nothing is written past it.
  planes.bytes.assign(planes.layout.Bytes() + 1, 0xA5);
  ConvertToYuv(pixels.data(), width, height, planes.layout, planes.bytes.data());
  // An EXPECT and not an ASSERT, since googletest's ASSERT macros return without a value and this
  // function returns Planes.
  EXPECT_EQ(planes.bytes.back(), 0xA5) << "written past the frame";
  return planes;
}

// Each case runs at each lane width this build has rows for.
class YuvFrame : public testing::AtEachLaneWidth<> {};

TEST_P(YuvFrame, EveryColourIsItsBt709ValueRoundedAndKnownColoursAreExact) {
  // All 2^24 colours, one picture row of 4096 at a time.
  std::vector<std::uint32_t> row(4096);
  // 4096 rows of 4096 make the 2^24 colours. Chroma is not halved here, so each pixel is judged
  // alone and no average can hide an error.
  for (std::uint32_t first = 0; first < (1u << 24); first += 4096) {
    for (std::uint32_t i = 0; i < 4096; ++i) row[i] = first + i;
    const Planes planes = Convert(row, 4096, 1, false, false);
    for (int x = 0; x < 4096; ++x) {
      const Exact e = ExactOf(row[x]);
      ASSERT_NEAR(planes.Y(x, 0), e.y, kNearest) << std::hex << row[x];
      ASSERT_NEAR(planes.Cb(x, 0), e.cb, kNearest) << std::hex << row[x];
      ASSERT_NEAR(planes.Cr(x, 0), e.cr, kNearest) << std::hex << row[x];
    }
  }
  struct Known {
    std::uint32_t rgb;
    int y, cb, cr;
  };
  // Red, for instance: Y = 16 + 219 * 0.2126 = 62.56, so 63; Cb = 128 - 112 * 0.2126 / 0.9278 =
  // 102.34, so 102; Cr = 128 + 112 = 240.
  const Known known[] = {{0x000000, 16, 128, 128}, {0xFFFFFF, 235, 128, 128}, {0xFF0000, 63, 102, 240},
                         {0x00FF00, 173, 42, 26},  {0x0000FF, 32, 240, 118},  {0x808080, 126, 128, 128}};
  for (const Known& k : known) {
    const Planes planes = Convert({k.rgb}, 1, 1, false, false);
    EXPECT_EQ(planes.Y(0, 0), k.y) << std::hex << k.rgb;
    EXPECT_EQ(planes.Cb(0, 0), k.cb) << std::hex << k.rgb;
    EXPECT_EQ(planes.Cr(0, 0), k.cr) << std::hex << k.rgb;
  }
  // Every grey keeps its chroma neutral exactly.
  for (std::uint32_t v = 0; v < 256; ++v) {
    // The multiplication copies v into all three channels: 0x80 becomes 0x808080.
    const Planes planes = Convert({v * 0x010101u}, 1, 1, false, false);
    EXPECT_EQ(planes.Cb(0, 0), 128) << v;
    EXPECT_EQ(planes.Cr(0, 0), 128) << v;
  }
}

// Odd sides gain black; halved chroma is each 2x2 block's mean; with alpha
// the colour and alpha are those of AlphaFromBlack, clear in the padding.
TEST_P(YuvFrame, HalvedChromaIsTheMeanOfEachBlockWithOddSidesPaddedInBlack) {
  testing::Seeded random(7);
  // Covers both sides odd, both even, and only the height odd. 1x1 is the extreme, where three
  // quarters of the only chroma block is padding.
  for (const auto& [width, height] : {std::pair{1, 1}, {2, 2}, {7, 5}, {6, 3}, {18, 11}})
    for (const bool alpha : {false, true}) {
      std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
      for (std::uint32_t& p : pixels) p = random.Word() & 0xFFFFFF;
      const Planes planes = Convert(pixels, width, height, true, alpha);
      const int paddedWidth = width + width % 2, paddedHeight = height + height % 2;
      ASSERT_EQ(planes.layout.width, paddedWidth);
      ASSERT_EQ(planes.layout.height, paddedHeight);
      // 7x5 pads to 8x6: 48 bytes of luma and 24 of chroma make 72, and alpha adds another 48 for
      // 120.
      ASSERT_EQ(planes.layout.Bytes(),
                static_cast<std::size_t>(paddedWidth * paddedHeight) * (alpha ? 2 : 1) + paddedWidth * paddedHeight / 2);
      // The picture the converter should have worked from. With alpha it comes from AlphaFromBlack
      // itself, so this test checks that the two agree, not that function's own arithmetic.
      std::vector<std::uint32_t> seen(pixels.size());
      if (alpha) {
        AlphaFromBlack(pixels.data(), seen.data(), seen.size());
      } else {
        seen = pixels;
      }
      // Outside the picture this is 0, which serves as both black and alpha 0 and so describes the
      // padding in either case.
      const auto at = [&](int x, int y) -> std::uint32_t {
        return x < width && y < height ? seen[static_cast<std::size_t>(y) * width + x] : 0;
      };
      const std::string where = std::to_string(width) + "x" + std::to_string(height) + (alpha ? " alpha" : "");
      for (int y = 0; y < paddedHeight; ++y)
        for (int x = 0; x < paddedWidth; ++x) {
          ASSERT_NEAR(planes.Y(x, y), ExactOf(at(x, y)).y, kNearest) << where << " at " << x << "," << y;
          if (alpha) {
            ASSERT_EQ(planes.A(x, y), at(x, y) >> 24) << where << " at " << x << "," << y;
          }
        }
      for (int y = 0; y < paddedHeight / 2; ++y)
        for (int x = 0; x < paddedWidth / 2; ++x) {
          // The mean is taken in real numbers, with padding pixels counting as neutral 128. A lone
          // red pixel padded to 2x2 gives Cr = (240 + 3 * 128) / 4 = 156.
          double cb = 0, cr = 0;
          for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
            const Exact e = ExactOf(at(2 * x + dx, 2 * y + dy));
            cb += e.cb / 4;
            cr += e.cr / 4;
          }
          ASSERT_NEAR(planes.Cb(x, y), cb, kNearest) << where << " at " << x << "," << y;
          ASSERT_NEAR(planes.Cr(x, y), cr, kNearest) << where << " at " << x << "," << y;
        }
    }
  // Full 4:4:4 with alpha: one plane each, no padding.
  const Planes clear = Convert({0x400000, 0x000000, 0x102030}, 3, 1, false, true);
  EXPECT_EQ(clear.layout.Bytes(), 12u);
  // In these pixels alpha is the largest channel: 0x102030 gives 0x30.
  const std::uint8_t expectedAlpha[] = {0x40, 0x00, 0x30};
  for (int x = 0; x < 3; ++x) EXPECT_EQ(clear.A(x, 0), expectedAlpha[x]) << x;
  EXPECT_EQ(clear.Cr(0, 0), 240);  // pure red under alpha 0x40
  EXPECT_EQ(clear.Y(1, 0), 16);
}

// The rows in vector lanes make the plain rows' bytes exactly, over whole
// vectors and what is left of a row, for seeded colours, grey, black and
// white, at every layout.
TEST_P(YuvFrame, EveryWidthMakesThePlainRowsBytes) {
  testing::Seeded random(11);
  // Widths just below, at and just above 16 and 32 leave remainders of different lengths after the
  // whole vectors, down to a row of a single pixel.
  for (const auto& [width, height] : {std::pair{1, 1}, {15, 3}, {16, 2}, {31, 4}, {32, 2}, {33, 3}, {64, 2}, {97, 5},
                                      {1920, 4}})
    for (const bool halved : {false, true})
      for (const bool alpha : {false, true}) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          const std::uint32_t extremes[] = {0x000000, 0xFFFFFF, 0x808080, 0xFF0000, 0x0000FF};
          // Every seventh pixel is an extreme, taken in turn. As 7 shares no factor with a power
          // of two, the extremes fall in different lanes along a long row.
          pixels[i] = i % 7 == 0 ? extremes[i / 7 % 5] : random.Word() & 0xFFFFFF;
        }
        const Planes fast = Convert(pixels, width, height, halved, alpha);
        lanes::LimitLanes(lanes::LaneWidth::kPlain);
        const Planes plain = Convert(pixels, width, height, halved, alpha);
        // The limit outlasts the call, so it is put back before the next round; otherwise that
        // round's fast conversion would be plain too and the comparison would prove nothing.
        lanes::LimitLanes(GetParam());
        EXPECT_EQ(fast.bytes, plain.bytes) << width << "x" << height << (halved ? " 4:2:0" : " 4:4:4")
                                           << (alpha ? " alpha" : "");
      }
}

INSTANTIATE_TEST_SUITE_P(Rows, YuvFrame, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

}  // namespace
}  // namespace kelvane::program
