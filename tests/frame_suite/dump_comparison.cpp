/*
 * Compares dumps as raw 64-bit patterns, so equality never depends on floating-point rules.
 * CompareDumps checks that the records line up, hands each matching pair to CompareRecord and adds
 * up its counts, while both append to one report string. A mismatch in record count or shape ends
 * the comparison early with sameRecords false.
 */
#include "dump_comparison.h"

#include <bit>
#include <cinttypes>
#include <cstdio>

namespace kelvane::frame_suite {
namespace {

constexpr std::size_t kShownPerRecord = 5;

// Text beyond 255 characters is cut to fit the buffer.
std::string Format(const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// Distance in ulps between two doubles, from their bits.
std::uint64_t UlpDistance(std::uint64_t a, std::uint64_t b) {
  // Maps the sign-and-magnitude bits onto one rising unsigned scale, so that subtraction counts
  // steps even across zero. Both zeros land on 0x8000000000000000 and are 0 ulp apart; the
  // smallest negative and smallest positive subnormals are 2 apart.
  const auto ordered = [](std::uint64_t u) {
    return (u >> 63) ? 0x8000000000000000ull - (u & 0x7FFFFFFFFFFFFFFFull) : u + 0x8000000000000000ull;
  };
  const std::uint64_t x = ordered(a), y = ordered(b);
  return x > y ? x - y : y - x;
}

// Appends the first differences of two records of the same shape to
// *report; returns how many values differ.
std::size_t CompareRecord(const DumpRecord& expected, const DumpRecord& actual, std::string* report) {
  std::size_t differing = 0;
  for (std::size_t i = 0; i < expected.values.size(); ++i) {
    const std::uint64_t e = expected.values[i], a = actual.values[i];
    // The count rises only when the bits differ, so a sixth difference is still counted but no
    // longer printed.
    if (e == a || ++differing > kShownPerRecord) continue;
    if (expected.kind == ValueKind::kWords)
      *report += Format("  (%zu, %zu): expected 0x%08" PRIX64 ", got 0x%08" PRIX64 "\n",
                        i % expected.columns, i / expected.columns, e, a);
    else
      *report += Format("  [%zu]: expected %a, got %a (%" PRIu64 " ulp)\n", i, std::bit_cast<double>(e),
                        std::bit_cast<double>(a), UlpDistance(e, a));
  }
  if (differing > 0)
    *report += Format("'%s': %zu of %zu values differ\n", expected.name.c_str(), differing,
                      expected.values.size());
  return differing;
}

}  // namespace

DumpComparison CompareDumps(const std::vector<DumpRecord>& expected,
                            const std::vector<DumpRecord>& actual) {
  DumpComparison result{true, 0, 0, ""};
  if (expected.size() != actual.size()) {
    result.sameRecords = false;
    result.report = Format("expected %zu records, got %zu\n", expected.size(), actual.size());
    return result;
  }
  std::size_t differingRecords = 0;
  for (std::size_t r = 0; r < expected.size(); ++r) {
    const DumpRecord &e = expected[r], &a = actual[r];
    // Must precede CompareRecord, which indexes both value lists by the expected record's size.
    if (e.name != a.name || e.kind != a.kind || e.columns != a.columns || e.rows != a.rows) {
      result.sameRecords = false;
      result.report += Format("record %zu: expected '%s' (%ux%u), got '%s' (%ux%u)\n", r, e.name.c_str(),
                              e.columns, e.rows, a.name.c_str(), a.columns, a.rows);
      return result;
    }
    result.values += e.values.size();
    const std::size_t d = CompareRecord(e, a, &result.report);
    result.differing += d;
    differingRecords += d > 0 ? 1 : 0;
  }
  // Two empty dumps also end up here as identical, with 0 records and 0 values.
  if (result.differing > 0)
    result.report += Format("%zu of %zu values differ, in %zu of %zu records\n", result.differing,
                            result.values, differingRecords, expected.size());
  else
    result.report += Format("identical: %zu records, %zu values\n", expected.size(), result.values);
  return result;
}

}  // namespace kelvane::frame_suite
