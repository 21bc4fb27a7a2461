// dump_compare: compares two frame suite dumps value for value and says
// where they differ.
//
//   dump_compare EXPECTED ACTUAL
//
// Exits 0 when every record agrees, 1 when any differs, 2 on bad input.
#include <cstdio>
#include <string>
#include <vector>

#include "dump_comparison.h"
#include "suite_dump.h"

int main(int argc, char** argv) {
  using namespace kelvane::frame_suite;
  if (argc != 3) {
    std::fputs("usage: dump_compare EXPECTED ACTUAL\n", stderr);
    return 2;
  }
  std::vector<DumpRecord> expected, actual;
  std::string error;
  if (!ReadDump(argv[1], &expected, &error) || !ReadDump(argv[2], &actual, &error)) {
    std::fprintf(stderr, "dump_compare: %s\n", error.c_str());
    return 2;
  }
  const DumpComparison comparison = CompareDumps(expected, actual);
  std::fputs(comparison.report.c_str(), stdout);
  return comparison.Identical() ? 0 : 1;
}
