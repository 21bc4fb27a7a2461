#include <cmath>
#include <cstdint>

#include "angle_walk.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

// A little above 2 pi: the walk's end.
constexpr double kFullTurn = 6.2831853072;

}  // namespace

// The angle grows by repeated addition and each step plots a point, with two
// exits: a radius that is negative or not a number draws nothing (-0.0 counts
// as 0), and the walk ends once an addition no longer grows the angle, where
// it would otherwise plot the same point for ever.
//
// Points that PlotPointAA would refuse are not plotted, and a run of them is
// skipped at once when the point lies so far off that no point can come back
// within reach before the angle has grown by a known amount: the angle is
// then advanced by exactly the additions the walk would make, so the points
// plotted are the same ones.
void DrawCircleAA(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                  const Surface* surface) {
  if (!(radius >= 0.0)) return;
  // An infinite or undefined centre, or a surface without a point's 3 x 3,
  // lets PlotPointAA accept nothing.
  if (!std::isfinite(cx) || !std::isfinite(cy) || surface->width < 3 || surface->height < 3)
    return;
  if (radius == 0.0) {
    // step = +inf: one point at the centre, then the walk ends.
    PlotPointAA(cx, cy, 5, colour, weight, surface);
    return;
  }
  const double step = 1.0 / radius;
  // Where PlotPointAA accepts a point: 1 <= x < width - 1, 1 <= y < height - 1.
  const double right = static_cast<double>(surface->width) - 1.0;
  const double bottom = static_cast<double>(surface->height) - 1.0;
  // Bounds the rounding of the positions and of the skip target, relative to
  // their magnitude, with a wide margin; each term finite for finite inputs.
  const double slack = 4.0 + radius * 1e-13 + std::fabs(cx) * 1e-13 + std::fabs(cy) * 1e-13 +
                       (right + bottom) * 1e-13;
  double angle = 0.0;
  while (angle < kFullTurn) {
    const double x = std::cos(angle) * radius + cx;  // product first, then the sum
    const double y = std::sin(angle) * radius + cy;
    double off = 1.0 - x;
    if (x - right > off) off = x - right;
    if (1.0 - y > off) off = 1.0 - y;
    if (y - bottom > off) off = y - bottom;
    if (off > slack) {
      // Positions move by at most radius per radian.
      double target = angle + (off - slack) / radius;
      if (!(target < kFullTurn)) target = kFullTurn;
      if (target > angle) {
        const walk::AngleJump jump = walk::AdvanceAngle(angle, step, target);
        if (jump.stalled) return;  // stopped off the surface
        angle = jump.angle;
        continue;
      }
    } else {
      PlotPointAA(x, y, 5, colour, weight, surface);
    }
    const double next = angle + step;
    if (next == angle) return;
    angle = next;
  }
}

}  // namespace kelvane
