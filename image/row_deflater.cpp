// The rows of a picture as one zlib stream, runs of unchanged rows from
// pieces compressed once.
#include "row_deflater.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace kelvane {
namespace {

// Level 1 with the run-length strategy: matches one byte back only, which
// is what the differences of the "up" filter leave, at zlib's best speed.
// Memory level 8 (zlib's default): a larger one makes each new segment clear
// a larger hash table, which this strategy never reads; a smaller one ends
// blocks sooner, each with its code tables. Raw deflate: the zlib header
// and the Adler-32 are written here. Measured on the display's frames:
// bench/png_bench.
constexpr int kLevel = 1;
constexpr int kWindowBits = -15;
constexpr int kMemLevel = 8;
constexpr int kStrategy = Z_RLE;

// Deflate, 32 KiB window, fastest level (FLEVEL 0); a multiple of 31.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};

// Runs shorter than this are compressed as they come: a piece ends the
// segment before it, and the next segment's first block pays for its code
// tables.
constexpr std::int64_t kShortestReused = 4;

void Start(z_stream* stream) {
  if (deflateInit2(stream, kLevel, Z_DEFLATED, kWindowBits, kMemLevel, kStrategy) != Z_OK) throw std::bad_alloc();
}

// Runs zlib over data with the given flush; hands every byte it makes to
// give, in the spans of `space` that it fills.
template <typename Give>
void Run(z_stream* stream, const std::uint8_t* data, std::size_t size, int flush, std::uint8_t* space,
         std::size_t spaceBytes, Give give) {
  stream->next_in = const_cast<Bytef*>(data);
  stream->avail_in = static_cast<uInt>(size);
  for (;;) {
    stream->next_out = space;
    stream->avail_out = static_cast<uInt>(spaceBytes);
    const int result = deflate(stream, flush);
    if (result == Z_STREAM_ERROR) throw std::runtime_error("zlib refused the stream");
    give(space, spaceBytes - stream->avail_out);
    const bool done = flush == Z_FINISH ? result == Z_STREAM_END : stream->avail_in == 0 && stream->avail_out != 0;
    if (done) return;
  }
}

// 2^power unchanged rows of a size: the raw deflate blocks that decode to
// them, ending in a sync flush, and their Adler-32.
struct Piece {
  std::vector<std::uint8_t> bytes;
  std::uint32_t adler = 1;
  std::int64_t length = 0;
};

// Made on demand, each power only when a run needs it, per thread, for the
// row size last asked for: the frames of one render are all of one size. A
// piece longer than a segment is two of the power below, one after the
// other, as the stream would have made it.
const Piece& PieceOf(std::size_t rowBytes, const std::vector<std::uint8_t>& unchangedRow, int power) {
  thread_local std::size_t madeFor = 0;
  thread_local std::vector<Piece> pieces;  // by power; length 0 until made
  if (madeFor != rowBytes) {
    pieces.clear();
    madeFor = rowBytes;
  }
  if (static_cast<int>(pieces.size()) <= power) pieces.resize(static_cast<std::size_t>(power) + 1);
  Piece& piece = pieces[static_cast<std::size_t>(power)];
  if (piece.length > 0) return piece;
  const std::int64_t rows = std::int64_t{1} << power;
  Piece made;
  if (power > 0 && rows * static_cast<std::int64_t>(rowBytes) > static_cast<std::int64_t>(RowDeflater::kSegmentBytes)) {
    const Piece& half = PieceOf(rowBytes, unchangedRow, power - 1);
    made.bytes = half.bytes;
    made.bytes.insert(made.bytes.end(), half.bytes.begin(), half.bytes.end());
    made.adler = static_cast<std::uint32_t>(adler32_combine(half.adler, half.adler, static_cast<z_off_t>(half.length)));
    made.length = 2 * half.length;
    piece = std::move(made);
    return piece;
  }
  z_stream stream{};
  Start(&stream);
  std::uint8_t space[16384];
  const auto keep = [&made](const std::uint8_t* data, std::size_t size) {
    made.bytes.insert(made.bytes.end(), data, data + size);
  };
  try {
    for (std::int64_t row = 0; row < rows; ++row) {
      Run(&stream, unchangedRow.data(), rowBytes, row + 1 < rows ? Z_NO_FLUSH : Z_SYNC_FLUSH, space, sizeof space,
          keep);
      made.adler = libdeflate_adler32(made.adler, unchangedRow.data(), rowBytes);
    }
  } catch (...) {
    deflateEnd(&stream);
    throw;
  }
  deflateEnd(&stream);
  made.length = rows * static_cast<std::int64_t>(rowBytes);
  piece = std::move(made);
  return piece;
}

}  // namespace

