#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "mesh/mesh.h"
#include "support/guarded_surface.h"
#include "support/paged_surface.h"
#include "support/surface_diff.h"

namespace kelvane {
namespace {

using testing::FirstDifference;
using testing::GuardedSurface;

constexpr Colour kRed = 0x00FF0000, kBlue = 0x000000FF, kGreen = 0x0000FF00;
constexpr Colour kBackground = 0x00203040;

ScreenVertex Shown(double x, double y, Colour colour) { return {x, y, 0, colour}; }

void Draw(const std::vector<ScreenVertex>& vertices, const std::vector<MeshElement>& elements,
          GuardedSurface* s) {
  DrawMesh(vertices.data(), elements.data(), static_cast<std::int32_t>(elements.size()), s->get());
}

std::vector<std::pair<int, int>> Written(const GuardedSurface& s, std::uint32_t background) {
  std::vector<std::pair<int, int>> written;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.at(x, y) != background) written.push_back({x, y});
  return written;
}

// A mesh_element::kLine from a vertex to itself is DrawLine's single pixel, which shows
// where the vertex lands.
TEST(DrawMesh, MapsViewUnitsToPixelsByHalfTheWidth) {
  const struct {
    int width, height;
    double x, y;
    bool drawn;
    int column, row;
  } cases[] = {
      {640, 480, 0, 0, true, 320, 240},
      {640, 480, 0.5, 0.25, true, 480, 320},  // y scales by half the width, not the height
      {640, 480, -1, -0.75, true, 0, 0},
      {640, 480, 1, 0.75, false, 0, 0},       // (640, 480): just off the surface
      {640, 480, -0.001, 0, true, 319, 240},  // 319.68 truncates
      {641, 480, 0.999, 0, true, 640, 240},   // half of 641 is 320.5: 640.68
  };
  for (const auto& c : cases) {
    GuardedSurface s(c.width, c.height, 0);
    Draw({Shown(c.x, c.y, kRed)}, {{0, 0, mesh_element::kLine}}, &s);
    const auto written = Written(s, 0);
    if (!c.drawn) {
      EXPECT_TRUE(written.empty()) << c.x << ", " << c.y;
    } else {
      ASSERT_EQ(written.size(), 1u) << c.x << ", " << c.y;
      EXPECT_EQ(written[0], std::make_pair(c.column, c.row)) << c.x << ", " << c.y;
      EXPECT_EQ(s.at(c.column, c.row), 0xFFFF0000u);
    }
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

TEST(DrawMesh, AntialiasedLinesKeepTheRealPosition) {
  GuardedSurface mesh(640, 480, 0), direct(640, 480, 0);
  Draw({Shown(-0.001, -0.25, kRed), Shown(-0.001, 0.25, kBlue)}, {{0, 1, mesh_element::kLineAA}}, &mesh);
  DrawLineAA(319.68, 160, 319.68, 320, line_blend::kMaxChannels, kRed, kBlue, 256, direct.get());
  EXPECT_EQ(FirstDifference(mesh, direct), "");
  // Not truncated to column 319: column 320, 0.32 away, is the brighter.
  EXPECT_GT(mesh.at(320, 200) & 0xFF0000, mesh.at(319, 200) & 0xFF0000);
  EXPECT_GT(mesh.at(319, 200) & 0xFF0000, 0u);
}

TEST(DrawMesh, LinesRunFromTheFirstVertexColourToTheSecond) {
  // (-0.5, 0) and (0.5, 0) land on pixels (160, 240) and (480, 240).
  const std::vector<ScreenVertex> vertices = {Shown(-0.5, 0, kRed), Shown(0.5, 0, kBlue)};
  for (std::int32_t kind : {mesh_element::kLine, mesh_element::kLineAA}) {
    GuardedSurface s(640, 480, 0);
    Draw(vertices, {{0, 1, kind}}, &s);
    EXPECT_EQ(s.at(160, 240), 0xFFFF0000u) << kind;
    EXPECT_EQ(s.at(480, 240), 0xFF0000FFu) << kind;
    EXPECT_EQ(s.StrayWrite(), "");
  }
}

// Positions on 64 x 48 (half width 32, middle row 24) chosen to land on
// exact pixels or exact halves.
TEST(DrawMesh, SmallMeshEqualsItsPrimitivesCalledDirectly) {
  const std::vector<ScreenVertex> vertices = {
      Shown(-0.5, -0.25, kRed),             // (16, 16)
      Shown(0.5, -0.5, kGreen),             // (48, 8)
      Shown(0.25, 0.5, kBlue),              // (40, 40)
      Shown(-0.703125, 0.390625, 0xFFFFFF), // (9.5, 36.5)
      Shown(0.8125, 0.0625, 0x808000),      // (58, 26)
  };
  const std::vector<MeshElement> elements = {
      {0, 1, 2}, {3, 0, 2}, {1, 4, mesh_element::kLine}, {3, 4, mesh_element::kLineAA}, {4, 2, 1}, {2, 3, mesh_element::kLine},
  };
  GuardedSurface mesh(64, 48, kBackground), direct(64, 48, kBackground);
  Draw(vertices, elements, &mesh);
  const Surface* d = direct.get();
  FillTriangle(16, 16, 48, 8, 40, 40, kRed, kGreen, kBlue, d);
  FillTriangle(9, 36, 16, 16, 40, 40, 0xFFFFFF, kRed, kBlue, d);
  DrawLine(48, 8, 58, 26, 0x808000, kGreen, d);
  DrawLineAA(9.5, 36.5, 58, 26, line_blend::kMaxChannels, 0xFFFFFF, 0x808000, 256, d);
  FillTriangle(58, 26, 40, 40, 48, 8, 0x808000, kBlue, kGreen, d);
  DrawLine(40, 40, 9, 36, 0xFFFFFF, kBlue, d);
  EXPECT_EQ(FirstDifference(mesh, direct), "");
  EXPECT_GT(Written(mesh, kBackground).size(), 500u);
  EXPECT_EQ(mesh.StrayWrite(), "");
}

TEST(DrawMesh, ElementsNamingAHiddenVertexAreSkipped) {
  for (std::int32_t hidden : {1, 2, -1}) {
    // The hidden vertex keeps a position and colour of an earlier call, which
    // would draw if they were used.
    std::vector<ScreenVertex> vertices = {Shown(-0.5, -0.25, kRed), Shown(0.5, -0.5, kGreen),
                                          Shown(0.25, 0.5, kBlue), {0, 0, hidden, 0xFFFFFF}};
    const std::vector<MeshElement> elements = {
        {0, 1, 2},         {3, 0, 1}, {0, 3, 1}, {0, 1, 3},         {3, 2, mesh_element::kLine},
        {2, 3, mesh_element::kLineAA}, {0, 2, mesh_element::kLine},    {1, 2, mesh_element::kLineAA},
    };
    GuardedSurface mesh(64, 48, kBackground), direct(64, 48, kBackground);
    Draw(vertices, elements, &mesh);
    const Surface* d = direct.get();
    FillTriangle(16, 16, 48, 8, 40, 40, kRed, kGreen, kBlue, d);
    DrawLine(16, 16, 40, 40, kBlue, kRed, d);
    DrawLineAA(48, 8, 40, 40, line_blend::kMaxChannels, kGreen, kBlue, 256, d);
    EXPECT_EQ(FirstDifference(mesh, direct), "") << "hidden " << hidden;
  }
}

TEST(DrawMesh, CountOfZeroOrLessDrawsNothing) {
  const std::vector<ScreenVertex> vertices = {Shown(-0.5, -0.25, kRed), Shown(0.5, -0.5, kGreen),
                                              Shown(0.25, 0.5, kBlue)};
  const MeshElement elements[] = {{0, 1, 2}};
  for (std::int32_t count : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    GuardedSurface s(64, 48, kBackground);
    DrawMesh(vertices.data(), elements, count, s.get());
    EXPECT_TRUE(Written(s, kBackground).empty()) << count;
  }
}

// A pixel position that is not a number or does not fit 32 bits cannot be
// truncated: its lines and triangles are skipped, the rest is drawn.
TEST(DrawMesh, PositionsBeyondIntegersSkipTheirElements) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf, -inf, 1e10, -1e10}) {
    const std::vector<ScreenVertex> vertices = {Shown(-0.5, -0.25, kRed), Shown(0.5, -0.5, kGreen),
                                                Shown(0.25, 0.5, kBlue), Shown(bad, 0, kRed),
                                                Shown(0, bad, kRed)};
    const std::vector<MeshElement> elements = {
        {3, 0, 1}, {0, 4, 1}, {0, 1, 3}, {3, 2, mesh_element::kLine}, {2, 4, mesh_element::kLine}, {0, 1, 2},
    };
    GuardedSurface mesh(64, 48, kBackground), direct(64, 48, kBackground);
    Draw(vertices, elements, &mesh);
    FillTriangle(16, 16, 48, 8, 40, 40, kRed, kGreen, kBlue, direct.get());
    EXPECT_EQ(FirstDifference(mesh, direct), "") << bad;
    EXPECT_EQ(mesh.StrayWrite(), "");
  }
}

// A surface without pixels takes no element, whatever kind: its words lie on
// an inaccessible page, and no line walks its border (the antialiased line
// would clip to a border 2^31 pixels long and walk it splat by splat).
TEST(DrawMesh, SurfaceWithoutPixelsTakesNothing) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::vector<ScreenVertex> vertices = {Shown(-0.5, -0.5, kRed), Shown(0.5, 0.25, kBlue),
                                              Shown(0.0, 0.75, kGreen)};
  const std::vector<MeshElement> elements = {{0, 1, mesh_element::kLineAA}, {1, 2, mesh_element::kLine}, {0, 1, 2}};
  const struct {
    std::int32_t width, height, pitch;
  } cases[] = {{kMin, 40, 64}, {40, kMin, 40}, {0, 40, 40}, {40, 0, 40}, {-1, -1, 0}};
  for (const auto& c : cases) {
    testing::PagedSurface s(c.width, c.height, c.pitch);
    DrawMesh(vertices.data(), elements.data(), static_cast<std::int32_t>(elements.size()), s.get());
  }
}

}  // namespace
}  // namespace kelvane
