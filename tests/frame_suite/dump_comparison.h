// Comparison of two frame suite dumps, value for value, with a report that
// says where they differ: pixel positions for words, ulps for doubles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "suite_dump.h"

namespace kelvane::frame_suite {

struct DumpComparison {
  bool sameRecords;        // the same names, kinds and sizes, in the same order
  std::size_t values;      // values compared
  std::size_t differing;   // values that differ
  std::string report;      // the first differences of each record, then a summary
  bool Identical() const { return sameRecords && differing == 0; }
};

DumpComparison CompareDumps(const std::vector<DumpRecord>& expected,
                            const std::vector<DumpRecord>& actual);

}  // namespace kelvane::frame_suite
