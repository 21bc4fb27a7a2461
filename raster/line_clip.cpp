// The clip of an antialiased line: the border crossings that replace its end points off the surface.
#include "line_clip.h"

namespace kelvane::line_walk {
namespace {

struct Point {
  double x, y;
};

bool SamePoint(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// Crossings of the infinite line with the border lines that lie on the border,
// in the order left, right, top, bottom. A corner that two borders both
// collect counts once, so the result holds the line's entry and exit points.
int CollectCrossings(double x0, double y0, double x1, double y1, double width, double height,
                     Point crossings[4]) {
  int count = 0;
  const auto collect = [&](Point p) {
    for (int i = 0; i < count; ++i)
      if (SamePoint(crossings[i], p)) return;
    crossings[count++] = p;
  };
  // Product before division, division before addition.
  if (x1 != x0) {
    const double yL = y0 + (y1 - y0) * (-x0) / (x1 - x0);
    if (yL >= 0.0 && yL <= height) collect({0.0, yL});
    const double yR = y0 + (y1 - y0) * (width - x0) / (x1 - x0);
    if (yR >= 0.0 && yR <= height) collect({width, yR});
  }
  if (y1 != y0) {
    const double xT = x0 + (x1 - x0) * (-y0) / (y1 - y0);
    if (xT >= 0.0 && xT <= width) collect({xT, 0.0});
    const double xB = x0 + (x1 - x0) * (height - y0) / (y1 - y0);
    if (xB >= 0.0 && xB <= width) collect({xB, height});
  }
  return count;
}

// Whether p, a point of the line, lies on the segment from a to b: between
// them along x (along y for a vertical segment), both included. Compared,
// not divided: a parameter (p - a) / (b - a) is 0 for every p when b is
// infinite.
bool OnSegment(Point p, Point a, Point b) {
  const bool alongX = a.x != b.x;
  const double t = alongX ? p.x : p.y, from = alongX ? a.x : a.y, to = alongX ? b.x : b.y;
  return (from <= t && t <= to) || (to <= t && t <= from);
}

}  // namespace

ClippedLine ClipOutside(double x0, double y0, double x1, double y1, bool startInside, bool endInside,
                        double width, double height) {
  Point crossings[4];
  const int count = CollectCrossings(x0, y0, x1, y1, width, height, crossings);
  if (count == 0) return {0, 0, 0, 0, false};

  // Rounding near a corner can leave a third crossing a hair from another;
  // the two farthest apart are then the entry and exit points.
  Point p = crossings[0], q = crossings[count > 1 ? 1 : 0];
  if (count > 2) {
    double best = -1.0;
    for (int i = 0; i < count; ++i)
      for (int j = i + 1; j < count; ++j) {
        const double ex = crossings[j].x - crossings[i].x, ey = crossings[j].y - crossings[i].y;
        if (ex * ex + ey * ey > best) {
          best = ex * ex + ey * ey;
          p = crossings[i];
          q = crossings[j];
        }
      }
  }

  // P lies between the end points when (x1 - P.x) / (P.x - x0) >= 0.
  const double ratio = x1 != x0 ? (x1 - p.x) / (p.x - x0) : (y1 - p.y) / (p.y - y0);
  const bool pBetween = ratio >= 0.0;
  const Point start{x0, y0}, end{x1, y1};

  if (!startInside && !endInside) {
    if (!pBetween) return {0, 0, 0, 0, false};
    return {p.x, p.y, q.x, q.y, true};
  }
  // One end inside. When that end is P itself the ratio's sign means nothing:
  // the part on the surface runs to Q if Q lies on the segment, else it is P alone.
  const Point inside = startInside ? start : end;
  const Point outside = startInside ? end : start;
  Point replacement;
  if (SamePoint(inside, p))
    replacement = OnSegment(q, inside, outside) ? q : p;
  else
    replacement = pBetween ? p : q;
  if (startInside) return {x0, y0, replacement.x, replacement.y, true};
  return {replacement.x, replacement.y, x1, y1, true};
}

}  // namespace kelvane::line_walk
