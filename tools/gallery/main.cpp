// kelvane-gallery: draws every primitive of the raster toolkit into one
// labelled picture and writes it as a PNG file.
//
//   kelvane-gallery [OUTPUT.png]      (default: kelvane-gallery.png)
//
// Each panel is a Surface of its own that looks into the one canvas (its
// pitch is the canvas width), so every primitive also shows that it keeps
// to the surface it is given.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "label_font.h"
#include "raster/raster.h"

namespace kelvane::gallery {
namespace {

constexpr int kPanelWidth = 290, kPanelHeight = 250, kLabelHeight = 24, kGap = 10;
constexpr int kColumns = 4, kRows = 3, kTitleHeight = 46;
constexpr int kCanvasWidth = kColumns * kPanelWidth + (kColumns + 1) * kGap;
constexpr int kCanvasHeight = kTitleHeight + kRows * (kLabelHeight + kPanelHeight + kGap);

constexpr Colour kCanvas = 0x0B0C10, kPanel = 0x171A22, kText = 0xD8DCE6, kDim = 0x8A92A6;
constexpr double kPi = 3.14159265358979323846;

// A view of w x h pixels of the canvas at (x, y).
Surface View(const Surface& canvas, int x, int y, int w, int h) {
  return {PixelAddress(&canvas, x, y), w, h, canvas.pitch};
}

// A fully saturated colour at hue h (0 to 1 round the wheel).
Colour Hue(double h) {
  const auto channel = [&](double offset) {
    const double v = std::fabs(std::fmod(h * 6.0 + offset, 6.0) - 3.0) - 1.0;
    return static_cast<std::uint32_t>(255.0 * (v < 0 ? 0 : v > 1 ? 1 : v));
  };
  return channel(0.0) << 16 | channel(4.0) << 8 | channel(2.0);
}

// "PREFIX n", without the string concatenation that trips a false warning
// in GCC 12.
std::string Numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return text;
}

// A caption centred on cx, with a shadow so that it reads on any backdrop.
void Caption(const std::string& text, int cx, int y, const Surface* s) {
  const int x = cx - LabelWidth(text, 1) / 2;
  DrawLabel(text, x + 1, y + 1, 1, 0x000000, s);
  DrawLabel(text, x, y, 1, kText, s);
}

// A vertical backdrop graded from top to bottom, made of opaque column
// trapezoids.
void Backdrop(const Surface* s, Colour top, Colour bottom) {
  FillColumnTrapezoid(0, 0, s->height - 1, s->width - 1, 0, s->height - 1, top, bottom, top,
                      bottom, s);
}

void PointModes(const Surface* s) {
  const std::int32_t modes[] = {line_blend::kAddWithSpill, line_blend::kMix, line_blend::kMixAlso,
                                line_blend::kMaxChannels};
  const int w = s->width / 4;
  for (int m = 0; m < 4; ++m) {
    const Surface cell = View(*s, m * w + 1, 0, w - 2, s->height - 18);
    Backdrop(&cell, 0x20242E, 0x4A5064);
    // Three dense curves of soft points, 0.4 pixels apart, crossing each other.
    const Colour colours[] = {0x00FF5040, 0x0040FF70, 0x004080FF};
    for (int c = 0; c < 3; ++c)
      for (double t = 0; t < 200; t += 0.4) {
        const double x = w / 2.0 + std::sin(t * 0.045 + c * 2.1) * (w / 2.0 - 10);
        PlotPointAA(x, 12 + t, modes[m], colours[c], 110, &cell);
      }
    Caption(Numbered("MODE ", modes[m]), m * w + w / 2, s->height - 12, s);
  }
}

void LineAAModes(const Surface* s) {
  const std::int32_t modes[] = {line_blend::kAddWithSpill, line_blend::kMix, line_blend::kMixAlso,
                                line_blend::kMaxChannels};
  const int w = s->width / 4;
  for (int m = 0; m < 4; ++m) {
    const Surface cell = View(*s, m * w + 1, 0, w - 2, s->height - 18);
    Backdrop(&cell, 0x20242E, 0x4A5064);
    // String art: graded lines from side to side, all crossing mid-way.
    const double h = cell.height, right = cell.width - 3.0;
    for (int k = 0; k < 12; ++k) {
      const double y = 8 + k * (h - 16) / 11;
      DrawLineAA(2.5, y, right, h - y, modes[m], Hue(k / 12.0), 0x00FFFFFF, 220, &cell);
    }
    Caption(Numbered("MODE ", modes[m]), m * w + w / 2, s->height - 12, s);
  }
}

void GradientLines(const Surface* s) {
  const int cx = s->width / 2, cy = s->height / 2;
  // 64 slopes round the circle: both walks, both directions, every octant.
  for (int k = 0; k < 64; ++k) {
    const double a = 2 * kPi * k / 64;
    const int x1 = cx + static_cast<int>(std::lround(std::cos(a) * 115));
    const int y1 = cy + static_cast<int>(std::lround(std::sin(a) * 115));
    DrawLine(cx, cy, x1, y1, Hue(k / 64.0), 0x00202020, s);
  }
  DrawLine(cx, cy, cx, cy, 0x00FFFFFF, 0, s);
}

void Triangles(const Surface* s) {
  FillTriangle(20, 215, 150, 20, 270, 200, 0xFF3030, 0x30FF30, 0x3060FF, s);
  FillTriangle(60, 60, 240, 110, 110, 235, 0xFFE040, 0xFF40E0, 0x40E0FF, s);
  FillTriangle(180, 30, 275, 60, 205, 150, 0xFFFFFF, 0x808080, 0x202020, s);
}

void RowTrapezoids(const Surface* s) {
  FillRowTrapezoid(20, 130, 20, 60, 100, 110, 0xFF4040, 0xFFC040, 0x4040FF, 0x40C0FF, s);
  // Crossing edges: a bow tie.
  FillRowTrapezoid(150, 270, 20, 270, 150, 120, 0x40FF80, 0xFF40C0, 0xFFFF40, 0x4080FF, s);
  FillRowTrapezoid(10, 280, 140, 90, 200, 230, 0xFFFFFF, 0x20A0FF, 0xFF8020, 0x202040, s);
}

void ColumnTrapezoids(const Surface* s) {
  // A ribbon of column trapezoids following a wave.
  for (int i = 0; i < 12; ++i) {
    const auto centre = [](int k) { return 125 + static_cast<int>(std::lround(std::sin(k * 0.6) * 60)); };
    const auto half = [](int k) { return 18 + static_cast<int>(std::lround(std::cos(k * 0.9) * 12)); };
    const int x0 = 10 + i * 22, x1 = x0 + 22;
    FillColumnTrapezoid(x0, centre(i) - half(i), centre(i) + half(i), x1, centre(i + 1) - half(i + 1),
                        centre(i + 1) + half(i + 1), Hue(i / 12.0), 0x00101018, Hue((i + 1) / 12.0),
                        0x00101018, s);
  }
}

void Circles(const Surface* s) {
  const double cx = s->width / 2.0 + 0.3, cy = s->height / 2.0 + 0.2;
  for (int k = 0; k < 14; ++k) DrawCircleAA(cx, cy, 6.0 + k * 8.2, Hue(k / 14.0), 256, s);
  const double small[] = {1, 2, 3.5, 5.5, 8};
  double x = 12;
  for (const double r : small) {
    DrawCircleAA(x + r, s->height - 16.0, r, 0x00FFFFFF, 220, s);
    x += 2 * r + 6;
  }
}

void GlowModes(const Surface* s) {
  // Keeping only what overflows shows on the bright backdrop.
  const std::int32_t modes[] = {glow_blend::kAddWithSpill, glow_blend::kMix, glow_blend::kKeepOverflow,
                                glow_blend::kAddSaturating};
  const int w = s->width / 2, h = s->height / 2;
  for (int m = 0; m < 4; ++m) {
    const int ox = (m % 2) * w, oy = (m / 2) * h;
    const Surface cell = View(*s, ox + 1, oy, w - 2, h - 16);
    if (m < 2)
      Backdrop(&cell, 0x141826, 0x303850);
    else
      Backdrop(&cell, 0x8890A0, 0xC8CCD4);
    const Colour colours[] = {0x00FF4030, 0x0030FF60, 0x003070FF};
    for (int c = 0; c < 3; ++c) {
      const double a = -kPi / 2 + c * 2 * kPi / 3;
      DrawGlowDisc(cell.width / 2.0 + std::cos(a) * 20, cell.height / 2.0 + std::sin(a) * 17, 40,
                   modes[m], colours[c], modes[m] == glow_blend::kAddSaturating ? 110 : 256, &cell);
    }
    Caption(Numbered("MODE ", modes[m]), ox + w / 2, oy + h - 12, s);
  }
}

void Digits(const Surface* s) {
  const int scales[] = {1, 2, 3, 4};
  int y = 10;
  for (const int scale : scales) {
    DrawDigits("0123456789", 10, y, scale, 0x00F0D070, s);
    DrawLabel(Numbered("x", scale), 10 + 30 * scale + 8, y, 1, kDim, s);
    y += 4 * scale + 14;
  }
  DrawDigits("42", 12, y, 8, 0x0070D0F0, s);
  DrawDigits("7", 12 + 3 * 8 * 2 + 8, y, 12, 0x00F07090, s);
  DrawLabel("x8  x12", 12 + 3 * 8 * 2 + 8 + 36, y + 20, 1, kDim, s);
}

void Sprites(const Surface* s) {
  // The backdrop: a two-way gradient of gradient lines, one per row.
  for (int y = 0; y < s->height; ++y) {
    const std::int32_t t = y * 256 / s->height;
    DrawLine(0, y, s->width - 1, y, MixColours(0x00FFB040, 0x00FF4080, t),
             MixColours(0x002040A0, 0x0020A080, t), s);
  }
  // The sprite, drawn with the toolkit onto words of 0, which stay
  // transparent: a glow, a ring and a digit.
  constexpr int size = 72;
  std::vector<std::uint32_t> words(size * size, 0);
  const Surface sprite{words.data(), size, size, size};
  DrawGlowDisc(size / 2.0, size / 2.0, 30, glow_blend::kMix, 0x00FFFFFF, 256, &sprite);
  DrawCircleAA(size / 2.0, size / 2.0, 33, 0x00101010, 256, &sprite);
  DrawDigits("8", size / 2 - 6, size / 2 - 16, 4, 0x00203040, &sprite);
  const std::int32_t weights[] = {64, 128, 256};
  for (int k = 0; k < 3; ++k) {
    const int x = 12 + k * 92, y = 60 + (k % 2) * 40;
    BlendSprite(&sprite, x, y, weights[k], s);
    Caption(Numbered("WEIGHT ", weights[k]), x + size / 2, y + size + 8, s);
  }
  // Reaching past the edge: clipped.
  BlendSprite(&sprite, s->width - size / 2, -size / 3, 200, s);
}

void Fills(const Surface* s) {
  // FillSurface on sub-surfaces: every swatch a Surface of its own.
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 6; ++i) {
      const Surface swatch = View(*s, 10 + i * 46, 10 + j * 46, 40, 40);
      FillSurface(&swatch, MixColours(Hue(i / 6.0), j < 2 ? 0x00FFFFFF : 0x00000000,
                                      j < 2 ? 96 + j * 80 : 256 - (j - 2) * 70));
    }
}

