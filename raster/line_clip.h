// The clip of an antialiased line to its surface's rectangle: end points
// that lie off it moved onto its border. Internal to the toolkit; not
// installed.
#pragma once

namespace kelvane::line_walk {

// The line to walk, or nothing when no part of it lies on the surface.
struct ClippedLine {
  double x0, y0, x1, y1;
  bool drawn;
};

// All four bounds included; a coordinate that is not a number fails.
inline bool Inside(double x, double y, double width, double height) {
  return x >= 0.0 && x <= width && y >= 0.0 && y <= height;
}

// ClipToSurface for a line with at least one end point outside.
ClippedLine ClipOutside(double x0, double y0, double x1, double y1, bool startInside, bool endInside,
                        double width, double height);

// The line from (x0, y0) to (x1, y1) on a width x height surface: itself when
// both end points lie inside, else each end point outside replaced by the
// crossing of a border line that bounds the part of the line on the
// surface. The colours stay with the argument positions.
inline ClippedLine ClipToSurface(double x0, double y0, double x1, double y1, double width, double height) {
  const bool startInside = Inside(x0, y0, width, height);
  const bool endInside = Inside(x1, y1, width, height);
  if (startInside && endInside) return {x0, y0, x1, y1, true};
  return ClipOutside(x0, y0, x1, y1, startInside, endInside, width, height);
}

}  // namespace kelvane::line_walk
