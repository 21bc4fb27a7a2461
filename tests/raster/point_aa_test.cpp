/*
 * Plots points at fractional positions and compares the two-by-two block of pixels round each with
 * expected words. A surface is filled with a background, PlotPointAA draws on it through get(),
 * and QuadAt or a count over the pixels reads the result. Mode, colour and a weight out of 256
 * decide together how the block is mixed with the background. Where StrayWrite is asked too, it is
 * because a right block tells nothing about words outside the width and height.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "raster/raster.h"
#include "support/guarded_surface.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;
using Quad = std::array<std::uint32_t, 4>;

// The four pixels round (ix, iy) in the order the point writes them.
Quad QuadAt(const GuardedSurface& s, int ix, int iy) {
  return {s.at(ix, iy), s.at(ix + 1, iy), s.at(ix, iy + 1), s.at(ix + 1, iy + 1)};
}

struct PointCase {
  double x, y;
  std::int32_t mode;
  Colour colour;
  std::int32_t weight;
  std::uint32_t background;
  Quad expected;
};

// The mode 5 words fit a pixel weight of weight * (1 - dx * dx) * (1 - dy * dy), with dx and dy
// the distances to the pixel's column and row. For (3.25, 4.5) the left pixels get 256 * 0.9375 *
// 0.75 = 180 and the right ones 256 * 0.4375 * 0.75 = 84, so red 255 becomes 179 (0xB3) and 83
// (0x53). The four weights need not add up to 256.
TEST(PlotPointAA, SplatsFourPixelsWeightedByTheirDistanceFromThePoint) {
  const Colour k = 0x00FF8040;
  // In the mode 0 case red 128 + 255 passes 255 by 128, and a quarter of that, 32 (0x20), appears
  // in green and blue. The mode 10 case keeps the larger value of each channel: 0xB3 beats 0x40,
  // but 0x80 beats 0x5A and 0x2D.
  const PointCase cases[] = {
      {3.25, 4.5, 5, k, 256, 0, {0xFFB35A2D, 0xFF532A15, 0xFFB35A2D, 0xFF532A15}},
      {3.5, 4.5, 5, 0x00FFFFFF, 256, 0, {0xFF8F8F8F, 0xFF8F8F8F, 0xFF8F8F8F, 0xFF8F8F8F}},
      {3.0, 4.0, 5, k, 256, 0, {0xFFFF8040, 0xFF000000, 0xFF000000, 0xFF000000}},
      // Weight 100 gives the pixel weights 70, 32, 70, 32.
      {3.25, 4.5, 5, k, 100, 0,
       {MixColours(k, 0, 70), MixColours(k, 0, 32), MixColours(k, 0, 70), MixColours(k, 0, 32)}},
      {3.0, 4.0, 0, 0x00FF0000, 256, 0xFF800000,
       {0xFFFF2020, 0xFF800000, 0xFF800000, 0xFF800000}},
      {3.25, 4.5, 10, k, 256, 0xFF408080, {0xFFB38080, 0xFF538080, 0xFFB38080, 0xFF538080}},
      // Weight 0 keeps the channels and sets the top bytes, in every mode.
      {3.25, 4.5, 0, k, 0, 0x00123456, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
      {3.25, 4.5, 5, k, 0, 0x00123456, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
      {3.25, 4.5, 10, k, 0, 0x00123456, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
  };
  for (const auto& c : cases) {
    GuardedSurface s(16, 16, c.background);
    PlotPointAA(c.x, c.y, c.mode, c.colour, c.weight, s.get());
    EXPECT_EQ(QuadAt(s, static_cast<int>(c.x), static_cast<int>(c.y)), c.expected)
        << "point (" << c.x << ", " << c.y << ") mode " << c.mode << " weight " << c.weight;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

TEST(PlotPointAA, ModesOneAndFiveAgreeAndUnlistedModesDrawNothing) {
  GuardedSurface one(16, 16, 0x00204060), five(16, 16, 0x00204060);
  PlotPointAA(5.3, 6.7, 1, 0x00FF8040, 200, one.get());
  PlotPointAA(5.3, 6.7, 5, 0x00FF8040, 200, five.get());
  EXPECT_EQ(QuadAt(one, 5, 6), QuadAt(five, 5, 6));
  // 256 would turn into mode 0 if the mode were cut to a byte. The background's top byte is 0, so
  // even a write that kept the channels would show.
  for (std::int32_t mode : {-1, 2, 3, 4, 6, 7, 8, 9, 11, 20, 256}) {
    GuardedSurface s(16, 16, 0x00204060);
    PlotPointAA(5.3, 6.7, mode, 0x00FF8040, 256, s.get());
    EXPECT_EQ(QuadAt(s, 5, 6), (Quad{0x00204060, 0x00204060, 0x00204060, 0x00204060}))
        << "mode " << mode;
  }
}

// On a surface 8 wide and 8 high a point is taken for 1 <= x < 7, 1 <= y < 7.
TEST(PlotPointAA, BoundsOfTheAcceptedArea) {
  // NaN fails every ordered comparison, so a check that rejects x < 1 or x >= 7 would let it
  // through; the check has to accept what lies inside. It must also come before the conversion to
  // int, which 3e9 and infinity do not fit. 2147483647.5 truncates to the largest int, where the +
  // 1 for the neighbour would overflow.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x, y;
    bool drawn;
  } cases[] = {{0.99, 3, false}, {1.0, 3, true},   {6.99, 3, true},  {7.0, 3, false},
               {3, 0.99, false}, {3, 1.0, true},   {3, 6.99, true},  {3, 7.0, false},
               {-0.5, 3, false}, {3, -0.5, false}, {nan, 3, false},  {3, nan, false},
               {inf, 3, false},  {-inf, 3, false}, {3e9, 3, false},  {-3e9, 3, false},
               {2147483647.5, 3, false}, {3, -2147483648.5, false}};
  for (const auto& c : cases) {
    GuardedSurface s(8, 8, 0);
    PlotPointAA(c.x, c.y, 5, 0x00FFFFFF, 256, s.get());
    int written = 0;
    // A drawn pixel has 0xFF as its top byte, so it counts even where its colour is black.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) written += s.at(x, y) != 0;
    EXPECT_EQ(written > 0, c.drawn) << "point (" << c.x << ", " << c.y << ")";
    EXPECT_EQ(s.StrayWrite(), "");
  }
  // The last column and row are written as neighbours of the one before.
  GuardedSurface s(8, 8, 0);
  PlotPointAA(6.5, 6.5, 5, 0x00FFFFFF, 256, s.get());
  EXPECT_EQ(s.at(7, 7), 0xFF8F8F8Fu);
}

TEST(PlotPointAA, AddressesBottomUpAndPaddedRows) {
  // A negative pitch puts each row before the previous one in memory; 24 leaves eight words
  // between rows of 16, which must keep their values.
  for (int pitch : {-16, 24}) {
    GuardedSurface s(16, 16, 0, pitch);
    PlotPointAA(3.25, 4.5, 5, 0x00FF8040, 256, s.get());
    EXPECT_EQ(QuadAt(s, 3, 4), (Quad{0xFFB35A2D, 0xFF532A15, 0xFFB35A2D, 0xFF532A15}))
        << "pitch " << pitch;
    EXPECT_EQ(s.StrayWrite(), "") << "pitch " << pitch;
  }
}

}  // namespace
}  // namespace kelvane