// zlib's state and the buffer, kept by each thread from one picture to the
// next: made anew, their pages would be fresh for every frame.
struct RowDeflater::Workspace {
  z_stream stream{};
  bool started = false;
  bool taken = false;
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kTakeBytes);
  ~Workspace() {
    if (started) deflateEnd(&stream);
  }
};

RowDeflater::RowDeflater(std::size_t rowBytes, Take take)
    : rowBytes_(rowBytes), take_(std::move(take)), unchangedRow_(rowBytes, 0) {
  unchangedRow_[0] = 2;
  thread_local Workspace kept;
  if (kept.taken) {
    own_ = std::make_unique<Workspace>();  // a second stream at once on this thread
    workspace_ = own_.get();
  } else {
    workspace_ = &kept;
  }
  if (!workspace_->started) {
    Start(&workspace_->stream);
    workspace_->started = true;
  } else if (deflateReset(&workspace_->stream) != Z_OK) {
    throw std::runtime_error("zlib refused the stream");
  }
  workspace_->taken = true;
  Append(kZlibHeader, sizeof kZlibHeader);
}

RowDeflater::~RowDeflater() { workspace_->taken = false; }

void RowDeflater::Add(const std::uint8_t* row) {
  if (segmentBytes_ > 0 && segmentBytes_ + rowBytes_ > kSegmentBytes) EndSegment();
  Deflate(row, rowBytes_, Z_NO_FLUSH);
  segmentBytes_ += rowBytes_;
  adler_ = libdeflate_adler32(adler_, row, rowBytes_);
}

void RowDeflater::AddUnchanged(std::int64_t count) {
  if (count < kShortestReused) {
    for (std::int64_t row = 0; row < count; ++row) Add(unchangedRow_.data());
    return;
  }
  if (segmentBytes_ > 0) EndSegment();
  for (int power = 62; power >= 0; --power) {
    if (((count >> power) & 1) == 0) continue;
    const Piece& piece = PieceOf(rowBytes_, unchangedRow_, power);
    Append(piece.bytes.data(), piece.bytes.size());
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, piece.adler, static_cast<z_off_t>(piece.length)));
  }
}

void RowDeflater::Finish() {
  Deflate(nullptr, 0, Z_FINISH);
  const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler_ >> 24), static_cast<std::uint8_t>(adler_ >> 16),
                                   static_cast<std::uint8_t>(adler_ >> 8), static_cast<std::uint8_t>(adler_)};
  Append(trailer, sizeof trailer);
  HandOn();
}

void RowDeflater::Deflate(const std::uint8_t* data, std::size_t size, int flush) {
  std::uint8_t space[16384];
  Run(&workspace_->stream, data, size, flush, space, sizeof space,
      [this](const std::uint8_t* made, std::size_t count) { Append(made, count); });
}

void RowDeflater::EndSegment() {
  Deflate(nullptr, 0, Z_SYNC_FLUSH);
  if (deflateReset(&workspace_->stream) != Z_OK) throw std::runtime_error("zlib refused the stream");
  segmentBytes_ = 0;
}

void RowDeflater::Append(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t>& buffer = workspace_->buffer;
  while (size > 0) {
    const std::size_t part = std::min(size, buffer.size() - used_);
    std::copy(data, data + part, buffer.data() + used_);
    used_ += part;
    data += part;
    size -= part;
    if (used_ == buffer.size()) HandOn();
  }
}

void RowDeflater::HandOn() {
  if (used_ > 0) take_(workspace_->buffer.data(), used_);
  used_ = 0;
}

}  // namespace kelvane
