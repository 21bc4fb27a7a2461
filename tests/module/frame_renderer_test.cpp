/*
 * Checks which pixel columns the display draws and which band each one shows, then renders whole
 * frames and inspects the pixels. Columns walks the width with FirstColumn and NextColumn; its
 * result is compared with fixed lists and also drives the hand-drawn picture that a silent frame
 * must equal. The rendering tests feed Silence or Loud to ModuleRender and read the buffer back
 * through GuardedSurface, which also reports stray writes. The band table is global to the
 * program, so the fixture fills it before each rendering test; the ColumnWalk tests do without it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "module/column_walk.h"
#include "module/module.h"
#include "raster/raster.h"
#include "support/guarded_surface.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;

// Walks the columns until one falls outside the width. It ends only if NextColumn moves forward
// each time. The position has 64 bits, so it can step past a width of 2147483647 without wrapping.
std::vector<std::int64_t> Columns(std::int32_t width) {
  std::vector<std::int64_t> columns;
  for (std::int64_t x = FirstColumn(width); x < width; x = NextColumn(x, width)) columns.push_back(x);
  return columns;
}

std::unique_ptr<HostFrame> Silence() { return std::make_unique<HostFrame>(HostFrame{}); }

// Square waves of period 6 (the band of coefficient 1) at full scale.
std::unique_ptr<HostFrame> Loud() {
  auto frame = Silence();
  for (int n = 0; n < 512; ++n) frame->samples[0][n] = frame->samples[1][n] = n % 6 < 3 ? 127 : -128;
  return frame;
}

class FrameRenderer : public ::testing::Test {
 protected:
  // Refilling here lets each test run alone or after one that cleared the table.
  void SetUp() override { ModuleInit(); }
};

TEST(ColumnWalk, ColumnCountsAtCommonWidths) {
  EXPECT_EQ(Columns(320).size(), 110u);
  EXPECT_EQ(Columns(640).size(), 202u);
  EXPECT_EQ(Columns(1024).size(), 313u);
  EXPECT_EQ(Columns(1920).size(), 572u);
  // A width of 19 puts a column on every pixel.
  EXPECT_EQ(Columns(19), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                    14, 15, 16, 17, 18}));
}

// The expected bands are x * 1000 / width rounded down: column 33 of 320 gives 103.125, so band
// 103, and column 319 gives 996.875, so band 996.
TEST(ColumnWalk, FirstAndLastColumnsAt320) {
  const auto columns = Columns(320);
  const std::int64_t first[] = {16, 33, 45, 54, 62, 69, 76, 82};
  const std::int64_t bands[] = {50, 103, 140, 168, 193, 215, 237, 256};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(columns[i], first[i]);
    EXPECT_EQ(ColumnBand(columns[i], 320), bands[i]);
  }
  EXPECT_EQ(ColumnBand(317, 320), 990);
  EXPECT_EQ(ColumnBand(318, 320), 993);
  EXPECT_EQ(ColumnBand(319, 320), 996);
  EXPECT_EQ(columns.back(), 319);
  // 281 to 299 two pixels apart, 301 to 319 one apart.
  for (std::int64_t x = 281; x <= 299; x += 2) EXPECT_EQ(NextColumn(x, 320), x + 2) << x;
  // Stops at 318, whose successor 319 is the last column; a step from 319 would leave the width.
  for (std::int64_t x = 301; x <= 318; ++x) EXPECT_EQ(NextColumn(x, 320), x + 1) << x;
}

// Up to 1000 pixels, neighbouring columns lie at least one band apart, so no band repeats. Above
// that they can share one: at 1920, columns 1915 and 1916 give 997.4 and 997.9, both band 997.
TEST(ColumnWalk, BandsRiseStrictlyUpTo1000Pixels) {
  for (std::int32_t width : {20, 320, 640, 999, 1000}) {
    const auto columns = Columns(width);
    for (std::size_t i = 1; i < columns.size(); ++i)
      EXPECT_LT(ColumnBand(columns[i - 1], width), ColumnBand(columns[i], width)) << width;
  }
  EXPECT_EQ(ColumnBand(1915, 1920), 997);
  EXPECT_EQ(ColumnBand(1916, 1920), 997);
}

TEST(ColumnWalk, SmallAndHugeWidthsStayBounded) {
  for (std::int32_t width = 1; width <= 18; ++width) {
    const auto columns = Columns(width);
    // At most one column per pixel, and at least one in all, so even a width of 1 draws something
    // to walk over.
    EXPECT_LE(columns.size(), static_cast<std::size_t>(width));
    EXPECT_FALSE(columns.empty()) << width;
  }
  // x * 1000 overflows 32 bits above 2 147 483 pixels; the band must not.
  for (std::int32_t width : {2147484, 100000000, 2147483647}) {
    EXPECT_EQ(ColumnBand(width - 1, width), 999) << width;
    // The bands fit a first column at width / 20 rounded down. At 100000000 that is 5000000,
    // exactly band 50; where 20 does not divide the width, the rounding drops the column just
    // below the mark and the band is 49.
    EXPECT_EQ(ColumnBand(FirstColumn(width), width), 49 + (width % 20 == 0)) << width;
    // Without progress here the walk would never end.
    EXPECT_GT(NextColumn(FirstColumn(width), width), FirstColumn(width));
  }
}

// Silence: every bar from (x, 120) to (x, 121), the upper outline along row
// 120 from (0, 120), the lower from (0, 120) to (16, 121) and on along row 121.
TEST_F(FrameRenderer, SilenceDrawsEveryColumnAndBothOutlinesOnTheMiddleRows) {
  GuardedSurface expected(320, 240, 0);
  double previousX = 0, previousBottom = 120;
  // The order within a column matters because the lines share rows: the bar comes first, then the
  // upper outline, then the lower, so the outlines cover the ends of the bar.
  for (std::int64_t x : Columns(320)) {
    const double column = static_cast<double>(x);
    DrawLineAA(column, 120, column, 121, 5, 0x808080, 0x808080, 256, expected.get());
    DrawLineAA(previousX, 120, column, 120, 5, 0x8080FF, 0x8080FF, 256, expected.get());
    DrawLineAA(previousX, previousBottom, column, 121, 5, 0xFF8080, 0xFF8080, 256, expected.get());
    previousX = column;
    previousBottom = 121;
  }

  auto frame = Silence();
  frame->hostWord = 0xFFFFFFFFu;  // the host's word plays no part
  // Starts from a non-zero fill while the expected picture starts from zero, so the two agree only
  // if the render clears the old contents first.
  GuardedSurface actual(320, 240, 0x12345678);
  EXPECT_EQ(ModuleRender(actual.mutable_surface()->pixels, 320, 240, 320, frame.get()), 1);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(actual.at(x, y), expected.at(x, y)) << "pixel (" << x << ", " << y << ")";

  // Row 120 carries the light-blue outline, row 121 the light-red one.
  EXPECT_EQ(actual.at(100, 120), 0xFF8080FFu);
  EXPECT_EQ(actual.at(100, 121), 0xFFFF8080u);
  // Opaque black: the line on row 121 also writes the row below it, with none of its colour. Row
  // 119, above the topmost line, stays at the cleared value.
  EXPECT_EQ(actual.at(100, 122), 0xFF000000u);
  EXPECT_EQ(actual.at(100, 119), 0u);
  EXPECT_EQ(actual.StrayWrite(), "");
}

TEST_F(FrameRenderer, LoudChannelsStopOneRowShortOfTheEdges) {
  auto frame = Loud();
  GuardedSurface s(320, 240, 0);
  ModuleRender(s.mutable_surface()->pixels, 320, 240, 320, frame.get());
  int reachedTop = 0, reachedBottom = 0;
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(s.at(x, 0), 0u) << "column " << x << " drawn in row 0";
    // Only the colour bits are tested, since a line ending on row 238 may leave opaque black in
    // the row below. Row 0 has no such allowance and must be zero throughout.
    EXPECT_EQ(s.at(x, 239) & 0x00FFFFFFu, 0u) << "column " << x << " coloured in the last row";
    reachedTop += s.at(x, 1) != 0;
    reachedBottom += (s.at(x, 238) & 0x00FFFFFFu) != 0;
  }
  // Proves that the bars really reach rows 1 and 238; otherwise the empty edge rows would also
  // pass with short bars.
  EXPECT_GT(reachedTop, 0);
  EXPECT_GT(reachedBottom, 0);
}

TEST_F(FrameRenderer, TouchesOnlyTheVisibleArea) {
  auto frame = Loud();
  GuardedSurface reference(64, 40, 0);
  ModuleRender(reference.mutable_surface()->pixels, 64, 40, 64, frame.get());
  // Padded rows keep their padding; a bottom-up buffer draws the same picture.
  for (int pitch : {80, -64, -100}) {
    // A pitch of 80 leaves 16 words of padding after each row, -64 only turns the rows upside
    // down, and -100 does both with 36 words of padding.
    GuardedSurface s(64, 40, 0x5A5A5A5A, pitch);
    EXPECT_EQ(ModuleRender(s.mutable_surface()->pixels, 64, 40, pitch, frame.get()), 1);
    EXPECT_EQ(s.StrayWrite(), "") << "pitch " << pitch;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(s.at(x, y), reference.at(x, y)) << "pitch " << pitch << " (" << x << ", " << y << ")";
  }
}

TEST_F(FrameRenderer, DegenerateSizesClearWhatTheyCanAndReturnOne) {
  auto frame = Loud();
  const struct {
    int width, height;
  } sizes[] = {{0, 10}, {-5, 10}, {10, 0}, {10, -3}, {10, 1}, {10, 2}, {1, 1}, {3, 7}, {18, 18}};
  for (const auto& size : sizes) {
    // The surface has at least one pixel, so there is a real one to inspect even where the size
    // passed to the render is zero or negative.
    const int w = std::max(size.width, 1), h = std::max(size.height, 1);
    GuardedSurface s(w, h, 0x77777777);
    EXPECT_EQ(ModuleRender(s.mutable_surface()->pixels, size.width, size.height, w, frame.get()), 1);
    const bool cleared = size.width > 0 && size.height > 0;
    // With no visible area the fill must survive. With one or two rows the buffer is cleared but
    // the loud frame leaves no mark in row 0. The larger sizes are checked only for the result and
    // for stray writes.
    if (!cleared) {
      EXPECT_EQ(s.at(0, 0), 0x77777777u) << size.width << "x" << size.height;
    } else if (size.height < 3) {
      for (int x = 0; x < w; ++x) EXPECT_EQ(s.at(x, 0), 0u);
    }
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

// Widths 1 to 18 end after bounded work and draw the columns reached.
TEST_F(FrameRenderer, NarrowWidthsDrawTheColumnsReached) {
  auto frame = Loud();
  for (int width = 1; width <= 18; ++width) {
    GuardedSurface s(width, 40, 0);
    EXPECT_EQ(ModuleRender(s.mutable_surface()->pixels, width, 40, width, frame.get()), 1);
    EXPECT_EQ(s.StrayWrite(), "") << width;
    // Widths 1 and 2 need only return 1 and stay inside the buffer; from 3 on some colour must
    // appear.
    if (width >= 3) {
      bool drawn = false;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < width; ++x) drawn |= (s.at(x, y) & 0x00FFFFFFu) != 0;
      EXPECT_TRUE(drawn) << "width " << width;
    }
  }
}

// Before ModuleInit the table holds zeros: the frame shows silence.
TEST_F(FrameRenderer, UnfilledTableDrawsSilence) {
  auto silence = Silence();
  GuardedSurface expected(320, 240, 0);
  ModuleRender(expected.mutable_surface()->pixels, 320, 240, 320, silence.get());

  // Puts the table back to its state before ModuleInit, as SetUp has already filled it. The silent
  // picture above was drawn with the full table.
  std::memset(BandCoefficients, 0, sizeof BandCoefficients);
  auto loud = Loud();
  GuardedSurface actual(320, 240, 0);
  ModuleRender(actual.mutable_surface()->pixels, 320, 240, 320, loud.get());
  // Refills the table before the comparison, because a failed ASSERT leaves the test at once and
  // would skip anything after it.
  ModuleInit();
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(actual.at(x, y), expected.at(x, y)) << x << "," << y;
}

// Just past the width at which x * 1000 overflows 32 bits.
TEST_F(FrameRenderer, WideBufferPicksBandsInsideTheTable) {
  // Three rows keep this very wide buffer to about 6.4 million pixels.
  const std::int32_t width = 2147484;
  auto frame = Loud();
  GuardedSurface s(width, 3, 0x11111111, 0, 4);
  EXPECT_EQ(ModuleRender(s.mutable_surface()->pixels, width, 3, width, frame.get()), 1);
  EXPECT_EQ(s.StrayWrite(), "");
  // Three rows put every end on row 1, where the lower outline is drawn last.
  EXPECT_EQ(s.at(width - 2, 1), 0xFFFF8080u);
}

}  // namespace
}  // namespace kelvane
