// The dumps of the frame suite and their comparison, on which the Windows
// tests rest: a comparison that missed a difference would pass them all.
#include <gtest/gtest.h>

#include <bit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "dump_comparison.h"
#include "suite_dump.h"

namespace kelvane::frame_suite {
namespace {

// Each test picks file names of its own, so no dump here replaces another, and missing.dump must
// stay unwritten.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "/" + name; }

// Six words for a 3x2 record, with all-zero and all-one words among them.
const std::uint32_t kPixels[6] = {0xFF000000u, 0xFF808080u, 0xA5A5A5A5u, 0u, 0xFFFFFFFFu, 0xFF8080FFu};
// Holds the values on which == and bit equality disagree: the two zeros compare equal as doubles,
// and a NaN is unequal to itself.
const double kLevels[4] = {0.0, -0.0, 111.80339887498948, std::numeric_limits<double>::quiet_NaN()};

// Expects six pixels and four levels, the sizes fixed in the calls below. The writer is closed
// before the file is read back. The checks are EXPECT because gtest's ASSERT macros need a
// function returning void.
std::vector<DumpRecord> WriteAndRead(const std::string& name, const std::uint32_t* pixels,
                                     const double* levels) {
  const std::string path = TempPath(name);
  DumpWriter writer(path);
  writer.Words("3x2/3 silence", pixels, 3, 2);
  writer.Doubles("levels", levels, 4);
  EXPECT_TRUE(writer.Close());
  std::vector<DumpRecord> records;
  std::string error;
  EXPECT_TRUE(ReadDump(path, &records, &error)) << error;
  return records;
}

TEST(SuiteDump, ReadsBackWhatWasWritten) {
  const auto records = WriteAndRead("round-trip.dump", kPixels, kLevels);
  // Stops the test here if a record is missing, since the lines below index both.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].name, "3x2/3 silence");
  EXPECT_EQ(records[0].kind, ValueKind::kWords);
  EXPECT_EQ(records[0].columns, 3u);
  EXPECT_EQ(records[0].rows, 2u);
  // The record keeps 32-bit words widened to 64 bits, hence the vector of that type.
  EXPECT_EQ(records[0].values, std::vector<std::uint64_t>(kPixels, kPixels + 6));
  EXPECT_EQ(records[1].kind, ValueKind::kDoubles);
  ASSERT_EQ(records[1].values.size(), 4u);
  // Compared as bits, because the NaN would fail a comparison of doubles and the negative zero
  // would pass for a positive one.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(records[1].values[i], std::bit_cast<std::uint64_t>(kLevels[i])) << i;
}

TEST(SuiteDump, RefusesForeignAndTruncatedFiles) {
  std::vector<DumpRecord> records;
  std::string error;
  const std::string foreign = TempPath("foreign.dump");
  // Binary mode keeps Windows from turning each \n into two bytes.
  std::FILE* file = std::fopen(foreign.c_str(), "wb");
  std::fputs("P6\n3 2\n255\n", file);
  std::fclose(file);
  EXPECT_FALSE(ReadDump(foreign, &records, &error));

  const std::string whole = TempPath("whole.dump");
  DumpWriter writer(whole);
  writer.Words("frame", kPixels, 3, 2);
  ASSERT_TRUE(writer.Close());
  std::FILE* in = std::fopen(whole.c_str(), "rb");
  // The buffer starts larger than this small dump and then shrinks to the number of bytes read.
  std::vector<char> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  std::fclose(in);
  const std::string cut = TempPath("cut.dump");
  std::FILE* out = std::fopen(cut.c_str(), "wb");
  // Leaves off the last three bytes, so the file still begins as a valid dump and only its end is
  // missing.
  std::fwrite(bytes.data(), 1, bytes.size() - 3, out);
  std::fclose(out);
  EXPECT_FALSE(ReadDump(cut, &records, &error));
  EXPECT_NE(error.find("truncated"), std::string::npos) << error;
  EXPECT_FALSE(ReadDump(TempPath("missing.dump"), &records, &error));
}

TEST(DumpComparison, FindsEveryDifferingValueAndSaysWhere) {
  const auto expected = WriteAndRead("expected.dump", kPixels, kLevels);
  // Passes despite the NaN in the levels, since equal bits count as equal.
  EXPECT_TRUE(CompareDumps(expected, expected).Identical());
  EXPECT_NE(CompareDumps(expected, expected).report.find("identical"), std::string::npos);

  std::uint32_t pixels[6];
  std::copy(kPixels, kPixels + 6, pixels);
  // Index 5 in rows of three is column 5 % 3 = 2, row 5 / 3 = 1.
  pixels[5] = 0xFF8080FEu;  // pixel (2, 1), one step of blue
  double levels[4];
  std::copy(kLevels, kLevels + 4, levels);
  // Moves to the next double above, the smallest change possible, which the report must give as 1
  // ulp.
  levels[2] = std::nextafter(levels[2], 200.0);
  const auto actual = WriteAndRead("actual.dump", pixels, levels);

  const DumpComparison comparison = CompareDumps(expected, actual);
  EXPECT_TRUE(comparison.sameRecords);
  EXPECT_FALSE(comparison.Identical());
  // Six pixels and four levels were compared, and one of each was changed.
  EXPECT_EQ(comparison.values, 10u);
  EXPECT_EQ(comparison.differing, 2u);
  EXPECT_NE(comparison.report.find("(2, 1): expected 0xFF8080FF, got 0xFF8080FE"), std::string::npos)
      << comparison.report;
  EXPECT_NE(comparison.report.find("[2]"), std::string::npos) << comparison.report;
  EXPECT_NE(comparison.report.find("(1 ulp)"), std::string::npos) << comparison.report;

  // Zeros of either sign and NaNs are told apart by their bits.
  levels[2] = kLevels[2];
  // Only the sign bit of the second level changes; with the third level restored and the original
  // pixels, exactly one value differs.
  levels[1] = 0.0;
  EXPECT_EQ(CompareDumps(expected, WriteAndRead("zero.dump", kPixels, levels)).differing, 1u);
}

// Each variant keeps its remaining values unchanged, so only the name, the shape or the number of
// records can give it away.
TEST(DumpComparison, RecordsOfAnotherShapeOrNameNeverMatch) {
  const auto expected = WriteAndRead("shape.dump", kPixels, kLevels);
  auto renamed = expected;
  renamed[0].name = "3x2/3 chirp";
  auto reshaped = expected;
  // 2x3 holds six values just as 3x2 does, so a check of the value count alone would not notice.
  reshaped[0].columns = 2;
  reshaped[0].rows = 3;
  auto shorter = expected;
  shorter.pop_back();
  for (const auto* actual : {&renamed, &reshaped, &shorter}) {
    const DumpComparison comparison = CompareDumps(expected, *actual);
    // No value has been counted as differing in these cases, so Identical is false through
    // sameRecords alone.
    EXPECT_FALSE(comparison.sameRecords);
    EXPECT_FALSE(comparison.Identical());
  }
}

}  // namespace
}  // namespace kelvane::frame_suite
