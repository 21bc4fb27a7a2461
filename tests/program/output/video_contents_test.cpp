// What is inside each kind of video kelvane makes: frames decoded back by
// the ffmpeg program and held against the PNG pictures of the same render,
// with the colours in their own channels and no more loss than the codec's;
// and the pixel format, profile and rate each container promises players.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_test_support.h"
#include "support/wav_file.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

// Two tones that sweep and a little noise, so that both outlines and the
// bars between them cover much of every frame.
void Music(double t, float* left, float* right) {
  const double noise = std::sin(t * 12345.678) * std::sin(t * 98765.4321);
  *left = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 220 * t * (1 + t)) + 0.2 * noise);
  *right = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 1750 * t) * (0.5 + 0.5 * std::sin(9 * t)) +
                              0.3 * noise);
}

// The fields of the video stream and of the format, as "stream.pix_fmt",
// "format.duration" and so on.
std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  const RunResult probe =
      Run(Tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                            "stream=codec_name,profile,pix_fmt,width,height,r_frame_rate,nb_read_frames"
                            ":format=duration",
                            "-of", "flat", path});
  std::map<std::string, std::string> fields;
  std::istringstream lines(probe.out);
  for (std::string line; std::getline(lines, line);) {
    // streams.stream.0.pix_fmt="yuv420p" and format.duration="1.000000"
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    if (key.rfind("streams.stream.0.", 0) == 0) key = "stream." + key.substr(17);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    fields[key] = value;
  }
  return fields;
}

// Frame n of the video as ffmpeg decodes it to RGB.
Picture DecodeFrame(const std::string& video, int n, int width, int height) {
  const RunResult run = Run(Tool("ffmpeg"), {"-v", "error", "-nostdin", "-i", video, "-vf",
                                             "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1", "-f",
                                             "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
  Picture picture;
  if (run.status != 0 || run.out.size() != static_cast<std::size_t>(width) * height * 3) {
    ADD_FAILURE() << "decoding frame " << n << " of " << video << ": status " << run.status << ", "
                  << run.out.size() << " bytes: " << run.err;
    return picture;
  }
  picture.width = width;
  picture.height = height;
  for (std::size_t i = 0; i < run.out.size(); i += 3) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(run.out[k])); };
    picture.pixels.push_back(byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2));
  }
  return picture;
}

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
constexpr int kRed = 16, kGreen = 8, kBlue = 0;

// Peak signal to noise over the three channels of the reference's area.
double Psnr(const Picture& reference, const Picture& decoded) {
  double squares = 0;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x)
      for (const int shift : {kRed, kGreen, kBlue}) {
        const double d = Channel(reference.at(x, y), shift) - Channel(decoded.at(x, y), shift);
        squares += d * d;
      }
  const double mean = squares / (3.0 * reference.width * reference.height);
  return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

// Over the pixels where the reference's `more` channel exceeds its `less`
// one by a clear margin (an outline of that colour): how many, and the mean
// excess in the reference and in the decoded frame.
struct Tint {
  int pixels = 0;
  double reference = 0, decoded = 0;
};
Tint TintOver(const Picture& reference, const Picture& decoded, int more, int less) {
  Tint tint;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x) {
      const int excess = Channel(reference.at(x, y), more) - Channel(reference.at(x, y), less);
      if (excess < 64) continue;
      ++tint.pixels;
      tint.reference += excess;
      tint.decoded += Channel(decoded.at(x, y), more) - Channel(decoded.at(x, y), less);
    }
  if (tint.pixels > 0) {
    tint.reference /= tint.pixels;
    tint.decoded /= tint.pixels;
  }
  return tint;
}

struct VideoCase {
  const char* name;
  const char* size;
  int width, height;            // of the pictures
  int shownWidth, shownHeight;  // of the video: odd sides padded to even
  const char* codec;
  const char* profile;
};

