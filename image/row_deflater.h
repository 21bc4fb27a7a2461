// The filtered rows of a picture as the zlib stream of a PNG's IDAT chunks,
// compressed by zlib.
//
// The display's frames have black bands above and below the bars: rows
// equal to the one above, which under the "up" filter are a filter byte and
// zeros. zlib spends as long on such a row as on any other, so runs of them
// are compressed once per row size, in runs of powers of two, each ending in
// a full flush (byte-aligned, referring to nothing before it), and the
// stream takes those pieces in place of compressing the rows again. The
// stream is flushed fully before a piece, so that nothing after the piece
// refers back across it.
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
  bool flushed_ = true;  // nothing was compressed since the last full flush
};

}  // namespace kelvane
