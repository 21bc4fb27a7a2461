// The angle sequence 0, fl(0 + step), fl(fl(0 + step) + step), ... of the
// circle's walk, advanced many additions at once with exactly the values the
// additions one by one would give. Internal to the toolkit; not installed.
//
// Within one binade [2^e, 2^(e+1)) every double is a multiple of the same
// spacing u, and adding a fixed step rounds to the nearest multiple (ties to
// even). The increment is then the same at every addition, except that a tie
// may make the first one differ by u; from the second addition in a binade on
// it is constant until the sums approach the binade's end.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvane::walk {

struct AngleJump {
  double angle;
  bool stalled;  // the additions stopped changing the angle at `angle`
};

// From angle >= 0, finite, and step > 0, finite: the first angle of the
// sequence that is target or more, or the angle at which the sequence stops
// growing before it gets there.
inline AngleJump AdvanceAngle(double angle, double step, double target) {
  while (angle < target) {
    // Three single additions; the increment from the second one on is the
    // binade's constant increment when all three stay in one binade.
    const double a1 = angle + step;
    if (a1 == angle) return {angle, true};
    if (a1 >= target) return {a1, false};
    const double a2 = a1 + step;
    if (a2 == a1) return {a1, true};
    if (a2 >= target) return {a2, false};
    const double a3 = a2 + step;
    if (a3 == a2) return {a2, true};
    if (a3 >= target) return {a3, false};
    angle = a3;
    if (std::ilogb(a1) != std::ilogb(a3)) continue;

    // Count in units of the binade's spacing; every value below is an
    // integer under 2^53 except s, and the margins cover the roundings.
    const double u = std::nextafter(a3, std::numeric_limits<double>::infinity()) - a3;
    const double end = std::ldexp(1.0, std::ilogb(a3) + 1) / u;
    const double m = a3 / u, increment = (a3 - a2) / u, s = step / u;
    // Additions whose exact sums stay at least two spacings below the binade's end...
    double jumps = std::floor((end - 3.0 - s - m) / increment);
    // ...and whose results stay below the target.
    const double toTarget = std::floor((target - a3) / (a3 - a2)) - 2.0;
    if (toTarget < jumps) jumps = toTarget;
    if (jumps >= 1.0) angle = (m + jumps * increment) * u;
  }
  return {angle, false};
}

}  // namespace kelvane::walk
