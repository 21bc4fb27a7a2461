#include "output/yuv_frame.h"

#include <algorithm>
#include <vector>

#include "lanes/lane_width.h"
#include "output/transparency.h"

#if KELVANE_LANES_AVX2
#include <immintrin.h>
#endif

namespace kelvane::program {
namespace {

// BT.709's weights of red and blue in luma.
constexpr double kKr = 0.2126, kKb = 0.0722, kKg = 1.0 - kKr - kKb;
constexpr int kShift = 16;

// The cast drops the fraction towards zero, so the half is added away from zero on either side:
// -6595.8 becomes -(6596.3 cut to 6596) = -6596.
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
// Green takes what red and blue leave, so rounding can't upset the total: 56284 - 11966 - 4064 =
// 40254. White then gives 255 * 56284 / 65536 + 16, which rounds to 235.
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
  // extra = 2 takes the sum of four pixels and divides by four in the same shift, so a block's
  // average is rounded once, not twice. The offset is added before the shift and so keeps the sum
  // positive despite negative weights: for pure blue, Cr is -2639 * 255 / 65536 + 128, about
  // 117.7, stored as 118.
  const int shift = kShift + extra;
  return static_cast<std::uint8_t>((w.r * r + w.g * g + w.b * b + (offset << shift) + (1 << (shift - 1))) >> shift);
}

constexpr std::uint8_t kBlackLuma = 16;

inline int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
inline int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
inline int B(std::uint32_t p) { return static_cast<int>(p & 0xFF); }

// Inlining is forced so that the body is compiled for its caller's instruction set; as a separate
// function it would be plain code in both sets of rows. The top byte of a pixel is ignored.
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
  // Stands in black for a missing row or for a column past the width, so the block's sum still has
  // four terms and the shift by 2 stays right.
  const auto at = [width](const std::uint32_t* row, int x) -> std::uint32_t {
    return row != nullptr && x < width ? row[x] : 0;
  };
  const int pairs = (width + 1) / 2;
  // Blocks that lie wholly inside the picture go through a loop without bounds tests; the loop
  // after it takes the rest. Width 5 gives 2 whole blocks of 3, and the third pairs column 4 with
  // black. Without row b there are no whole blocks.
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
// The same sums in AVX2 lanes, taken where lanes::Lanes() allows. A word's
// 0x00FF00FF bits are its blue and red as two 16-bit numbers, so one
// multiply-add of 16-bit pairs weighs both at once; green goes beside a
// second number (itself, or nothing). Each product and sum is an exact
// integer of at most 31 bits, so the results are the plain rows' own;
// what is left of a row over whole vectors goes through the plain loop.

// 16-bit pairs (low, high) in every 32-bit lane.
KELVANE_AVX2_TARGET inline __m256i Pairs(int low, int high) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<std::uint32_t>(high) << 16) | (low & 0xFFFF)));
}

// Blue and red, green and green, of eight words; the top byte (alpha) is dropped.
KELVANE_AVX2_TARGET inline __m256i BlueRed(__m256i p) { return _mm256_and_si256(p, _mm256_set1_epi32(0x00FF00FF)); }
KELVANE_AVX2_TARGET inline __m256i Green(__m256i p) {
  return _mm256_and_si256(_mm256_srli_epi32(p, 8), _mm256_set1_epi32(0xFF));
}

// w applied to eight pixels' (or blocks' sums') blue-red pairs and greens,
// with offset, rounded and shifted as Apply does.
KELVANE_AVX2_TARGET inline __m256i Weigh(__m256i blueRed, __m256i green, const Weights& w, int offset, int extra) {
  const int shift = kShift + extra;
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(blueRed, Pairs(w.b, w.r)),
                                       _mm256_madd_epi16(green, Pairs(w.g, 0)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32((offset << shift) + (1 << (shift - 1)))), shift);
}

// Luma's green weight is past 16 bits: green is paired with itself and the
// weight split in two halves.
KELVANE_AVX2_TARGET inline __m256i Luma8(__m256i p) {
  const __m256i g = Green(p);
  const __m256i gg = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(BlueRed(p), Pairs(kY.b, kY.r)),
                                       _mm256_madd_epi16(gg, Pairs(kY.g / 2, kY.g - kY.g / 2)));
  return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32((16 << kShift) + (1 << (kShift - 1)))), kShift);
}

// Four vectors of eight results in 0-255 as 32 bytes in order.
KELVANE_AVX2_TARGET inline __m256i Bytes32(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, d));
  return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Two vectors of eight results as sixteen bytes in order.