const VideoCase kVideos[] = {
    {"mp4", "320x180", 320, 180, 320, 180, "h264", "High"},
    {"mkv", "320x180", 320, 180, 320, 180, "h264", "High"},
    {"webm", "320x180", 320, 180, 320, 180, "vp9", "Profile 0"},
    {"mp4", "161x91", 161, 91, 162, 92, "h264", "High"},
};

// Thin antialiased lines of saturated colour are the worst case for 4:2:0
// chroma; each codec keeps about 31 to 32 dB of these pictures, and a picture
// off by a row or with its channels exchanged falls far below.
constexpr double kLeastPsnr = 28.0;

TEST(VideoContents, EachKindDecodesToThePicturesOfTheSameRender) {
  ScratchFolder folder;
  const std::string input = folder / "music.wav";
  WriteWav(input, 44100, 2, 44100, Music);
  for (const VideoCase& c : kVideos) {
    const std::string label = std::string(c.name) + " " + c.size;
    const std::string frames = folder / (std::string(c.name) + c.size), video = frames + "." + c.name;
    fs::create_directory(frames);
    for (const std::string& out : {frames + "/%02d.png", video}) {
      const RunResult run =
          kelvane::testing::Run(kKelvane, {"render", input, "-o", out, "--size", c.size, "--fps", "30", "-q"});
      ASSERT_EQ(run.status, 0) << label << ": " << run.err;
    }

    auto probe = ProbeVideo(video);
    EXPECT_EQ(probe["stream.codec_name"], c.codec) << label;
    // 4:2:0, which every player decodes; 4:4:4 is refused by many.
    EXPECT_EQ(probe["stream.pix_fmt"], "yuv420p") << label;
    EXPECT_EQ(probe["stream.profile"], c.profile) << label;
    EXPECT_EQ(probe["stream.width"] + "x" + probe["stream.height"],
              std::to_string(c.shownWidth) + "x" + std::to_string(c.shownHeight))
        << label;
    EXPECT_EQ(probe["stream.r_frame_rate"], "30/1") << label;
    EXPECT_EQ(probe["stream.nb_read_frames"], "30") << label;
    EXPECT_NEAR(std::stod(probe["format.duration"].empty() ? "0" : probe["format.duration"]), 1.0, 0.05) << label;

    for (const int n : {9, 23}) {
      char name[16];
      std::snprintf(name, sizeof name, "/%02d.png", n);
      const Picture reference = ReadPng(frames + name);
      const Picture decoded = DecodeFrame(video, n, c.shownWidth, c.shownHeight);
      if (decoded.pixels.empty()) continue;
      const std::string at = label + " frame " + std::to_string(n);
      EXPECT_GE(Psnr(reference, decoded), kLeastPsnr) << at;
      // Light blue above the centre, light red below, each in its own channel.
      const Tint blue = TintOver(reference, decoded, kBlue, kRed), red = TintOver(reference, decoded, kRed, kBlue);
      ASSERT_GT(blue.pixels, 50) << at << ": too little outline for the test to mean anything";
      ASSERT_GT(red.pixels, 50) << at << ": too little outline for the test to mean anything";
      // Chroma at half resolution keeps about half the excess on a line one
      // pixel wide; exchanged channels turn it negative.
      EXPECT_GT(blue.decoded, blue.reference / 4) << at << ": blue over red on the light-blue outline";
      EXPECT_GT(red.decoded, red.reference / 4) << at << ": red over blue on the light-red outline";
      // The padding is black, below and right of the picture; what chroma
      // bleeds into it from the picture's edge stays faint.
      double padding = 0;
      int padded = 0;
      for (int y = 0; y < c.shownHeight; ++y)
        for (int x = 0; x < c.shownWidth; ++x)
          if (x >= c.width || y >= c.height) {
            for (const int shift : {kRed, kGreen, kBlue}) padding += Channel(decoded.at(x, y), shift);
            padded += 3;
          }
      if (padded > 0) {
        EXPECT_LE(padding / padded, 8.0) << at << ": the padding row or column is not black";
      }
    }
  }
}

}  // namespace
}  // namespace kelvane::testing
