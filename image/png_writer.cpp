#include "image/png_writer.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "lanes/lane_width.h"
#include "row_deflater.h"

#if KELVANE_LANES_AVX2
#include <immintrin.h>
#endif

namespace kelvane {
namespace {

// The largest width whose rows RowDeflater takes (4 bytes a pixel).
constexpr int kWidestPicture = 1 << 28;

// A write the system refused, with its reason.
struct WriteFailed {
  std::string reason;
};

void PutBigEndian(std::uint32_t value, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

class ChunkFile {
 public:
  explicit ChunkFile(std::FILE* file) : file_(file) {}

  void Put(const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, file_) != size) throw WriteFailed{std::strerror(errno)};
  }

  void Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian(static_cast<std::uint32_t>(size), head);
    std::memcpy(head + 4, type, 4);
    // libdeflate_crc32 of a null buffer is the starting value, not a continuation.
    std::uint32_t sum = libdeflate_crc32(0, type, 4);
    if (size > 0) sum = libdeflate_crc32(sum, data, size);
    std::uint8_t crc[4];
    PutBigEndian(sum, crc);
    Put(head, sizeof head);
    Put(data, size);
    Put(crc, sizeof crc);
  }

 private:
  std::FILE* file_;
};

// The bytes of a row filtered by "up": each byte of the row as the PNG
// holds it (R, G, B, and A with alpha) less the same byte of the row above;
// the channels are subtracted in one word, none borrowing from the next.
void UpDifferences(const std::uint32_t* row, const std::uint32_t* above, int width, bool alpha, std::uint8_t* out) {
  constexpr std::uint32_t kHigh = 0x80808080u;
  const auto less = [](std::uint32_t a, std::uint32_t b) { return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh); };
  if (alpha) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t d = less(row[x], above[x]);
      out[4 * x + 0] = static_cast<std::uint8_t>(d >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(d >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(d);
      out[4 * x + 3] = static_cast<std::uint8_t>(d >> 24);
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    const std::uint32_t d = less(row[x], above[x]);
    out[3 * x + 0] = static_cast<std::uint8_t>(d >> 16);
    out[3 * x + 1] = static_cast<std::uint8_t>(d >> 8);
    out[3 * x + 2] = static_cast<std::uint8_t>(d);
  }
}

// The same with AVX2, eight words at a time: the bytes subtracted, then
// shuffled into R, G, B (A) order in each half, the unused top bytes of RGB
// dropped. Each half of an RGB vector is stored as 16 bytes of which the
// last 4 are overwritten by the next store, so `out` needs kRowSpare bytes
// to spare after the row.
constexpr std::size_t kRowSpare = 4;
#if KELVANE_LANES_AVX2
KELVANE_AVX2_TARGET void UpDifferencesAvx2(const std::uint32_t* row, const std::uint32_t* above,
                                                       int width, bool alpha, std::uint8_t* out) {
  int x = 0;
  if (alpha) {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                           2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    for (; x + 8 <= width; x += 8) {
      const __m256i d = _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)),
                                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * x), _mm256_shuffle_epi8(d, order));
    }
  } else {
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (; x + 8 <= width; x += 8) {
      const __m256i d = _mm256_shuffle_epi8(
          _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x))),
          order);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm256_castsi256_si128(d));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12), _mm256_extracti128_si256(d, 1));
    }
  }
  UpDifferences(row + x, above + x, width - x, alpha, out + (alpha ? 4 : 3) * x);
}
#endif

// The filter byte 2 ("up") and the differences, in the widest lanes that
// lanes::Lanes() allows.
void FilterUp(const std::uint32_t* row, const std::uint32_t* above, int width, bool alpha, std::uint8_t* out) {
  *out++ = 2;
#if KELVANE_LANES_AVX2
  if (lanes::Lanes() >= lanes::LaneWidth::k256) return UpDifferencesAvx2(row, above, width, alpha, out);
#endif
  UpDifferences(row, above, width, alpha, out);
}

// Every row goes through the "up" filter, each byte less the one above it
// (zero above the first row): the display's columns run from top to
// bottom, so most of what is left is zero, and a row equal to the one above
// is all zero, which RowDeflater takes from pieces made once.
void Encode(ChunkFile& out, const std::uint32_t* pixels, int width, int height, int pitch, bool alpha) {
  static constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
  out.Put(kSignature, sizeof kSignature);
  std::uint8_t header[13] = {};
  PutBigEndian(static_cast<std::uint32_t>(width), header);
  PutBigEndian(static_cast<std::uint32_t>(height), header + 4);
  header[8] = 8;               // bits per channel
  header[9] = alpha ? 6 : 2;   // RGBA or RGB; compression, filtering, no interlace: 0
  out.Chunk("IHDR", header, sizeof header);

  const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3) + 1;
  RowDeflater deflater(rowBytes, [&out](const std::uint8_t* data, std::size_t size) {
    out.Chunk("IDAT", data, size);
  });
  std::vector<std::uint8_t> filtered(rowBytes + kRowSpare);
  // The words of the row above, black above the first. Equal words make
  // equal bytes; RGB words that differ only in their unused top byte are
  // filtered as any other row, to zeros.
  const std::vector<std::uint32_t> black(static_cast<std::size_t>(width), 0);
  const std::uint32_t* above = black.data();
  std::int64_t unchanged = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(pitch) * y;
    if (std::memcmp(row, above, static_cast<std::size_t>(width) * sizeof *row) == 0) {
      ++unchanged;
    } else {
      if (unchanged > 0) deflater.AddUnchanged(unchanged);
      unchanged = 0;
      FilterUp(row, above, width, alpha, filtered.data());
      deflater.Add(filtered.data());
    }
    above = row;
  }
  if (unchanged > 0) deflater.AddUnchanged(unchanged);
  deflater.Finish();
  out.Chunk("IEND", nullptr, 0);
}

bool Write(const std::string& path, const std::uint32_t* pixels, int width, int height, int pitch, bool alpha,
           std::string* error) {
  if (width <= 0 || height <= 0 || width > kWidestPicture) {
    *error = "a picture of " + std::to_string(width) + "x" + std::to_string(height) + " cannot be written as a PNG";
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  std::string reason;
  try {
    ChunkFile out(file);
    Encode(out, pixels, width, height, pitch, alpha);
  } catch (const WriteFailed& failed) {
    reason = failed.reason;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::runtime_error& failed) {
    reason = failed.what();
  }
  if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
  if (!reason.empty()) {
    *error = reason;
    return false;
  }
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height,
              int pitch, std::string* error) {
  return Write(path, pixels, width, height, pitch, false, error);
}

bool WritePngWithAlpha(const std::string& path, const std::uint32_t* pixels, int width, int height,
                       int pitch, std::string* error) {
  return Write(path, pixels, width, height, pitch, true, error);
}

}  // namespace kelvane
