// The PNG writer's files, decoded by libpng and read chunk by chunk: the
// pixels given come back exactly, RGB and RGBA, at odd sizes and pitches,
// whatever mix of repeated rows (the runs the writer takes from pieces made
// once) and changed rows a picture has.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/png_writer.h"
#include "row_deflater.h"
#include "support/lane_widths.h"
#include "support/seeded_random.h"

namespace kelvane {
namespace {

namespace fs = std::filesystem;

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, alpha 255 in an RGB file
  int colourType = -1;
};

Decoded Decode(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded out;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << path << ": " << image.message;
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  std::ifstream file(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() > 25) out.colourType = bytes[25];
  return out;
}

std::uint32_t BigEndian(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunk types in order, each checked against its CRC (libpng's reader
// stops before IEND's), and the file ending with IEND's.
std::vector<std::string> Chunks(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::string> types;
  std::size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const std::uint32_t size = BigEndian(&bytes[at]);
    if (at + 12 + size > bytes.size()) break;
    types.emplace_back(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const uLong crc = crc32(0, &bytes[at + 4], size + 4);
    EXPECT_EQ(crc, BigEndian(&bytes[at + 8 + size])) << types.back() << " chunk at " << at;
    at += 12 + size;
  }
  EXPECT_EQ(at, bytes.size()) << "bytes after the last whole chunk";
  return types;
}

enum class Content {
  kNoise,       // every row changed
  kDisplayLike, // black bands and runs of repeated rows of every length
};

// Rows of width words at the given pitch (spare words and top bytes of RGB
// words hold what must not show), and the RGBA bytes they should decode to.
struct Picture {
  std::vector<std::uint32_t> storage;
  const std::uint32_t* first = nullptr;  // row 0
  int width = 0, height = 0, pitch = 0;
  std::vector<std::uint8_t> expected;
};

Picture Make(int width, int height, int padding, bool bottomUp, bool alpha, Content content) {
  testing::Seeded random(static_cast<std::uint64_t>(width * 7919 + height * 31 + padding + (alpha ? 1 : 0)));
  Picture picture;
  picture.width = width;
  picture.height = height;
  const int stride = width + padding;
  picture.storage.resize(static_cast<std::size_t>(stride) * height);
  for (auto& word : picture.storage) word = random.Word();  // the padding keeps this
  // Black rows 0 to 4 (row 0 repeats the black "above" it), then runs of
  // repeated rows after changed ones: 1, 2 and 3 (compressed as they come),
  // 4, 37, 9 and a long one. In the run of 2 and in row 3 the RGB words'
  // unused top bytes change, which must not show.
  std::vector<int> kind(static_cast<std::size_t>(height), 0);  // 0 repeated, 1 and 2 changed
  std::vector<char> topNoise(static_cast<std::size_t>(height), 0);
  if (content == Content::kDisplayLike) {
    int y = 5, changed = 0;
    for (const int run : {3, 1, 4, 2, 37, 9, 130}) {
      if (y < height) kind[static_cast<std::size_t>(y++)] = 1 + changed++ % 2;
      for (int i = 0; i < run && y < height; ++i, ++y) topNoise[static_cast<std::size_t>(y)] = run == 2;
    }
    for (; y < height; ++y) kind[static_cast<std::size_t>(y)] = 1;
    if (height > 3) topNoise[3] = 1;
  }
  // Changed rows of kind 1 are sparse, and differ from the row above by 2 in
  // every byte of their first and last pixels; those of kind 2 differ only in
  // the last pixel. So a row that differs only at its end is seen to, and a
  // reused run lies between equal bytes, which the compressor must not take
  // as one run across it.
  const auto plusTwo = [](std::uint32_t w) { return w + 0x02020202u; };
  std::vector<std::uint32_t> rows(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = rows.data() + static_cast<std::size_t>(width) * y;
    const std::uint32_t* above = y > 0 ? row - width : nullptr;
    for (int x = 0; x < width; ++x) {
      std::uint32_t word = random.Word();
      if (content == Content::kDisplayLike) {
        const int rowKind = kind[static_cast<std::size_t>(y)];
        if (y < 5) word = 0;
        else if (rowKind == 0 || rowKind == 2) word = above[x];
        else if (x % 3 != 0) word = 0;  // sparse, as the bars are
        if (y >= 5 && rowKind == 1 && x == 0) word = plusTwo(above[x]);
        if (y >= 5 && rowKind != 0 && x == width - 1) word = plusTwo(above[x]);
        if (!alpha && topNoise[static_cast<std::size_t>(y)]) word = (word & 0xFFFFFF) | (random.Word() << 24);
      }
      row[x] = word;
    }
  }
  for (int y = 0; y < height; ++y) {
    const int storedRow = bottomUp ? height - 1 - y : y;
    std::copy_n(rows.data() + static_cast<std::size_t>(width) * y, width,
                picture.storage.data() + static_cast<std::size_t>(stride) * storedRow);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t w = rows[static_cast<std::size_t>(width) * y + x];
      picture.expected.push_back(static_cast<std::uint8_t>(w >> 16));
      picture.expected.push_back(static_cast<std::uint8_t>(w >> 8));
      picture.expected.push_back(static_cast<std::uint8_t>(w));
      picture.expected.push_back(alpha ? static_cast<std::uint8_t>(w >> 24) : 255);
    }
  }
  picture.pitch = bottomUp ? -stride : stride;
  picture.first = picture.storage.data() + (bottomUp ? static_cast<std::size_t>(stride) * (height - 1) : 0);
  return picture;
}

// Each test runs at every lane width the rows' filter may take.
class PngWriter : public testing::AtEachLaneWidth<> {
 protected:
  void SetUp() override {
    AtEachLaneWidth::SetUp();
    folder_ = fs::temp_directory_path() / ("kelvane-png-writer-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    AtEachLaneWidth::TearDown();
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  fs::path folder_;
};

struct Case {
  int width, height, padding;
  bool bottomUp;
  Content content;
};

INSTANTIATE_TEST_SUITE_P(Lanes, PngWriter, ::testing::ValuesIn(testing::BuiltLaneWidths()),
                         testing::LaneWidthParamName);

TEST_P(PngWriter, DecodesToExactlyThePixelsGiven) {
  const Case cases[] = {
      {1, 1, 0, false, Content::kNoise},
      {19, 5, 0, false, Content::kNoise},
      {19, 5, 0, false, Content::kDisplayLike},  // all black: one run from row 0
      {257, 3, 5, true, Content::kNoise},
      {101, 300, 0, false, Content::kDisplayLike},
      {333, 211, 7, false, Content::kDisplayLike},  // ends inside the long run
      {64, 250, 3, true, Content::kDisplayLike},
  };
  for (const bool alpha : {false, true}) {
    for (const Case& c : cases) {
      const Picture picture = Make(c.width, c.height, c.padding, c.bottomUp, alpha, c.content);
      const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + "+" +
                               std::to_string(c.padding) + (c.bottomUp ? "-up" : "") +
                               (c.content == Content::kNoise ? "-noise" : "-display") + (alpha ? "-rgba" : "-rgb");
      SCOPED_TRACE(name);
      const std::string path = PathOf(name + ".png");
      std::string error;
      const bool written = alpha ? WritePngWithAlpha(path, picture.first, c.width, c.height, picture.pitch, &error)
                                 : WritePng(path, picture.first, c.width, c.height, picture.pitch, &error);
      ASSERT_TRUE(written) << error;
      const Decoded decoded = Decode(path);
      EXPECT_EQ(decoded.width, c.width);
      EXPECT_EQ(decoded.height, c.height);
      EXPECT_EQ(decoded.colourType, alpha ? 6 : 2);
      EXPECT_TRUE(decoded.rgba == picture.expected) << "decoded pixels differ";
      const std::vector<std::string> chunks = Chunks(path);
      ASSERT_GE(chunks.size(), 3u);
      EXPECT_EQ(chunks.front(), "IHDR");
      EXPECT_EQ(chunks.back(), "IEND");
    }
  }
}

// A stream larger than one chunk goes out in several, all decoding as one.
TEST_P(PngWriter, ANoisyPictureSpansSeveralDataChunks) {
  const Picture picture = Make(640, 480, 0, false, true, Content::kNoise);
  const std::string path = PathOf("noise.png");
  std::string error;
  ASSERT_TRUE(WritePngWithAlpha(path, picture.first, 640, 480, 640, &error)) << error;
  EXPECT_TRUE(Decode(path).rgba == picture.expected);
  const std::vector<std::string> chunks = Chunks(path);
  EXPECT_GT(std::count(chunks.begin(), chunks.end(), "IDAT"), 1);
}

TEST_P(PngWriter, SaysWhyAFileCannotBeWritten) {
  const std::uint32_t pixels[4] = {};
  std::string error;
  EXPECT_FALSE(WritePng(PathOf("missing/x.png"), pixels, 2, 2, 2, &error));
  EXPECT_EQ(error, "No such file or directory");
  if (fs::exists("/dev/full")) {
    error.clear();
    EXPECT_FALSE(WritePng("/dev/full", pixels, 2, 2, 2, &error));
    EXPECT_EQ(error, "No space left on device");
  }
  error.clear();
  EXPECT_FALSE(WritePng(PathOf("empty.png"), pixels, 0, 2, 2, &error));
  EXPECT_FALSE(error.empty());
}

// Each thread keeps one zlib state for its pictures; a second stream begun
// while the first is open gets its own, and neither disturbs the other.
TEST(RowDeflater, TwoStreamsAtOnceOnOneThreadStayApart) {
  constexpr std::size_t kRowBytes = 301;
  std::vector<std::uint8_t> made[2];
  std::vector<std::uint8_t> expected[2];
  {
    RowDeflater first(kRowBytes, [&](const std::uint8_t* d, std::size_t n) { made[0].insert(made[0].end(), d, d + n); });
    RowDeflater second(kRowBytes, [&](const std::uint8_t* d, std::size_t n) { made[1].insert(made[1].end(), d, d + n); });
    RowDeflater* deflaters[2] = {&first, &second};
    testing::Seeded random(5);
    std::vector<std::uint8_t> row(kRowBytes);
    for (int step = 0; step < 40; ++step) {
      const int which = step % 3 == 0 ? 1 : 0;
      if (step % 7 == 3) {
        deflaters[which]->AddUnchanged(6);
        std::vector<std::uint8_t> unchanged(kRowBytes, 0);
        unchanged[0] = 2;
        for (int i = 0; i < 6; ++i) expected[which].insert(expected[which].end(), unchanged.begin(), unchanged.end());
        continue;
      }
      for (auto& byte : row) byte = static_cast<std::uint8_t>(random.Word() % 4 == 0 ? random.Word() : 0);
      deflaters[which]->Add(row.data());
      expected[which].insert(expected[which].end(), row.begin(), row.end());
    }
    first.Finish();
    second.Finish();
  }
  for (int which = 0; which < 2; ++which) {
    std::vector<std::uint8_t> inflated(expected[which].size() + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, made[which].data(), static_cast<uLong>(made[which].size())), Z_OK)
        << "stream " << which;
    inflated.resize(size);
    EXPECT_TRUE(inflated == expected[which]) << "stream " << which;
  }
}

}  // namespace
}  // namespace kelvane