void Together(const Surface* s) {
  Backdrop(s, 0x101830, 0x402838);
  DrawGlowDisc(205, 70, 60, glow_blend::kAddWithSpill, 0x00FF9040, 200, s);
  DrawCircleAA(205, 70, 22, 0x00FFE0A0, 256, s);
  FillTriangle(-20, 230, 90, 110, 190, 230, 0x203050, 0x8090C0, 0x203050, s);
  FillTriangle(100, 230, 210, 130, 320, 230, 0x302040, 0xA080B0, 0x302040, s);
  for (int k = 0; k < 6; ++k) {
    const double a = k * kPi / 3, b = (k + 1) * kPi / 3;
    DrawLineAA(70 + std::cos(a) * 40, 60 + std::sin(a) * 40, 70 + std::cos(b) * 40,
               60 + std::sin(b) * 40, line_blend::kMaxChannels, Hue(k / 6.0), Hue((k + 1) / 6.0), 256, s);
    DrawLineAA(70, 60, 70 + std::cos(a) * 40, 60 + std::sin(a) * 40, line_blend::kMaxChannels, 0x00FFFFFF,
               Hue(k / 6.0), 256, s);
  }
  DrawDigits("1024", 200, 200, 3, 0x00FFFFFF, s);
}

struct Panel {
  const char* title;
  void (*draw)(const Surface*);
};

}  // namespace

