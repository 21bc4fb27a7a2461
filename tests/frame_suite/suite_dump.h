// Dumps of the frame suite: a file of named records, each a grid of 32-bit
// words (pixels, results) or a list of doubles (levels), written the same way
// on every platform so that two builds' dumps compare value for value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kelvane::frame_suite {

enum class ValueKind : std::uint32_t { kWords = 4, kDoubles = 8 };

struct DumpRecord {
  std::string name;
  ValueKind kind;
  std::uint32_t columns, rows;
  std::vector<std::uint64_t> values;  // words, or the bits of doubles
};

class DumpWriter {
 public:
  explicit DumpWriter(const std::string& path);
  ~DumpWriter();
  DumpWriter(const DumpWriter&) = delete;
  DumpWriter& operator=(const DumpWriter&) = delete;

  // rows of columns words each, row after row.
  void Words(const std::string& name, const std::uint32_t* words, std::uint32_t columns,
             std::uint32_t rows);
  void Doubles(const std::string& name, const double* values, std::uint32_t count);
  // Flushes and closes the file; false if it could not be opened or written.
  bool Close();

 private:
  void Header(const std::string& name, ValueKind kind, std::uint32_t columns, std::uint32_t rows);
  void Put(std::uint64_t value, int bytes);

  std::FILE* file_;
  bool failed_;
};

// Reads a whole dump; false, with the reason in *error, if it cannot.
bool ReadDump(const std::string& path, std::vector<DumpRecord>* records, std::string* error);

}  // namespace kelvane::frame_suite
