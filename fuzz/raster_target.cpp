// The blend operations and every raster primitive, on surfaces of any size
// and pitch between inaccessible pages. Each input is either a batch of
// blend operations checked against their per-channel definitions, or a
// surface and a few primitive calls with hostile arguments, the padding
// checked after each; on small surfaces with moderate arguments each call is
// also checked pixel for pixel against a plain reference walk.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "harness/call_limit.h"
#include "harness/checks.h"
#include "harness/fuzz_input.h"
#include "raster/raster.h"
#include "support/guarded_surface.h"
#include "support/paged_surface.h"
#include "support/reference_raster.h"

namespace kelvane::fuzz {
namespace {

using testing::GuardedSurface;
using testing::PagedSurface;

std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// Masks each value to eight bits, so an expected channel that came out too large cannot carry into
// its neighbour.
std::uint32_t PerChannel(std::uint32_t top, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return top | (r & 0xFFu) << 16 | (g & 0xFFu) << 8 | (b & 0xFFu);
}

// Runs up to 16 rounds of random colours and stops early once the input is used up. The expected
// values are worked out one channel at a time and compared with whole words, so a carry between
// channels in the blend operations shows as a difference.
void CheckBlends(FuzzInput& in) {
  for (int i = 0; i < 16 && !in.Empty(); ++i) {
    const std::uint32_t a = in.Word(), b = in.Word();
    const std::int32_t w = in.Weight();
    const std::uint32_t uw = static_cast<std::uint32_t>(w);
    std::uint32_t mix[3], mx[3], sat[3], keep[3];
    for (int k = 0; k < 3; ++k) {
      // k = 0, 1, 2 gives shifts 16, 8, 0, the order in which PerChannel takes its three values.
      const int shift = 16 - 8 * k;
      const std::uint32_t ca = Channel(a, shift), cb = Channel(b, shift);
      // The weight belongs to a: with ca = 200, cb = 100 and w = 64 this is (12800 + 19200) >> 8 =
      // 125. At w = 256 it is exactly ca, at w = 0 exactly cb.
      mix[k] = (ca * uw + cb * (256u - uw)) >> 8;
      mx[k] = ca > cb ? ca : cb;
      // Both sums drop the lowest bit of each operand first. 0xC1 and 0x91 add as 0xC0 + 0x90 =
      // 0x150, which saturates to 0xFE and keeps 0x50 as overflow; 0x41 and 0x21 add to 0x60,
      // which stays 0x60 when saturating and leaves 0 as overflow.
      const std::uint32_t sum = (ca & 0xFEu) + (cb & 0xFEu);
      sat[k] = sum > 0xFFu ? 0xFEu : sum & 0xFEu;
      keep[k] = sum > 0xFFu ? sum & 0xFEu : 0u;
    }
    Check(MixColours(a, b, w) == PerChannel(0xFF000000u, mix[0], mix[1], mix[2]), "MixColours");
    Check(MaxChannels(a, b) == PerChannel(0xFF000000u, mx[0], mx[1], mx[2]), "MaxChannels");
    Check(AddSaturating(a, b) == PerChannel(0xFF000000u, sat[0], sat[1], sat[2]), "AddSaturating");
    Check(AddKeepOverflow(a, b) == PerChannel(0xFF000000u, keep[0], keep[1], keep[2]),
          "AddKeepOverflow");
    // Only the top byte is compared here; the colour channels of AddWithSpill have no separate
    // definition in this check.
    Check(AddWithSpill(a, b, w) >> 24 == 0xFFu, "AddWithSpill top byte");
    // Each channel's top bit carries into the lowest bit of the next and
    // sets the channel it left to 0xFF.
    std::uint32_t expected = a << 1;
    // For a = 0x00008000 the shift gives 0x00010000 and the set bit 15 then fills the middle
    // channel, making 0x0001FF00. The top byte is only shifted, never filled.
    for (int k = 0; k < 3; ++k)
      if (a >> (8 * k + 7) & 1u) expected |= 0xFFu << (8 * k);
    Check(DoubleChannels(a) == expected, "DoubleChannels");
  }
}

// Arguments of moderate size, for which the reference walks stay short.
bool Moderate(std::int32_t v) { return v >= -300 && v <= 300; }
// NaN fails both comparisons, so it counts as not moderate and never reaches a reference walk.
bool Moderate(double v) { return v >= -300.0 && v <= 300.0; }

// Owns the surface under test and decides once whether it can be compared with a reference. The
// surface lives across several DrawOne calls, so each reference has to start from a copy of its
// present pixels.
class Target {
 public:
  // 64-bit arithmetic keeps both the area and the negated pitch from overflowing, even for the
  // smallest 32-bit pitch. A 64 x 64 surface is still small, 65 x 64 is not; with a width of 64, a
  // pitch of -70 passes and one of 63 does not.
  Target(std::int32_t width, std::int32_t height, std::int32_t pitch, bool flushStart)
      : surface_(width, height, pitch, flushStart),
        // Rows that overlap have no reference to compare with.
        small_(width > 0 && height > 0 && std::int64_t{width} * height <= 4096 &&
               (pitch < 0 ? -std::int64_t{pitch} : pitch) >= width) {}

