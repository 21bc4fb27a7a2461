#include "output/yuv_frame.h"

#include <algorithm>
#include <vector>

#include "lanes/lane_width.h"
#include "output/transparency.h"

namespace kelvane::program {
namespace {

// BT.709's weights of red and blue in luma.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
constexpr int kShift = 16;

constexpr int Rounded(double x) { return x < 0 ? -static_cast<int>(-x + 0.5) : static_cast<int>(x + 0.5); }

// Weights of R, G and B out of 2^16. Luma's add up to 219/255 of it, so
// white is 235; green's chroma weights make each row add up to zero, so
// every grey has Cb = Cr = 128 exactly.
struct Weights {
  int r, g, b;
};
constexpr int kLumaSum = Rounded(219.0 / 255.0 * (1 << kShift));
constexpr int kYr = Rounded(kKr * 219.0 / 255.0 * (1 << kShift));
constexpr int kYb = Rounded(kKb * 219.0 / 255.0 * (1 << kShift));
constexpr Weights kY{kYr, kLumaSum - kYr - kYb, kYb};
constexpr double kChroma = 112.0 / 255.0 * (1 << kShift);
constexpr int kCbR = Rounded(-kChroma * kKr / (1.0 - kKb)), kCbB = Rounded(kChroma);
constexpr Weights kCb{kCbR, -kCbR - kCbB, kCbB};
constexpr int kCrB = Rounded(-kChroma * kKb / (1.0 - kKr)), kCrR = Rounded(kChroma);
constexpr Weights kCr{kCrR, -kCrR - kCrB, kCrB};

// w applied to channel values (or sums of 2^extra of them) with offset
// added, rounded to nearest. Every result lies in 16-240, so the sums are
// positive and fit easily in 32 bits.
inline std::uint8_t Apply(const Weights& w, int r, int g, int b, int offset, int extra = 0) {
  const int shift = kShift + extra;
  return static_cast<std::uint8_t>((w.r * r + w.g * g + w.b * b + (offset << shift) + (1 << (shift - 1))) >> shift);
}

constexpr std::uint8_t kBlackLuma = 16;

inline int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
inline int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
inline int B(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

[[gnu::always_inline]] inline void LumaRow(const std::uint32_t* row, int width, std::uint8_t* out) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = row[x];
    out[x] = Apply(kY, R(p), G(p), B(p), 16);
  }
}

[[gnu::always_inline]] inline void ChromaRow(const std::uint32_t* row, int width, std::uint8_t* cb, std::uint8_t* cr) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = row[x];
    cb[x] = Apply(kCb, R(p), G(p), B(p), 128);
    cr[x] = Apply(kCr, R(p), G(p), B(p), 128);
  }
}

// Chroma of the 2x2 blocks of rows a and b (b may be a row of black, given
// as nullptr), width the pixels in each; an odd last column pairs with black.
[[gnu::always_inline]] inline void HalvedChromaRow(const std::uint32_t* a, const std::uint32_t* b, int width,
                                                   std::uint8_t* cb, std::uint8_t* cr) {
  const auto at = [width](const std::uint32_t* row, int x) -> std::uint32_t {
    return row != nullptr && x < width ? row[x] : 0;
  };
  const int pairs = (width + 1) / 2;
  const int whole = b != nullptr ? width / 2 : 0;
  for (int i = 0; i < whole; ++i) {
    const std::uint32_t p = a[2 * i], q = a[2 * i + 1], s = b[2 * i], t = b[2 * i + 1];
    const int r = R(p) + R(q) + R(s) + R(t), g = G(p) + G(q) + G(s) + G(t), bl = B(p) + B(q) + B(s) + B(t);
    cb[i] = Apply(kCb, r, g, bl, 128, 2);
    cr[i] = Apply(kCr, r, g, bl, 128, 2);
  }
  for (int i = whole; i < pairs; ++i) {
    const std::uint32_t p = at(a, 2 * i), q = at(a, 2 * i + 1), s = at(b, 2 * i), t = at(b, 2 * i + 1);
    const int r = R(p) + R(q) + R(s) + R(t), g = G(p) + G(q) + G(s) + G(t), bl = B(p) + B(q) + B(s) + B(t);
    cb[i] = Apply(kCb, r, g, bl, 128, 2);
    cr[i] = Apply(kCr, r, g, bl, 128, 2);
  }
}

// The rows' loops, compiled twice: they vectorise far better with AVX2's
// 32-bit multiplies, and the integers come out the same either way.
struct Rows {
  void (*luma)(const std::uint32_t*, int, std::uint8_t*);
  void (*chroma)(const std::uint32_t*, int, std::uint8_t*, std::uint8_t*);
  void (*halved)(const std::uint32_t*, const std::uint32_t*, int, std::uint8_t*, std::uint8_t*);
};