KELVANE_AVX2_TARGET inline __m128i Bytes16(__m256i a, __m256i b) {
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

KELVANE_AVX2_TARGET inline __m256i Load(const std::uint32_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

KELVANE_AVX2_TARGET void Avx2LumaRow(const std::uint32_t* row, int width, std::uint8_t* out) {
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const __m256i y = Bytes32(Luma8(Load(row + x)), Luma8(Load(row + x + 8)), Luma8(Load(row + x + 16)),
                              Luma8(Load(row + x + 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), y);
  }
  LumaRow(row + x, width - x, out + x);
}

KELVANE_AVX2_TARGET void Avx2ChromaRow(const std::uint32_t* row, int width, std::uint8_t* cb, std::uint8_t* cr) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m256i p = Load(row + x), q = Load(row + x + 8);
    const __m256i pbr = BlueRed(p), pg = Green(p), qbr = BlueRed(q), qg = Green(q);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + x),
                     Bytes16(Weigh(pbr, pg, kCb, 128, 0), Weigh(qbr, qg, kCb, 128, 0)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + x),
                     Bytes16(Weigh(pbr, pg, kCr, 128, 0), Weigh(qbr, qg, kCr, 128, 0)));
  }
  ChromaRow(row + x, width - x, cb + x, cr + x);
}

// Sums of eight 2x2 blocks from sixteen words of each row: the rows are
// added lane by lane, then neighbouring lanes (each pair of 16-bit numbers
// at most 1020, so no carry crosses between them), and the halves put back
// in order.
KELVANE_AVX2_TARGET inline __m256i BlockSums(__m256i a0, __m256i a1, __m256i b0, __m256i b1) {
  const __m256i pairs = _mm256_hadd_epi32(_mm256_add_epi32(a0, b0), _mm256_add_epi32(a1, b1));
  return _mm256_permute4x64_epi64(pairs, 0xD8);
}

KELVANE_AVX2_TARGET void Avx2HalvedChromaRow(const std::uint32_t* a, const std::uint32_t* b, int width,
                                             std::uint8_t* cb, std::uint8_t* cr) {
  int i = 0;
  if (b != nullptr) {
    for (; 2 * i + 32 <= width; i += 16) {
      __m256i sums[2][2];  // [blue-red, green][first, second eight blocks]
      for (int half = 0; half < 2; ++half) {
        const int x = 2 * i + 16 * half;
        const __m256i a0 = Load(a + x), a1 = Load(a + x + 8), b0 = Load(b + x), b1 = Load(b + x + 8);
        sums[0][half] = BlockSums(BlueRed(a0), BlueRed(a1), BlueRed(b0), BlueRed(b1));
        sums[1][half] = BlockSums(Green(a0), Green(a1), Green(b0), Green(b1));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cb + i), Bytes16(Weigh(sums[0][0], sums[1][0], kCb, 128, 2),
                                                                  Weigh(sums[0][1], sums[1][1], kCb, 128, 2)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cr + i), Bytes16(Weigh(sums[0][0], sums[1][0], kCr, 128, 2),
                                                                  Weigh(sums[0][1], sums[1][1], kCr, 128, 2)));
    }
  }
  HalvedChromaRow(a + 2 * i, b != nullptr ? b + 2 * i : nullptr, width - 2 * i, cb + i, cr + i);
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

// Halved layouts from YuvLayoutFor have even sides, so the division is exact: 6 x 4 has 24 luma
// bytes and 6 in each chroma plane.
std::size_t YuvLayout::ChromaBytes() const { return halved ? LumaBytes() / 4 : LumaBytes(); }

std::size_t YuvLayout::Bytes() const { return LumaBytes() * (alpha ? 2 : 1) + 2 * ChromaBytes(); }

// Halving needs whole 2x2 blocks, so an odd side grows by one: 5 x 3 becomes 6 x 4. Full chroma
// keeps the size as it is.
YuvLayout YuvLayoutFor(int width, int height, bool halved, bool alpha) {
  YuvLayout layout;
  layout.width = halved ? width + width % 2 : width;
  layout.height = halved ? height + height % 2 : height;
  layout.halved = halved;
  layout.alpha = alpha;
  return layout;
}

// The layout must come from YuvLayoutFor for this same width and height, and out must hold
// layout.Bytes(). The pixels are packed, width words to a row.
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
      // A padding row below the picture keeps its nullptr, which the code below takes as black.
      if (y + i >= height) continue;
      rows[i] = pixels + static_cast<std::size_t>(y + i) * w;
      // From here on luma and chroma are computed from the converted row, and its top byte
      // supplies the alpha plane. Each row of the pair has its own half of the buffer, since the
      // halved chroma needs both at once.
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
    // Chroma rows advance once per step: in a 6 x 4 halved layout, y = 2 starts at byte 3. rows[0]
    // is a real row here, as the layout is at most one row taller than the picture; only rows[1]
    // can be missing.
    const std::size_t c = static_cast<std::size_t>(y / step) * cw;
    if (layout.halved)
      convert.halved(rows[0], rows[1], width, cb + c, cr + c);
    else
      convert.chroma(rows[0], width, cb + c, cr + c);
  }
}

}  // namespace kelvane::program
