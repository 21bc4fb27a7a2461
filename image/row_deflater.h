// The filtered rows of a picture as the zlib stream of a PNG's IDAT chunks,
// compressed by zlib.
//
// The stream is made of segments, each a raw deflate stream of its own that
// ends in a sync flush (byte-aligned, not final) and refers to nothing
// before it, so that they follow one another as one stream:
// - zlib is given at most kSegmentBytes before it starts afresh, since past
//   its window's length it slides the window and its tables, which took it
//   as long again as the compression itself;
// - the display's frames have black bands above and below the bars: rows
//   equal to the one above, which under the "up" filter are a filter byte
//   and zeros. zlib spends as long on such a row as on any other, so a run
//   of them is spliced in from pieces of 2^n such rows, made once per row
//   size.
#pragma once
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvane {

class RowDeflater {
 public:
  // Receives the stream's bytes in order, at most kTakeBytes at a time.
  using Take = std::function<void(const std::uint8_t* data, std::size_t size)>;
  static constexpr std::size_t kTakeBytes = 256 * 1024;
  // Under zlib's window and a half (64 KiB less its lookahead), where it
  // would first slide the window.
  static constexpr std::size_t kSegmentBytes = 60 * 1024;

  // rowBytes: the bytes of a filtered row, its filter byte included, at most
  // 2^31. Throws std::bad_alloc when zlib has no memory for its state; what
  // take throws goes through.
  RowDeflater(std::size_t rowBytes, Take take);
  ~RowDeflater();
  RowDeflater(const RowDeflater&) = delete;
  RowDeflater& operator=(const RowDeflater&) = delete;

  // One filtered row, rowBytes long.
  void Add(const std::uint8_t* row);
  // count rows that repeat the one above: the filter byte 2 ("up") and zeros.
  void AddUnchanged(std::int64_t count);
  // Ends the stream with its last block and the Adler-32 of every row, and
  // hands on what is left.
  void Finish();

 private:
  void Deflate(const std::uint8_t* data, std::size_t size, int flush);
  void EndSegment();
  void Append(const std::uint8_t* data, std::size_t size);
  void HandOn();

  struct Workspace;

  std::size_t rowBytes_;
  Take take_;
  std::vector<std::uint8_t> unchangedRow_;
  std::unique_ptr<Workspace> own_;
  Workspace* workspace_ = nullptr;
  std::size_t used_ = 0;  // bytes of the workspace's buffer not yet handed on
  std::uint32_t adler_ = 1;
  std::size_t segmentBytes_ = 0;  // given to zlib since the segment began
};

}  // namespace kelvane