int Run(const std::string& path) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kCanvasWidth) * kCanvasHeight);
  const Surface canvas{pixels.data(), kCanvasWidth, kCanvasHeight, kCanvasWidth};
  FillSurface(&canvas, kCanvas);
  DrawLabel("KELVANE RASTER TOOLKIT", kGap + 2, 14, 3, kText, &canvas);
  const char* subtitle = "EVERY PRIMITIVE OF RASTER/RASTER.H";
  DrawLabel(subtitle, kCanvasWidth - kGap - 2 - LabelWidth(subtitle, 1), 28, 1, kDim, &canvas);

  const Panel panels[kColumns * kRows] = {
      {"PLOTPOINTAA - BLEND MODES", PointModes},
      {"DRAWLINEAA - BLEND MODES", LineAAModes},
      {"DRAWLINE - GRADIENTS, ALL SLOPES", GradientLines},
      {"FILLTRIANGLE - SHADED", Triangles},
      {"FILLROWTRAPEZOID", RowTrapezoids},
      {"FILLCOLUMNTRAPEZOID", ColumnTrapezoids},
      {"DRAWCIRCLEAA", Circles},
      {"DRAWGLOWDISC - BLEND MODES", GlowModes},
      {"DRAWDIGITS - SCALES", Digits},
      {"BLENDSPRITE OVER A GRADIENT", Sprites},
      {"FILLSURFACE ON SUB-SURFACES", Fills},
      {"ALL TOGETHER", Together},
  };
  for (int k = 0; k < kColumns * kRows; ++k) {
    const int x = kGap + (k % kColumns) * (kPanelWidth + kGap);
    const int y = kTitleHeight + (k / kColumns) * (kLabelHeight + kPanelHeight + kGap);
    DrawLabel(panels[k].title, x + 2, y + 8, 1, kText, &canvas);
    const Surface panel = View(canvas, x, y + kLabelHeight, kPanelWidth, kPanelHeight);
    FillSurface(&panel, kPanel);
    panels[k].draw(&panel);
  }

  std::string error;
  if (!WritePng(path, pixels.data(), kCanvasWidth, kCanvasHeight, kCanvasWidth, &error)) {
    std::fprintf(stderr, "kelvane-gallery: cannot write %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("wrote %s (%d x %d)\n", path.c_str(), kCanvasWidth, kCanvasHeight);
  return 0;
}

}  // namespace kelvane::gallery

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: kelvane-gallery [OUTPUT.png]\n");
    return 2;
  }
  return kelvane::gallery::Run(argc == 2 ? argv[1] : "kelvane-gallery.png");
}
