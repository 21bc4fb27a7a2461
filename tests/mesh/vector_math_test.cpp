/*
 * Checks the vector measures and the rotations of model vertices, first on single vectors, then on
 * arrays. Measures and untouched values are compared exactly, turned components within a small
 * tolerance. The single-vector cases fix the axis order and direction of a turn, and the array
 * cases rely on the same convention.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mesh/mesh.h"

namespace kelvane {
namespace {

constexpr double kQuarter = std::numbers::pi / 2;

TEST(VectorMeasures, LengthAndCosine) {
  // 9 + 16 + 144 = 169, whose root is exactly 13, so no tolerance is needed.
  EXPECT_EQ(VectorLength({3, 4, 12}), 13.0);

  const struct {
    Vector3 u, v;
    double cosine;
  } cases[] = {
      {{1, 0, 0}, {1, 1, 0}, 1 / std::sqrt(2.0)},
      {{1, 2, 3}, {-2, -4, -6}, -1.0},
      // The zero vector has no direction: 0, not a NaN.
      {{0, 0, 0}, {1, 2, 3}, 0.0},
      {{0, 0, 0}, {0, 0, 0}, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VectorCosine(c.u, c.v), c.cosine) << c.u.x << "," << c.u.y << "," << c.u.z;
    EXPECT_EQ(VectorCosine(c.v, c.u), c.cosine) << "swapped";
  }
}

TEST(VectorMeasures, CosineTakesOneRootOfTheProductOfSquaredLengths) {
  // Squared lengths 2 and 3: 2 / sqrt(6) and 2 / (sqrt(2) * sqrt(3)) differ
  // in the last bits.
  ASSERT_NE(2 / std::sqrt(6.0), 2 / (std::sqrt(2.0) * std::sqrt(3.0)));
  EXPECT_EQ(VectorCosine({1, 1, 0}, {1, 1, 1}), 2 / std::sqrt(6.0));
}

// One turn of from by ax, ay and az radians, applied about x, then y, then z. Positive angles
// carry y to z, z to x and x to y.
struct Turn {
  Vector3 from;
  double ax, ay, az;
  Vector3 to;
};

void ExpectNear(Vector3 actual, Vector3 expected, double tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST(RotateVector, QuarterTurnsAboutEachAxisInTheirOrder) {
  const Turn cases[] = {
      {{1, 0, 0}, 0, 0, kQuarter, {0, 1, 0}},
      {{0, 1, 0}, kQuarter, 0, 0, {0, 0, 1}},
      {{0, 0, 1}, 0, kQuarter, 0, {1, 0, 0}},
      // x first gives (0, 0, 1), which the turn about y carries to (1, 0, 0);
      // y first would have left (0, 0, 1).
      {{0, 1, 0}, kQuarter, kQuarter, 0, {1, 0, 0}},
      // All three: x gives (1, -3, 2), y then (2, -3, -1), z then (3, 2, -1).
      {{1, 2, 3}, kQuarter, kQuarter, kQuarter, {3, 2, -1}},
  };
  for (const Turn& c : cases) {
    Vector3 v = c.from;
    RotateVector(&v, c.ax, c.ay, c.az);
    // Exact but for the cosine of a double near pi/2, about 6e-17.
    ExpectNear(v, c.to, 1e-15, "turn");
  }
}

TEST(RotateModel, TurnsPositionsAndNormalsOfTheFirstCountVertices) {
  ModelVertex model[] = {
      {{1, 0, 0}, {1, 0, 0}, 0x00C86400},
      {{0, 1, 0}, {0, 0, 2}, 0x00123456},
      {{5, 6, 7}, {1, 1, 1}, 0x00ABCDEF},
  };
  RotateModel(model, 2, 0, 0, kQuarter);
  ExpectNear(model[0].position, {0, 1, 0}, 1e-15, "position 0");
  ExpectNear(model[0].normal, {0, 1, 0}, 1e-15, "normal 0");
  EXPECT_EQ(model[0].colour, 0x00C86400u);
  ExpectNear(model[1].position, {-1, 0, 0}, 1e-15, "position 1");
  // A normal along the axis of the turn stays put, and its length of 2 shows that normals are not
  // rescaled to 1.
  ExpectNear(model[1].normal, {0, 0, 2}, 1e-15, "normal 1");
  EXPECT_EQ(model[1].colour, 0x00123456u);
  // Beyond the count nothing moves.
  EXPECT_EQ(model[2].position.x, 5.0);
  EXPECT_EQ(model[2].position.y, 6.0);
  EXPECT_EQ(model[2].normal.x, 1.0);
}

TEST(RotateModel, CountOfZeroOrLessLeavesTheArray) {
  for (std::int32_t count : {0, -1}) {
    ModelVertex model[] = {{{1, 2, 3}, {4, 5, 6}, 0x00C86400}};
    // The three angles are nonzero, so a vertex turned despite the count would show in the values
    // below.
    RotateModel(model, count, 0.3, 0.2, 0.1);
    EXPECT_EQ(model[0].position.x, 1.0) << count;
    EXPECT_EQ(model[0].position.z, 3.0) << count;
    EXPECT_EQ(model[0].normal.y, 5.0) << count;
  }
}

TEST(RotateModel, SuccessiveCallsCompose) {
  ModelVertex twice[] = {{{1, 2, 3}, {-0.5, 0.25, 1}, 0}, {{-4, 0.5, 2}, {0, 1, 0}, 0}};
  // Copied before the first call, since RotateModel overwrites its array.
  ModelVertex once[] = {twice[0], twice[1]};
  // Both calls turn about z alone, so the angles add: pi/4 + pi/4 = pi/2. Turns about different
  // axes would not add up this way.
  RotateModel(twice, 2, 0, 0, std::numbers::pi / 4);
  RotateModel(twice, 2, 0, 0, std::numbers::pi / 4);
  RotateModel(once, 2, 0, 0, kQuarter);
  for (int i = 0; i < 2; ++i) {
    // Looser than the 1e-15 above because two turns round twice and components reach 4.
    ExpectNear(twice[i].position, once[i].position, 1e-14, "position");
    ExpectNear(twice[i].normal, once[i].normal, 1e-14, "normal");
  }
}

}  // namespace
}  // namespace kelvane