constexpr Rows kNarrowRows{[](const std::uint32_t* row, int width, std::uint8_t* out) { LumaRow(row, width, out); },
                           [](const std::uint32_t* row, int width, std::uint8_t* cb, std::uint8_t* cr) {
                             ChromaRow(row, width, cb, cr);
                           },
                           [](const std::uint32_t* a, const std::uint32_t* b, int width, std::uint8_t* cb,
                              std::uint8_t* cr) { HalvedChromaRow(a, b, width, cb, cr); }};

#if KELVANE_LANES_AVX2
// The same rows compiled for AVX2, taken where lanes::Lanes() allows.
KELVANE_AVX2_TARGET void Avx2LumaRow(const std::uint32_t* row, int width, std::uint8_t* out) {
  LumaRow(row, width, out);
}
KELVANE_AVX2_TARGET void Avx2ChromaRow(const std::uint32_t* row, int width, std::uint8_t* cb, std::uint8_t* cr) {
  ChromaRow(row, width, cb, cr);
}
KELVANE_AVX2_TARGET void Avx2HalvedChromaRow(const std::uint32_t* a, const std::uint32_t* b, int width,
                                             std::uint8_t* cb, std::uint8_t* cr) {
  HalvedChromaRow(a, b, width, cb, cr);
}
constexpr Rows kAvx2Rows{Avx2LumaRow, Avx2ChromaRow, Avx2HalvedChromaRow};
#endif

const Rows& ChosenRows() {
#if KELVANE_LANES_AVX2
  if (lanes::Lanes() >= lanes::LaneWidth::k256) return kAvx2Rows;
#endif
  return kNarrowRows;
}

}  // namespace

std::size_t YuvLayout::LumaBytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(height); }

std::size_t YuvLayout::ChromaBytes() const { return halved ? LumaBytes() / 4 : LumaBytes(); }

std::size_t YuvLayout::Bytes() const { return LumaBytes() * (alpha ? 2 : 1) + 2 * ChromaBytes(); }

YuvLayout YuvLayoutFor(int width, int height, bool halved, bool alpha) {
  YuvLayout layout;
  layout.width = halved ? width + width % 2 : width;
  layout.height = halved ? height + height % 2 : height;
  layout.halved = halved;
  layout.alpha = alpha;
  return layout;
}

void ConvertToYuv(const std::uint32_t* pixels, int width, int height, const YuvLayout& layout,
                  std::uint8_t* out) {
  const auto w = static_cast<std::size_t>(width);
  const auto lw = static_cast<std::size_t>(layout.width);
  const std::size_t cw = layout.halved ? lw / 2 : lw;
  std::uint8_t* luma = out;
  std::uint8_t* cb = luma + layout.LumaBytes();
  std::uint8_t* cr = cb + layout.ChromaBytes();
  std::uint8_t* alpha = cr + layout.ChromaBytes();
  // With alpha the rows are first made clear, two at a time.
  std::vector<std::uint32_t> clear(layout.alpha ? 2 * w : 0);
  const int step = layout.halved ? 2 : 1;
  const Rows& convert = ChosenRows();
  for (int y = 0; y < layout.height; y += step) {
    const std::uint32_t* rows[2] = {nullptr, nullptr};
    for (int i = 0; i < step; ++i) {
      if (y + i >= height) continue;
      rows[i] = pixels + static_cast<std::size_t>(y + i) * w;
      if (layout.alpha) {
        AlphaFromBlack(rows[i], clear.data() + i * w, w);
        rows[i] = clear.data() + i * w;
      }
    }
    for (int i = 0; i < step; ++i) {
      std::uint8_t* row = luma + static_cast<std::size_t>(y + i) * lw;
      std::uint8_t* clearness = alpha + static_cast<std::size_t>(y + i) * lw;
      if (rows[i] == nullptr) {
        std::fill(row, row + lw, kBlackLuma);
        if (layout.alpha) std::fill(clearness, clearness + lw, 0);
        continue;
      }
      convert.luma(rows[i], width, row);
      std::fill(row + width, row + lw, kBlackLuma);
      if (layout.alpha) {
        for (int x = 0; x < width; ++x) clearness[x] = static_cast<std::uint8_t>(rows[i][x] >> 24);
        std::fill(clearness + width, clearness + lw, 0);
      }
    }
    const std::size_t c = static_cast<std::size_t>(y / step) * cw;
    if (layout.halved)
      convert.halved(rows[0], rows[1], width, cb + c, cr + c);
    else
      convert.chroma(rows[0], width, cb + c, cr + c);
  }
}

}  // namespace kelvane::program