  const Surface* get() const { return surface_.get(); }
  bool small() const { return small_; }
  PagedSurface& paged() { return surface_; }

  // A copy of the pixels, for a reference walk to draw on.
  void CopyTo(GuardedSurface& copy) {
    for (int y = 0; y < copy.height(); ++y)
      for (int x = 0; x < copy.width(); ++x) copy.at(x, y) = surface_.at(x, y);
  }
  // Compares pixels only; words between the rows are left to PaddingIntact.
  void CheckEqual(GuardedSurface& reference, const char* what) {
    for (int y = 0; y < reference.height(); ++y)
      for (int x = 0; x < reference.width(); ++x)
        if (surface_.at(x, y) != reference.at(x, y)) Fail(what);
  }

 private:
  PagedSurface surface_;
  bool small_;
};

// The plain walk of the circle; radius at most 300, so it ends.
void ReferenceCircle(double cx, double cy, double radius, Colour colour, std::int32_t weight,
                     GuardedSurface& s) {
  // One step is about one pixel of arc, so radius 300 plots about 1885 points. Radius 0 makes the
  // step infinite and plots a single point at the centre.
  const double step = 1.0 / radius;
  for (double angle = 0.0; angle < 6.2831853072; angle += step) {
    // Uses PlotPointAA itself, so the comparison covers where the points lie and in what order
    // they blend, not how one point is drawn.
    PlotPointAA(std::cos(angle) * radius + cx, std::sin(angle) * radius + cy, 5, colour, weight,
                s.get());
    // Ends the walk when the step no longer moves the angle. Radius -0.0, which passes the
    // caller's radius >= 0.0, needs this: its step is minus infinity, so the angle would stay
    // below the full turn for good.
    if (angle + step == angle) break;
  }
}

// The disc as defined: the box in integers, then every pixel of it.
void ReferenceGlow(double cx, double cy, double radius, std::int32_t mode, Colour colour,
                   std::int32_t weight, GuardedSurface& s) {
  if (mode != 0 && mode != 1 && mode != 5 && mode != 20) return;
  // Written as a negation so that NaN returns as well as zero and negative radii.
  if (!(radius > 0.0)) return;
  // The conversions to integers are defined only because the caller admits moderate values alone.
  auto left = static_cast<std::int64_t>(std::floor(cx - radius));
  auto top = static_cast<std::int64_t>(std::floor(cy - radius));
  auto right = static_cast<std::int64_t>(std::ceil(cx + radius));
  auto bottom = static_cast<std::int64_t>(std::ceil(cy + radius));
  if (left < 0) left = 0;
  if (top < 0) top = 0;
  // The last column and the last row are never drawn: on a width of 12, a disc at cx = 10 with
  // radius 3 spans 7 to 13 and is cut to 10. A width of 1 gives right = -1 and an empty loop.
  if (right > s.width() - 2) right = s.width() - 2;
  if (bottom > s.height() - 2) bottom = s.height() - 2;
  for (std::int64_t y = top; y <= bottom; ++y)
    for (std::int64_t x = left; x <= right; ++x) {
      const double ex = static_cast<double>(x) - cx, ey = static_cast<double>(y) - cy;
      // Falls from 1 at the centre to 0 at the rim: distance 3 in radius 4 gives 0.25, so weight
      // 200 becomes 50. Pixels exactly on the rim are skipped.
      const double f = 1.0 - std::sqrt(ex * ex + ey * ey) / radius;
      if (!(f > 0.0)) continue;
      const auto v = static_cast<std::int32_t>(weight * f);
      std::uint32_t& p = s.at(int(x), int(y));
      // The default case is mode 20 alone, since other codes returned above. It uses the full
      // weight, so there the distance decides only whether a pixel is in the disc.
      switch (mode) {
        case 0: p = AddWithSpill(p, colour, v); break;
        case 1: p = AddKeepOverflow(MixColours(colour, 0, v), p); break;
        case 5: p = MixColours(colour, p, v); break;
        default: p = AddSaturating(MixColours(colour, 0, weight), p); break;
      }
    }
}

// KELVANE_FUZZ_SKIP_OPEN=1 leaves out the calls of the open faults.
bool SkipOpenFaults() {
  // The environment is read once, on the first call, and only the exact text 1 counts.
  static const bool skip = [] {
    const char* v = std::getenv("KELVANE_FUZZ_SKIP_OPEN");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return skip;
}

// The listed codes of the point and line, and of the disc; any other code
// draws nothing.
constexpr std::int32_t kPointModes[] = {0, 1, 5, 10};
// Keep this list in step with ReferenceGlow: a mode it does not know is compared against an
// untouched copy.
constexpr std::int32_t kGlowModes[] = {0, 1, 5, 20};

// The parameter is a reference to exactly four codes, so a list of another length does not compile
// and the index stays in range.
std::int32_t Mode(FuzzInput& in, const std::int32_t (&listed)[4]) {
  return in.Flag() ? in.Int() : listed[in.Choice(4)];
}

// Draws one primitive chosen by the input. Where a reference exists, the copy is taken before the
// call, the plain walk draws on the copy, and the two are compared.
void DrawOne(FuzzInput& in, Target& t, const Surface* sprite) {
  const Surface* s = t.get();
  const std::uint32_t op = in.Choice(11);
  const bool check = t.small();
  // Always constructed, but only a 1 x 1 dummy when nothing will be compared.
  GuardedSurface reference(check ? s->width : 1, check ? s->height : 1, 0, check ? s->pitch : 0);
  if (check) t.CopyTo(reference);
  switch (op) {
    case 0: {
      // Arguments are read into locals first because the order in which a call's arguments are
      // evaluated is unspecified; the same input must always mean the same call.
      const double x = in.Real(), y = in.Real();
      const std::int32_t mode = Mode(in, kPointModes);
      const Colour c = in.Colour();
      const std::int32_t w = in.Weight();
      CallLimit limit("PlotPointAA", PixelsOf(s->width, s->height));
      PlotPointAA(x, y, mode, c, w, s);
      return;
    }
    case 1: {
      const double x0 = in.Real(), y0 = in.Real(), x1 = in.Real(), y1 = in.Real();
      const std::int32_t mode = Mode(in, kPointModes);
      const Colour c0 = in.Colour(), c1 = in.Colour();
      const std::int32_t w = in.Weight();
      // The open fault (fuzz/open/raster): on a surface without pixels the
      // line walks a border as long as the other side, up to 2^31 pixels.
      // Long runs may leave it out until it is fixed, so as not to stop at
      // it every second.
      if (SkipOpenFaults() && (s->width <= 0 || s->height <= 0)) return;
      CallLimit limit("DrawLineAA", PixelsOf(s->width, s->height));
      DrawLineAA(x0, y0, x1, y1, mode, c0, c1, w, s);
      return;
    }
    case 2: {
      const std::int32_t x0 = in.Int(), y0 = in.Int(), x1 = in.Int(), y1 = in.Int();
      const Colour c1 = in.Colour(), c0 = in.Colour();
      {
        // The inner block ends the limit before the reference walk and the comparison start, here
        // and in the cases below.
        CallLimit limit("DrawLine", PixelsOf(s->width, s->height));
        DrawLine(x0, y0, x1, y1, c1, c0, s);
      }
      if (check && Moderate(x0) && Moderate(y0) && Moderate(x1) && Moderate(y1)) {
        testing::ReferenceLine(x0, y0, x1, y1, c1, c0, reference);
        t.CheckEqual(reference, "DrawLine differs from the plain walk");
      }
      return;
    }
    case 3: {
      const std::int32_t x0 = in.Int(), y0 = in.Int(), x1 = in.Int(), y1 = in.Int(), x2 = in.Int(),
                         y2 = in.Int();
      const Colour c0 = in.Colour(), c1 = in.Colour(), c2 = in.Colour();
      {
        CallLimit limit("FillTriangle", PixelsOf(s->width, s->height));
        FillTriangle(x0, y0, x1, y1, x2, y2, c0, c1, c2, s);
      }
      if (check && Moderate(x0) && Moderate(y0) && Moderate(x1) && Moderate(y1) && Moderate(x2) &&
          Moderate(y2)) {
        testing::ReferenceTriangle(x0, y0, x1, y1, x2, y2, c0, c1, c2, reference);
        t.CheckEqual(reference, "FillTriangle differs from the plain walk");
      }
      return;
    }
    case 4:
    case 5: {
      // Both trapezoids take six integers and four colours, so they share the reading and differ
      // only in the call and its reference.
      std::int32_t v[6];
      for (auto& e : v) e = in.Int();
      Colour c[4];
      for (auto& e : c) e = in.Colour();
      bool moderate = true;
      for (const auto e : v) moderate = moderate && Moderate(e);
      if (op == 4) {
        {
          CallLimit limit("FillRowTrapezoid", PixelsOf(s->width, s->height));
          FillRowTrapezoid(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], s);
        }
        if (check && moderate) {
          testing::ReferenceRowTrapezoid(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3],
                                         reference);
          t.CheckEqual(reference, "FillRowTrapezoid differs from the plain walk");
        }
      } else {
        {
          CallLimit limit("FillColumnTrapezoid", PixelsOf(s->width, s->height));
          FillColumnTrapezoid(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2], c[3], s);
        }
        if (check && moderate) {
          testing::ReferenceColumnTrapezoid(v[0], v[1], v[2], v[3], v[4], v[5], c[0], c[1], c[2],
                                            c[3], reference);
          t.CheckEqual(reference, "FillColumnTrapezoid differs from the plain walk");
        }
      }
      return;
    }
    case 6: {
      const double cx = in.Real(), cy = in.Real(), radius = in.Real();
      const Colour c = in.Colour();
      const std::int32_t w = in.Weight();
      {
        CallLimit limit("DrawCircleAA", PixelsOf(s->width, s->height));
        DrawCircleAA(cx, cy, radius, c, w, s);
      }
      // The radius must not be negative: a negative step would move the angle away from the end of
      // the turn. NaN fails the test too.
      if (check && Moderate(cx) && Moderate(cy) && radius >= 0.0 && radius <= 300.0) {
        ReferenceCircle(cx, cy, radius, c, w, reference);
        t.CheckEqual(reference, "DrawCircleAA differs from the plain walk");
      }
      return;
    }
    case 7: {
      const double cx = in.Real(), cy = in.Real(), radius = in.Real();
      const std::int32_t mode = Mode(in, kGlowModes);
      const Colour c = in.Colour();
      const std::int32_t w = in.Weight();
      {
        CallLimit limit("DrawGlowDisc", PixelsOf(s->width, s->height));
        DrawGlowDisc(cx, cy, radius, mode, c, w, s);
      }
      // A negative radius may pass here, as ReferenceGlow returns on it and so expects no drawing.
      if (check && Moderate(cx) && Moderate(cy) && Moderate(radius)) {
        ReferenceGlow(cx, cy, radius, mode, c, w, reference);
        t.CheckEqual(reference, "DrawGlowDisc differs from its definition");
      }
      return;
    }
    case 8: {
      char text[64];
      // At most 63 characters, which leaves room for the terminator.
      const std::size_t length = in.Choice(sizeof text);
      for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = in.Byte();
        // Mostly digits: byte 57 becomes '7', while 200 and above stay as they are, to try
        // characters that are no digits. Neither kind is zero, so the text never ends early.
        text[i] = static_cast<char>(b < 200 ? '0' + b % 10 : b);
      }
      text[length] = '\0';
      const std::int32_t x = in.Int(), y = in.Int(), scale = in.Int();
      const Colour c = in.Colour();
      CallLimit limit("DrawDigits", PixelsOf(s->width, s->height));
      DrawDigits(in.Flag() ? nullptr : text, x, y, scale, c, s);
      return;
    }
    case 9: {
      const Colour c = in.Colour();
      {
        CallLimit limit("FillSurface", PixelsOf(s->width, s->height));
        FillSurface(s, c);
      }
      if (check) {
        // The expected fill has its top byte forced to 0xFF, so 0x00123456 is stored as
        // 0xFF123456.
        for (int y = 0; y < s->height; ++y)
          for (int x = 0; x < s->width; ++x) reference.at(x, y) = c | 0xFF000000u;
        t.CheckEqual(reference, "FillSurface");
      }
      return;
    }
    default: {
      const std::int32_t x = in.Int(), y = in.Int(), w = in.Weight();
      const bool reversed = in.Flag();  // the target drawn onto the sprite
      {
        CallLimit limit("BlendSprite", PixelsOf(s->width, s->height));
        if (reversed)
          BlendSprite(s, x, y, w, sprite);
        else
          BlendSprite(sprite, x, y, w, s);
      }
      // A reversed call changes the sprite, not the target, so it has no comparison; the caller
      // still checks the sprite's padding.
      if (check && !reversed) {
        for (std::int64_t j = 0; j < sprite->height; ++j)
          for (std::int64_t i = 0; i < sprite->width; ++i) {
            // 64-bit sums, so an x or y near the 32-bit limits cannot wrap back onto the surface.
            // With x = -3, sprite column 3 is the first to land, at 0.
            const std::int64_t tx = x + i, ty = y + j;
            const std::uint32_t p = *PixelAddress(sprite, std::int32_t(i), std::int32_t(j));
            // Only the whole word 0 is transparent; 0xFF000000 is drawn.
            if (p == 0 || tx < 0 || ty < 0 || tx >= s->width || ty >= s->height) continue;
            reference.at(int(tx), int(ty)) = MixColours(p, reference.at(int(tx), int(ty)), w);
          }
        t.CheckEqual(reference, "BlendSprite");
      }
      return;
    }
  }
}

