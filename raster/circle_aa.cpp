// DrawCircleAA: the antialiased circle outline, walked by angle, skipping what lies off the surface.
#include <cmath>
#include <cstdint>
#include <limits>

#include "angle_walk.h"
#include "raster/raster.h"

namespace kelvane {
namespace {

// A little above 2 pi: the walk's end.
constexpr double kFullTurn = 6.2831853072;

// Bound on the relative error of a computed position coordinate: the sine or
// cosine (taken against its value plus min(angle, 1), which also covers an
// absolute error near the function's zeros away from angle 0), the product
// with the radius and the sum with the centre. Some 450 units in the last
// place: a wide margin over what any sound library gives.
constexpr double kRelativeError = 1e-13;

// How far one coordinate of a point lies off the band [1, limit) where
// PlotPointAA accepts it, and the angle by which the walk may advance while
// that coordinate is sure to stay off. trig is the computed cosine (sine)
// of the angle, position = trig * radius + centre as the walk computed it.
double SafeAdvance(double angle, double trig, double position, double centre, double radius,
                   double limit) {
  constexpr double kMax = std::numeric_limits<double>::max();
  double off = 1.0 - position;
  if (position - limit > off) off = position - limit;
  if (!(off <= kMax)) off = kMax;  // the sum overflowed: the point lies beyond any surface
  const double magnitude = std::fabs(position) <= kMax ? std::fabs(position) : kMax;
  // The error of this point's coordinate, with a margin of 4 pixels; each
  // term finite for a finite radius and centre.
  const double error = 4.0 + kRelativeError * radius * (std::fabs(trig) + std::fmin(angle, 1.0)) +
                       kRelativeError * std::fabs(centre) + kRelativeError * magnitude;
  // Within an advance of d the exact coordinate moves by at most radius * d
  // and the error of the later point grows by at most 3e-13 * radius * d
  // over this one's, so an advance of d leaves the coordinate off the band
  // while off - 3 * error > radius * d * (1 + 4e-13).
  return (off - 3.0 * error) / radius / (1.0 + 4.0 * kRelativeError);
}

}  // namespace

// The angle grows by repeated addition and each step plots a point, with two
// exits: a radius that is negative or not a number draws nothing (-0.0 counts
// as 0), and the walk ends once an addition no longer grows the angle, where
// it would otherwise plot the same point for ever.
//
// Points that PlotPointAA would refuse are not plotted, and a run of them is
// skipped at once when one coordinate lies so far off the surface that it
// cannot come back within reach before the angle has grown by a known
// amount: the angle is then advanced by exactly the additions the walk would
// make, so the points plotted are the same ones. The margin of each skip is
// the rounding of that coordinate at that angle, not of the largest
// coordinate the circle has, so a ring of any radius that passes by the
// surface walks point by point only within some thousands of pixels of it.
void DrawCircleAA(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                  const Surface* surface) {
  if (!(radius >= 0.0)) return;
  // An infinite or undefined centre, or a surface without a point's 3 x 3,
  // lets PlotPointAA accept nothing; so does an infinite radius, whose first
  // point lies at infinity and whose step of 0 never moves the angle.
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(radius) || surface->width < 3 ||
      surface->height < 3)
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
  double angle = 0.0;
  while (angle < kFullTurn) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = c * radius + cx;  // product first, then the sum
    const double y = s * radius + cy;
    double advance = SafeAdvance(angle, c, x, cx, radius, right);
    const double advanceY = SafeAdvance(angle, s, y, cy, radius, bottom);
    if (advanceY > advance) advance = advanceY;
    if (advance > 0.0) {
      // This point is refused too; skip it and those that surely follow it.
      double target = angle + advance;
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
