/*
 * Checks filling a whole surface with one colour and blending a small sprite onto another surface.
 * Sprite builds the source with its own pitch, BlendSprite mixes it into a GuardedSurface at a
 * given position and weight, and the result is compared with single words or a second surface
 * filled by hand. A source word of 0 means transparent and leaves the target as it was, while a
 * written pixel gets 0xFF as its top byte. Backgrounds with a top byte of 0 therefore make even a
 * colourless write visible.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::GuardedSurface;

TEST(FillSurface, SetsEveryPixelOpaqueAndLeavesThePitchGap) {
  for (const int pitch : {7, 10, -9}) {
    GuardedSurface s(7, 5, 0, pitch);
    FillSurface(s.get(), 0x00123456);
    EXPECT_EQ(testing::CountNot(s, 0xFF123456u), 0) << pitch;
    EXPECT_EQ(s.StrayWrite(), "") << pitch;  // the words beyond the width kept their values
  }
}

TEST(FillSurface, EmptySurfaceWritesNothing) {
  // One has no width but a pitch of 6, the other no height. Neither has a pixel to count, so
  // StrayWrite is the one thing to ask.
  GuardedSurface wide(0, 4, 0, 6), flat(6, 0, 0);
  FillSurface(wide.get(), 0x00FFFFFF);
  FillSurface(flat.get(), 0x00FFFFFF);
  EXPECT_EQ(wide.StrayWrite(), "");
  EXPECT_EQ(flat.StrayWrite(), "");
}

// A sprite whose own words are laid out with their own pitch.
struct Sprite {
  // surface points into words, so words must not be resized, and a copied Sprite would still point
  // at the words of the one it came from.
  std::vector<std::uint32_t> words;
  Surface surface;
  // pixels holds width * height words without gaps. The filler in the gaps is not 0, so a read
  // with the wrong pitch gives a visible pixel instead of passing for a transparent one.
  Sprite(int width, int height, int pitch, std::vector<std::uint32_t> pixels)
      : words(std::size_t(pitch) * height, 0xABABABABu) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) words[std::size_t(y * pitch + x)] = pixels[std::size_t(y * width + x)];
    surface = {words.data(), width, height, pitch};
  }
};

TEST(BlendSprite, MixesByWeightAndLeavesTransparentWordsOut) {
  const Sprite sprite(2, 1, 2, {0x00000000, 0x00FF0000});
  GuardedSurface target(8, 8, 0xFF0000FF);
  // Half strength takes red to 255 * 128 / 256 = 127 and leaves 127 of the blue. Weight 256 below
  // replaces the background entirely.
  BlendSprite(&sprite.surface, 3, 4, 128, target.get());
  EXPECT_EQ(target.at(3, 4), 0xFF0000FFu);  // transparent
  EXPECT_EQ(target.at(4, 4), 0xFF7F007Fu);
  BlendSprite(&sprite.surface, 3, 5, 256, target.get());
  EXPECT_EQ(target.at(4, 5), 0xFFFF0000u);
  // Transparency is decided by the whole word, not by the channels: 0xFF000000 is drawn and
  // darkens the blue to 0x7F.
  const Sprite black(1, 1, 1, {0xFF000000});  // opaque black, not transparent
  BlendSprite(&black.surface, 0, 0, 128, target.get());
  EXPECT_EQ(target.at(0, 0), 0xFF00007Fu);
  // The changed pixels are (4, 4), (4, 5) and (0, 0); (3, 4) and (3, 5) lay under the transparent
  // word.
  EXPECT_EQ(testing::CountNot(target, 0xFF0000FF), 3);
}

TEST(BlendSprite, TransparentAndWeightZero) {
  const Sprite clear(3, 2, 3, {0, 0, 0, 0, 0, 0});
  GuardedSurface target(6, 6, 0x00445566);
  for (const std::int32_t weight : {0, 100, 256}) BlendSprite(&clear.surface, 1, 1, weight, target.get());
  EXPECT_EQ(testing::CountNot(target, 0x00445566), 0);

  const Sprite mixed(2, 1, 2, {0, 0x00FFFFFF});
  BlendSprite(&mixed.surface, 2, 2, 0, target.get());
  EXPECT_EQ(target.at(2, 2), 0x00445566u);  // not touched at all
  EXPECT_EQ(target.at(3, 2), 0xFF445566u);  // channels kept, top byte set
}

// Each surface addressed with its own pitch, the target also bottom-up.
TEST(BlendSprite, PitchesDifferFromWidths) {
  // Row 1 starts at word 5. Stepping by the width would start it at word 3, which is filler.
  const Sprite sprite(3, 2, 5, {0x00100000, 0, 0x00300000, 0x00400000, 0x00500000, 0});
  for (const int pitch : {13, -11}) {
    GuardedSurface target(10, 6, 0x00000080, pitch);
    BlendSprite(&sprite.surface, 4, 3, 256, target.get());
    GuardedSurface expected(10, 6, 0x00000080, pitch);
    expected.at(4, 3) = 0xFF100000;
    expected.at(6, 3) = 0xFF300000;
    expected.at(4, 4) = 0xFF400000;
    expected.at(5, 4) = 0xFF500000;
    EXPECT_EQ(testing::FirstDifference(target, expected), "") << pitch;
    EXPECT_EQ(target.StrayWrite(), "");
  }
}

// A sprite reaching past any side is clipped to the target.
TEST(BlendSprite, ClipsToTheTarget) {
  std::vector<std::uint32_t> pixels(5 * 4);
  // The words run from 0x00010101 to 0x00141414, so none is transparent and a shifted row or
  // column shows. The darkest mixes to channel value 1 * 200 / 256 = 0, yet still differs from the
  // background by its top byte.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x00010101u * std::uint32_t(i + 1);
  const Sprite sprite(5, 4, 6, pixels);
  // As x, -4 leaves one sprite column on the target and 5 puts one on the last column; as y, both
  // leave nothing. The smallest int is written as a subtraction because 2147483648 does not fit an
  // int.
  const int offsets[] = {-2147483647 - 1, -4, -2, 0, 3, 5, 2147483647};
  for (const int x : offsets)
    for (const int y : offsets) {
      GuardedSurface target(6, 5, 0, 8), expected(6, 5, 0, 8);
      BlendSprite(&sprite.surface, x, y, 200, target.get());
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
          // Adding i to 2147483647 would overflow an int, so the expected positions are worked out
          // in a wider type.
          const long long tx = (long long)x + i, ty = (long long)y + j;
          if (tx >= 0 && tx < 6 && ty >= 0 && ty < 5)
            expected.at(int(tx), int(ty)) = MixColours(pixels[std::size_t(j * 5 + i)], 0, 200);
        }
      ASSERT_EQ(testing::FirstDifference(target, expected), "") << x << ", " << y;
      ASSERT_EQ(target.StrayWrite(), "") << x << ", " << y;
    }
}

}  // namespace
}  // namespace kelvane
