/*
 * Writes and reads a binary file of named records. DumpWriter puts the magic down on opening, then
 * each Words or Doubles call appends a header and its values through Put, which remembers any
 * failure until Close reports it. ReadDump checks the magic and takes records in the same field
 * order until the file ends, so a change to the layout must be made on both sides.
 */
#include "suite_dump.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

namespace kelvane::frame_suite {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'D', 'U', 'M', 'P', '1', '\n'};

}  // namespace

DumpWriter::DumpWriter(const std::string& path)
    : file_(std::fopen(path.c_str(), "wb")), failed_(file_ == nullptr) {
  if (file_ != nullptr && std::fwrite(kMagic, 1, sizeof kMagic, file_) != sizeof kMagic) failed_ = true;
}

DumpWriter::~DumpWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

// Little-endian, byte by byte, whatever the machine's own order.
void DumpWriter::Put(std::uint64_t value, int bytes) {
  if (file_ == nullptr) return;
  // Lowest byte first: 0x01020304 in 4 bytes goes out as 04 03 02 01.
  for (int i = 0; i < bytes; ++i)
    if (std::fputc(static_cast<int>((value >> (8 * i)) & 0xFFu), file_) == EOF) failed_ = true;
}

void DumpWriter::Header(const std::string& name, ValueKind kind, std::uint32_t columns,
                        std::uint32_t rows) {
  Put(static_cast<std::uint32_t>(kind), 4);
  Put(name.size(), 4);
  for (char c : name) Put(static_cast<unsigned char>(c), 1);
  Put(columns, 4);
  Put(rows, 4);
}

void DumpWriter::Words(const std::string& name, const std::uint32_t* words, std::uint32_t columns,
                       std::uint32_t rows) {
  Header(name, ValueKind::kWords, columns, rows);
  const std::size_t count = static_cast<std::size_t>(columns) * rows;
  for (std::size_t i = 0; i < count; ++i) Put(words[i], 4);
}

void DumpWriter::Doubles(const std::string& name, const double* values, std::uint32_t count) {
  Header(name, ValueKind::kDoubles, count, 1);
  // The bit pattern is stored, so even NaN payloads and the sign of zero survive.
  for (std::uint32_t i = 0; i < count; ++i) Put(std::bit_cast<std::uint64_t>(values[i]), 8);
}

bool DumpWriter::Close() {
  if (file_ == nullptr) return false;
  // Closing flushes buffered bytes, so a full disk may show only here.
  const bool closed = std::fclose(file_) == 0;
  // Keeps the destructor from closing the file twice.
  file_ = nullptr;
  return closed && !failed_;
}

bool ReadDump(const std::string& path, std::vector<DumpRecord>* records, std::string* error) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  bool truncated = false;
  const auto get = [&](int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int c = std::fgetc(file.get());
      if (c == EOF) truncated = true;
      value |= static_cast<std::uint64_t>(c & 0xFF) << (8 * i);
    }
    return value;
  };
  char magic[sizeof kMagic];
  if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic ||
      !std::equal(magic, magic + sizeof magic, kMagic)) {
    *error = path + " is not a frame suite dump";
    return false;
  }
  // Cleared only after the magic matches; a later failure leaves the records read before it.
  records->clear();
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    // The byte was read only to tell a clean end from another record, so it goes back for get.
    std::ungetc(c, file.get());
    DumpRecord record;
    const std::uint64_t kind = get(4);
    // The kind is also the width of each value in bytes, passed to get below.
    if (kind != 4 && kind != 8) {
      *error = path + ": unknown record kind " + std::to_string(kind);
      return false;
    }
    record.kind = static_cast<ValueKind>(kind);
    const std::uint64_t nameLength = get(4);
    for (std::uint64_t i = 0; i < nameLength && !truncated; ++i)
      record.name.push_back(static_cast<char>(get(1)));
    record.columns = static_cast<std::uint32_t>(get(4));
    record.rows = static_cast<std::uint32_t>(get(4));
    const std::size_t count = static_cast<std::size_t>(record.columns) * record.rows;
    // Stopping at truncation keeps a damaged count from filling memory with values the file
    // doesn't hold.
    for (std::size_t i = 0; i < count && !truncated; ++i)
      record.values.push_back(get(static_cast<int>(kind)));
    if (truncated) {
      *error = path + ": truncated in record '" + record.name + "'";
      return false;
    }
    records->push_back(std::move(record));
  }
  return true;
}

}  // namespace kelvane::frame_suite
