#include "image/png_writer.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "row_deflater.h"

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

// A row's bytes as the PNG holds them: R, G, B (and A) of each word.
void Pack(const std::uint32_t* words, int width, bool alpha, std::uint8_t* out) {
  if (alpha) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t w = words[x];
      out[4 * x + 0] = static_cast<std::uint8_t>(w >> 16);
      out[4 * x + 1] = static_cast<std::uint8_t>(w >> 8);
      out[4 * x + 2] = static_cast<std::uint8_t>(w);
      out[4 * x + 3] = static_cast<std::uint8_t>(w >> 24);
    }
    return;
  }
  for (int x = 0; x < width; ++x) {
    const std::uint32_t w = words[x];
    out[3 * x + 0] = static_cast<std::uint8_t>(w >> 16);
    out[3 * x + 1] = static_cast<std::uint8_t>(w >> 8);
    out[3 * x + 2] = static_cast<std::uint8_t>(w);
  }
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

  const std::size_t packedBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
  RowDeflater deflater(packedBytes + 1, [&out](const std::uint8_t* data, std::size_t size) {
    out.Chunk("IDAT", data, size);
  });
  std::vector<std::uint8_t> above(packedBytes, 0), current(packedBytes), filtered(packedBytes + 1);
  filtered[0] = 2;
  // The words of the row above; black above the first. Words that are equal
  // make equal bytes (and for RGB, words that differ only in the unused top
  // byte are merely filtered as any other row).
  const std::vector<std::uint32_t> black(static_cast<std::size_t>(width), 0);
  const std::uint32_t* previous = black.data();
  std::int64_t unchanged = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(pitch) * y;
    const bool same = std::memcmp(row, previous, static_cast<std::size_t>(width) * sizeof *row) == 0;
    previous = row;
    if (same) {
      ++unchanged;
      continue;
    }
    if (unchanged > 0) deflater.AddUnchanged(unchanged);
    unchanged = 0;
    Pack(row, width, alpha, current.data());
    for (std::size_t i = 0; i < packedBytes; ++i) filtered[i + 1] = static_cast<std::uint8_t>(current[i] - above[i]);
    deflater.Add(filtered.data());
    std::swap(above, current);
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
