// display_goldens: pins the pictures of the golden frames again, on purpose.
//   display_goldens TABLE [PICTURE_DIR]
// renders every golden case, writes the hash table to TABLE (normally
// tests/module/display_golden_hashes.inc) and, given PICTURE_DIR, a PNG of
// each picture there. It refuses while any picture differs from the display
// drawn from its definition, so that no wrong picture is pinned.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "display_golden_cases.h"
#include "reference_display.h"
#include "support/png_picture.h"
#include "support/surface_diff.h"

int main(int argc, char** argv) {
  using namespace kelvane::goldens;
  if (argc < 2 || argc > 3 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: display_goldens TABLE [PICTURE_DIR]\n");
    return 2;
  }
  const std::string table = argv[1];
  const std::string pictures = argc == 3 ? argv[2] : "";
  if (!pictures.empty()) {
    std::error_code error;
    std::filesystem::create_directories(pictures, error);
    if (error) {
      std::fprintf(stderr, "display_goldens: cannot make %s: %s\n", pictures.c_str(), error.message().c_str());
      return 1;
    }
  }

  std::string text =
      "// Written by display_goldens (tests/module/display_goldens_main.cpp); rewrite it with that\n"
      "// tool only when a change of the pictures is meant. FNV-1a of each picture's words.\n";
  for (const GoldenCase& c : GoldenCases()) {
    const kelvane::testing::GuardedSurface actual = RenderGolden(c);
    kelvane::testing::GuardedSurface expected(c.width, c.height);
    kelvane::testing::ReferenceDisplay(GoldenSignal(c.signal), expected);
    const std::string difference = kelvane::testing::FirstDifference(actual, expected);
    if (!difference.empty() || !actual.StrayWrite().empty()) {
      std::fprintf(stderr, "display_goldens: %s differs from the display's definition (%s%s); nothing pinned\n",
                   c.Name().c_str(), difference.c_str(), actual.StrayWrite().c_str());
      return 1;
    }
    char line[128];
    std::snprintf(line, sizeof line, "{\"%s\", 0x%016llXu},\n", c.Name().c_str(),
                  static_cast<unsigned long long>(PictureHash(actual)));
    text += line;
    if (!pictures.empty()) {
      const std::string path = pictures + "/" + c.Name() + ".png";
      if (!kelvane::testing::WritePicturePng(path, PictureWords(actual), c.width, c.height)) {
        std::fprintf(stderr, "display_goldens: cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }

  // Written beside the table and moved over it, so a failed write leaves the old one.
  const std::string partial = table + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::remove(partial.c_str());
      std::fprintf(stderr, "display_goldens: cannot write %s\n", table.c_str());
      return 1;
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, table, error);
  if (error) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "display_goldens: cannot write %s: %s\n", table.c_str(), error.message().c_str());
    return 1;
  }
  std::printf("pinned %zu pictures in %s\n", GoldenCases().size(), table.c_str());
  return 0;
}
