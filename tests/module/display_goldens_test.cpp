// Pinned pictures of loud and musical frames. A picture that no longer
// matches its hash is written out beside the expected picture (drawn from
// the display's definition, when that matches the pinned hash) and a picture
// of the wrong pixels. A deliberate change of the pictures is pinned again
// with the display_goldens tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "display_golden_cases.h"
#include "reference_display.h"
#include "support/png_picture.h"
#include "support/surface_diff.h"

namespace kelvane::goldens {
namespace {

using testing::GuardedSurface;

const PinnedHash* Pinned(const std::string& name) {
  for (const PinnedHash& p : PinnedHashes())
    if (name == p.name) return &p;
  return nullptr;
}

GuardedSurface DrawnFromDefinition(const GoldenCase& c) {
  GuardedSurface s(c.width, c.height, 0x5A5A5A5Au);
  testing::ReferenceDisplay(GoldenSignal(c.signal), s);
  return s;
}

// Writes name-actual.png, name-expected.png (as `expectedLabel`) and
// name-diff.png: the expected picture dimmed, each wrong pixel magenta.
// Returns the lines that describe the difference.
std::string ExplainDifference(const std::string& name, const GuardedSurface& actual,
                              const GuardedSurface& expected, const std::string& expectedLabel) {
  const std::filesystem::path dir = KELVANE_GOLDEN_FAILURE_DIR;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::vector<std::uint32_t> a = PictureWords(actual), e = PictureWords(expected);
  std::vector<std::uint32_t> diff(e.size());
  std::size_t wrong = 0, first = e.size();
  for (std::size_t i = 0; i < e.size(); ++i) {
    const bool differs = a[i] != e[i];
    diff[i] = differs ? 0xFF00FFu : (e[i] >> 2) & 0x3F3F3Fu;
    wrong += differs;
    if (differs && first == e.size()) first = i;
  }
  std::ostringstream out;
  out << wrong << " pixels differ from the " << expectedLabel << " picture";
  if (wrong == 0)
    out << ": the change lies in what the two share, the band analysis and its coefficients";
  if (first < e.size())
    out << ", the first at (" << first % actual.width() << ", " << first / actual.width() << "): actual 0x"
        << std::hex << a[first] << ", " << expectedLabel << " 0x" << e[first] << std::dec;
  const std::string base = (dir / name).string();
  const bool written = testing::WritePicturePng(base + "-actual.png", a, actual.width(), actual.height()) &&
                       testing::WritePicturePng(base + "-" + expectedLabel + ".png", e, actual.width(),
                                                actual.height()) &&
                       testing::WritePicturePng(base + "-diff.png", diff, actual.width(), actual.height());
  out << (written ? "\n  pictures: " + base + "-{actual," + expectedLabel + ",diff}.png"
                  : "\n  (the pictures could not be written to " + dir.string() + ")");
  return out.str();
}

class DisplayGolden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(DisplayGolden, PictureMatchesItsPinnedHash) {
  const GoldenCase& c = GetParam();
  const PinnedHash* pinned = Pinned(c.Name());
  ASSERT_NE(pinned, nullptr) << c.Name() << " has no pinned hash; pin it with display_goldens";
  for (const char* kind : {"actual", "expected", "definition", "diff"}) {
    std::error_code ignored;  // pictures of an earlier failure would mislead
    std::filesystem::remove(std::filesystem::path(KELVANE_GOLDEN_FAILURE_DIR) / (c.Name() + "-" + kind + ".png"),
                            ignored);
  }
  const GuardedSurface actual = RenderGolden(c);
  EXPECT_EQ(actual.StrayWrite(), "") << c.Name();
  const std::uint64_t hash = PictureHash(actual);
  if (hash == pinned->hash) return;

  const GuardedSurface expected = DrawnFromDefinition(c);
  const std::uint64_t expectedHash = PictureHash(expected);
  std::ostringstream message;
  message << c.Name() << ": the picture's hash is 0x" << std::hex << hash << ", pinned 0x" << pinned->hash
          << std::dec << "\n  ";
  if (expectedHash == pinned->hash) {
    message << ExplainDifference(c.Name(), actual, expected, "expected");
  } else {
    message << "no expected picture is known: the display drawn from its definition does not match the "
               "pinned hash either (its hash 0x"
            << std::hex << expectedHash << std::dec << ")\n  "
            << ExplainDifference(c.Name(), actual, expected, "definition");
  }
  ADD_FAILURE() << message.str();
}

// Holds the pins themselves to the display's definition, so that a table
// rewritten over a wrong picture fails here.
TEST_P(DisplayGolden, PictureEqualsTheDisplayDrawnFromItsDefinition) {
  const GoldenCase& c = GetParam();
  const GuardedSurface actual = RenderGolden(c);
  const GuardedSurface expected = DrawnFromDefinition(c);
  EXPECT_EQ(testing::FirstDifference(actual, expected), "") << c.Name();
}

INSTANTIATE_TEST_SUITE_P(Frames, DisplayGolden, ::testing::ValuesIn(GoldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& param) { return param.param.Name(); });

TEST(DisplayGoldens, TablePinsEveryCaseOnce) {
  std::set<std::string> cases;
  for (const GoldenCase& c : GoldenCases()) cases.insert(c.Name());
  std::set<std::string> pinned;
  for (const PinnedHash& p : PinnedHashes()) {
    EXPECT_TRUE(pinned.insert(p.name).second) << p.name << " is pinned twice";
    EXPECT_EQ(cases.count(p.name), 1u) << p.name << " is pinned but no longer rendered";
  }
  EXPECT_EQ(pinned.size(), cases.size());
}

// Padded and bottom-up rows draw the picture of plain rows.
TEST(DisplayGoldens, RowLayoutsShareTheirPicture) {
  for (const GoldenCase& c : GoldenCases()) {
    if (c.pitch == c.width) continue;
    const PinnedHash* laidOut = Pinned(c.Name());
    const PinnedHash* plain = Pinned(GoldenCase{c.signal, c.width, c.height, c.width}.Name());
    ASSERT_TRUE(laidOut != nullptr && plain != nullptr) << c.Name();
    EXPECT_EQ(laidOut->hash, plain->hash) << c.Name();
  }
}

}  // namespace
}  // namespace kelvane::goldens
