/*
 * Checks LightAndProject, which turns model vertices into screen records holding a position, a
 * hidden flag and a lit colour, against numbers worked out by hand. Most tests build a Scene with
 * MakeScene and pass one vertex through LightOne; the projection and array tests call
 * LightAndProject directly, because they need output records filled beforehand or several vertices
 * at once. Colours are compared exactly, so a change in rounding or in the order of adding and
 * truncating can fail a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "mesh/mesh.h"

namespace kelvane {
namespace {

// A channel counts as its value over 256: 64 gives the factor 0.25, and 255 gives 0.99609, not 1.
constexpr Colour kWhite = 0x00FFFFFF, kGrey64 = 0x00404040;

// Eye at (0, 0, -4), no scaling, near limit 1.
Scene MakeScene(std::initializer_list<Light> lights) {
  // The zeroed scene lets lightCount start at 0 and serve as the write index. The list must not
  // exceed kMaxLights, since the loop does not bound that index.
  Scene scene{};
  for (const Light& light : lights) scene.lights[scene.lightCount++] = light;
  scene.viewDistance = 4;
  scene.viewScale = 1;
  scene.nearLimit = 1;
  return scene;
}

// A vertex at the origin facing the eye, red 200, green 100, blue 0.
constexpr ModelVertex kFacing{{0, 0, 0}, {0, 0, -1}, 0x00C86400};

// Returns the record of a single vertex. It starts zeroed, so a hidden vertex would come back with
// colour 0.
ScreenVertex LightOne(const ModelVertex& vertex, Colour ambient, double ambientIntensity,
                      const Scene& scene) {
  ScreenVertex out{};
  LightAndProject(&out, &vertex, 1, ambient, ambientIntensity, scene);
  return out;
}

// The terms are summed per channel and truncated once at the end. For the point light, diffuse is
// 0.25 + 0.8 x 255/256 = 1.046875 and the highlight 255 x 0.8^10 = 27.38. Green is then 104.69 +
// 27.38 = 132.07, giving 0x84; truncating each term first would give 131.
TEST(LightAndProject, LitColours) {
  const struct {
    const char* what;
    ModelVertex vertex;
    Colour ambient;
    double ambientIntensity;
    Scene scene;
    Colour lit;
  } cases[] = {
      {"no lights: ambient factors 0.25", kFacing, kGrey64, 1, MakeScene({}), 0x321900},
      {"directional light: diffuse 0.95434, highlight 1/32768", kFacing, kGrey64, 1,
       MakeScene({{{0, 1, -1}, kWhite, 1, light_type::kDirectional}}), 0xBE5F00},
      {"point light at distance 5: diffuse 1.046875, highlight 0.8^10", kFacing, kGrey64, 1,
       MakeScene({{{0, 3, -4}, kWhite, 5, light_type::kPoint}}), 0xEC841B},
      {"white ambient at 2: red bounded to 255, green cut from 199.22", kFacing, kWhite, 2,
       MakeScene({}), 0xFFC700},
      {"top bytes of every colour ignored", {{0, 0, 0}, {0, 0, -1}, 0x7FC86400}, 0xAB404040, 1,
       MakeScene({{{0, 3, -4}, 0xFFFFFFFF, 5, light_type::kPoint}}), 0xEC841B},
      {"zero normal: ambient alone", {{0, 0, 0}, {0, 0, 0}, 0x00C86400}, kGrey64, 1,
       MakeScene({{{0, 1, -1}, kWhite, 1, light_type::kDirectional}, {{0, 3, -4}, kWhite, 5, light_type::kPoint}}),
       0x321900},
      {"lights behind the surface: no diffuse term, no highlight", kFacing, kGrey64, 1,
       MakeScene({{{0, 0, 1}, kWhite, 1, light_type::kDirectional}, {{0, 0, 3}, kWhite, 5, light_type::kPoint}}),
       0x321900},
      // Black vertex: only highlights show, each channel of the light's own.
      {"directional highlight: 0.9^30 times the intensity 2",
       {{0, 0, 0}, {0, 0, -1}, 0}, 0, 1,
       MakeScene({{{0, std::sqrt(0.19), -0.9}, 0x00FF8040, 2, light_type::kDirectional}}),
       (21 << 16) | (10 << 8) | 5},
      {"point highlight: 0.9^(2 x 10 / 4), not scaled by the intensity",
       {{0, 0, 0}, {0, 0, -1}, 0}, 0, 1,
       MakeScene({{{0, 2 * std::sqrt(0.19), -1.8}, 0x00FF8040, 4, light_type::kPoint}}),
       (150 << 16) | (75 << 8) | 37},
  };
  for (const auto& c : cases) {
    const ScreenVertex v = LightOne(c.vertex, c.ambient, c.ambientIntensity, c.scene);
    EXPECT_EQ(v.hidden, 0) << c.what;
    // The whole word is compared, so the top byte of the result must be zero even where the inputs
    // carry bits there.
    EXPECT_EQ(v.colour, c.lit) << c.what << std::hex << ": got 0x" << v.colour;
  }
}

// The highlight mirrors the eye vector about the normal; it is added even
// where the light lies behind the surface and gives no diffuse term.
TEST(LightAndProject, HighlightOfALightBehindTheSurface) {
  // At (2, 0, 0) facing -z the mirrored eye vector is (2, 0, -4); the light
  // sits at d = (1, 0, 0.1) from the vertex: diffuse cosine -0.0995, highlight
  // cosine 0.356 raised to 1.005 x 10 / 100.
  const ModelVertex vertex{{2, 0, 0}, {0, 0, -1}, 0x00C86400};
  const Scene lit = MakeScene({{{3, 0, 0.1}, kWhite, 100, light_type::kPoint}});
  const ScreenVertex v = LightOne(vertex, kGrey64, 1, lit);
  const double highlight = std::pow(1.6 / std::sqrt(20.0 * 1.01), std::sqrt(1.01) * 10 / 100);
  // 255 x 0.9014 = 229.86 gives 229. The ambient parts, 50 and 25, are whole numbers, so
  // truncating the highlight before adding changes nothing. Red reaches 279 and is bounded to 255,
  // green is 254 and blue 229.
  const int extra = static_cast<int>(255 * highlight);
  ASSERT_GT(extra, 200);
  EXPECT_EQ(v.colour, static_cast<Colour>((std::min(255, 50 + extra) << 16) |
                                          (std::min(255, 25 + extra) << 8) | extra));
}

TEST(LightAndProject, ScalingTheNormalLeavesTheColour) {
  const Scene scene = MakeScene({{{0, 1, -1}, 0x00FF8040, 1.5, light_type::kDirectional},
                                 {{1, 3, -4}, 0x0040FF80, 3, light_type::kPoint}});
  const ModelVertex vertex{{0.5, -0.25, 0.5}, {0.2, 0.4, -1}, 0x00C86464};
  const Colour reference = LightOne(vertex, kGrey64, 1, scene).colour;
  // Factors below and above 1 show that the normal's length has no influence, so callers need not
  // pass unit normals.
  for (double factor : {0.01, 3.0, 1000.0}) {
    ModelVertex scaled = vertex;
    scaled.normal = {0.2 * factor, 0.4 * factor, -factor};
    EXPECT_EQ(LightOne(scaled, kGrey64, 1, scene).colour, reference) << factor;
  }
}

TEST(LightAndProject, ProjectionAndNearTest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected positions follow x x 4 / (viewScale x (z + 4)): for z = 4 at scale 2 that is 4 /
  // 16 = 0.25. A NaN depth makes every ordered comparison false, so a test for "nearer than the
  // limit" alone would let it through as shown.
  const struct {
    Vector3 position;
    double viewScale;
    bool hidden;
    double x, y;
  } cases[] = {
      {{1, 0.5, 4}, 1, false, 0.5, 0.25},
      {{1, 0.5, 4}, 2, false, 0.25, 0.125},
      {{1, 0.5, -3}, 1, false, 4, 2},  // depth 1, equal to the near limit, is shown
      {{1, 0.5, -3.5}, 1, true, 0, 0},
      {{1, 0.5, nan}, 1, true, 0, 0},  // a depth that is not a number
  };
  for (const auto& c : cases) {
    Scene scene = MakeScene({});
    scene.viewScale = c.viewScale;
    const ModelVertex vertex{c.position, {0, 0, -1}, 0x00C86400};
    // The flag starts at 5, neither 0 nor 1, so both outcomes must write it. The other values are
    // markers that a hidden vertex has to leave alone.
    ScreenVertex out{-7.5, 9.25, 5, 0x00ABCDEF};
    LightAndProject(&out, &vertex, 1, kGrey64, 1, scene);
    if (c.hidden) {
      // Only the flag is written.
      EXPECT_EQ(out.hidden, 1) << c.position.z;
      EXPECT_EQ(out.x, -7.5);
      EXPECT_EQ(out.y, 9.25);
      EXPECT_EQ(out.colour, 0x00ABCDEFu);
    } else {
      EXPECT_EQ(out.hidden, 0) << c.position.z;
      // Exact equality is fair here: the divisors are 1, 8 and 16, so the quotients have no
      // rounding error.
      EXPECT_EQ(out.x, c.x) << c.position.z;
      EXPECT_EQ(out.y, c.y) << c.position.z;
    }
  }
}

TEST(LightAndProject, EachRecordFromItsOwnVertex) {
  // The hidden vertex sits in the middle, so packing only the shown ones together would put the
  // third vertex's record in the wrong slot.
  const ModelVertex model[] = {
      {{1, 0.5, 4}, {0, 0, -1}, 0x00C86400},
      {{0, 0, -3.5}, {0, 0, -1}, 0x00C86400},  // hidden
      {{0, 0, 0}, {0, 0, -1}, 0x00FFFFFF},
  };
  ScreenVertex out[4] = {};
  out[3].colour = 0x00123456;
  LightAndProject(out, model, 3, kGrey64, 1, MakeScene({}));
  EXPECT_EQ(out[0].x, 0.5);
  EXPECT_EQ(out[0].colour, 0x321900u);
  EXPECT_EQ(out[1].hidden, 1);
  // 255 x 0.25 = 63.75 is cut to 63, which is 0x3F.
  EXPECT_EQ(out[2].colour, 0x3F3F3Fu);
  EXPECT_EQ(out[3].colour, 0x00123456u);  // beyond the count

  // White ambient at 2 would turn the first record into 0xFFC700 if either call handled even one
  // vertex.
  LightAndProject(out, model, 0, kWhite, 2, MakeScene({}));
  LightAndProject(out, model, -1, kWhite, 2, MakeScene({}));
  EXPECT_EQ(out[0].colour, 0x321900u);
}

// Only types 0 and 1 have terms; any other light adds nothing.
TEST(LightAndProject, LightsOfOtherTypesAddNothing) {
  const Colour unlit = LightOne(kFacing, kGrey64, 1, MakeScene({})).colour;
  for (std::int32_t type : {2, -1, 7}) {
    // The same two lights do change this vertex's colour in LitColours under types that have
    // terms, so equality here comes from the type alone.
    const Scene scene = MakeScene({{{0, 1, -1}, kWhite, 1, type}, {{0, 3, -4}, kWhite, 5, type}});
    EXPECT_EQ(LightOne(kFacing, kGrey64, 1, scene).colour, unlit) << type;
  }
}

// lightCount outside 0..10 counts as 0 or 10; the array holds ten lights.
TEST(LightAndProject, LightCountIsBoundedToTheTenLights) {
  Scene scene = MakeScene({});
  // Positions and colours differ from light to light and the two types alternate. The largest
  // multiplier, 10, takes the top channel to 160, so no channel carries into its neighbour.
  for (int j = 0; j < kMaxLights; ++j)
    scene.lights[j] = {{0.1 * j, 1, -1.0 - j}, 0x00100804u * (j + 1), 0.2, j % 2};
  const ModelVertex vertex{{0.25, 0.5, 0}, {0.1, 0.2, -1}, 0x00806040};

  scene.lightCount = 10;
  const Colour all = LightOne(vertex, kGrey64, 1, scene).colour;
  scene.lightCount = 9;
  // Without this check, the comparisons for larger counts would prove little: channels already at
  // 255, or a tenth light too weak to show, would make nine and ten lights look alike.
  ASSERT_NE(LightOne(vertex, kGrey64, 1, scene).colour, all) << "the tenth light counts";
  scene.lightCount = 0;
  const Colour none = LightOne(vertex, kGrey64, 1, scene).colour;

  for (std::int32_t count : {11, 1000, std::numeric_limits<std::int32_t>::max()}) {
    scene.lightCount = count;
    EXPECT_EQ(LightOne(vertex, kGrey64, 1, scene).colour, all) << count;
  }
  // The smallest 32-bit value is included because negating it overflows.
  for (std::int32_t count : {-1, std::numeric_limits<std::int32_t>::min()}) {
    scene.lightCount = count;
    EXPECT_EQ(LightOne(vertex, kGrey64, 1, scene).colour, none) << count;
  }
}

}  // namespace
}  // namespace kelvane