// For width 10 the pitch is 10 to 18, or one time in eight 0 to 10, where rows may overlap and
// Target then allows no comparison. Either may be negated.
std::int32_t PitchFor(FuzzInput& in, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return in.Int();  // never used to reach a pixel
  std::int32_t pitch = width + static_cast<std::int32_t>(in.Choice(9));
  if (in.Choice(8) == 0) pitch = static_cast<std::int32_t>(in.Choice(static_cast<std::uint32_t>(width) + 1));
  return in.Flag() ? -pitch : pitch;
}

}  // namespace
}  // namespace kelvane::fuzz

// The first choice picks blend checks or drawing. When drawing, target and sprite are kept for all
// calls, so later primitives blend over what earlier ones left.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::fuzz;
  FuzzInput in(data, size);
  if (in.Choice(8) == 0) {
    CheckBlends(in);
    return 0;
  }
  std::int32_t width = in.Side(), height = in.Side();
  // Without pixels, the other side may be anything.
  if ((width <= 0 || height <= 0) && in.Flag()) (width <= 0 ? height : width) = in.Int();
  const std::int32_t pitch = PitchFor(in, width, height);
  Target target(width, height, pitch, in.Flag());
  // Small surfaces start in a colour of the input; large ones as mapped, 0.
  const Colour background = in.Colour();
  // The product is taken in 64 bits, as two large sides would overflow 32. The bound, as many
  // pixels as 256 x 256, keeps the filling of large surfaces from costing time.
  if (width > 0 && height > 0 && std::int64_t{width} * height <= 65536) target.paged().Fill(background);
  // A small sprite with transparent words, for BlendSprite either way round.
  const std::int32_t spriteWidth = in.Side() % 40, spriteHeight = in.Side() % 40;
  // The pitch leaves one spare word after each row, where a write one pixel too far shows up as
  // damaged padding.
  PagedSurface sprite(spriteWidth, spriteHeight, spriteWidth > 0 ? spriteWidth + 1 : in.Int());
  for (std::int32_t y = 0; y < spriteHeight; ++y)
    for (std::int32_t x = 0; x < spriteWidth; ++x) sprite.at(x, y) = in.Flag() ? 0u : in.Word();
  const int calls = 1 + static_cast<int>(in.Choice(4));
  // Both paddings are checked after each call, so a stray write is reported at the call that made
  // it.
  for (int i = 0; i < calls; ++i) {
    DrawOne(in, target, sprite.get());
    Check(target.paged().PaddingIntact(), "a word off the surface was written");
    Check(sprite.PaddingIntact(), "a word off the sprite was written");
  }
  return 0;
}
