// What a video is made of: the rate as a fraction with exact frame times,
// the one quality scale, and alpha from black.
#include "output/video_choices.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "common/error.h"
#include "output/transparency.h"

namespace kelvane::program {
namespace {

TEST(FrameRate, ReadsWholeDecimalAndFractionalRatesTheWayVideoMeansThem) {
  struct Case {
    const char* text;
    std::int64_t num, den;
    const char* shown;
  };
  for (const Case& c : {Case{"60", 60, 1, "60"}, Case{"29.97", 30000, 1001, "29.97"}, Case{"59.94", 60000, 1001, "59.94"},
                        Case{"23.976", 24000, 1001, "23.976"}, Case{"29.970", 30000, 1001, "29.97"},
                        Case{"119.88", 120000, 1001, "119.88"}, Case{"30000/1001", 30000, 1001, "29.97"},
                        Case{"12.5", 25, 2, "12.5"}, Case{"24.0", 24, 1, "24"}, Case{"60/2", 30, 1, "30"},
                        Case{"1", 1, 1, "1"}, Case{"240", 240, 1, "240"}, Case{"25.3", 253, 10, "25.3"},
                        Case{"2997/100", 2997, 100, "29.97"}}) {
    const FrameRate rate = ParseFrameRate("--fps", c.text);
    EXPECT_EQ(rate.num, c.num) << c.text;
    EXPECT_EQ(rate.den, c.den) << c.text;
    EXPECT_EQ(RateText(rate), c.shown) << c.text;
  }
}

TEST(FrameRate, FramesAt2997AreExactToTheSampleWithoutDrift) {
  const FrameClock clock{1000, FrameRate(30000, 1001)};
  EXPECT_EQ(clock.FrameEnd(0), 1000);
  EXPECT_EQ(clock.FrameEnd(1), 1000 + 1471);  // 1471.47 samples a frame
  EXPECT_EQ(clock.FrameEnd(2), 1000 + 2942);
  // Every 30000 frames are 1001 seconds to the sample, over 1000 hours.
  for (const std::int64_t k : {1, 7, 107})
    EXPECT_EQ(clock.FrameEnd(30000 * k), 1000 + 44100 * 1001 * k) << k;
  EXPECT_EQ(FrameCount(2 * 44100, FrameRate(30000, 1001)), 60);  // 59.94 frames begun
  EXPECT_EQ(FrameCount(44100 * 1001, FrameRate(30000, 1001)), 30000);
  EXPECT_EQ(FrameCount(44100 * 1001 + 1, FrameRate(30000, 1001)), 30001);
  EXPECT_EQ(FrameCount(1, FrameRate(60000, 1001)), 1);
}

TEST(VideoChoices, OneQualityScaleMapsToEachCodecsOwn) {
  struct Case {
    VideoCodec codec;
    int at0, at70, at100, at85;
  };
  for (const Case& c : {Case{VideoCodec::kH264, 51, 18, 0, 9}, Case{VideoCodec::kHevc, 51, 22, 0, 11},
                        Case{VideoCodec::kVp9, 63, 24, 0, 12}, Case{VideoCodec::kAv1, 63, 30, 0, 15},
                        Case{VideoCodec::kProres, 32, 9, 1, 5}}) {
    EXPECT_EQ(CodecQuality(c.codec, 0), c.at0) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 70), c.at70) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 100), c.at100) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 85), c.at85) << CodecName(c.codec);
    for (int q = 1; q <= 100; ++q)
      EXPECT_LE(CodecQuality(c.codec, q), CodecQuality(c.codec, q - 1)) << "higher quality, never a coarser setting";
  }
}

TEST(Transparency, AlphaIsTheBrightestChannelAndOverBlackGivesThePictureBack) {
  const std::uint32_t in[] = {0x000000, 0xFFFFFF, 0x400000, 0x102030, 0x00FF80, 0x010101};
  const std::uint32_t expected[] = {0x00000000, 0xFFFFFFFF, 0x40FF0000, 0x3055AAFF, 0xFF00FF80, 0x01FFFFFF};
  std::uint32_t out[6];
  AlphaFromBlack(in, out, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << std::hex << in[i];
  // Every channel value under every alpha comes back exactly when laid over
  // black with rounding.
  for (std::uint32_t a = 1; a < 256; ++a)
    for (std::uint32_t c = 0; c <= a; ++c) {
      const std::uint32_t pixel = a << 16 | c << 8 | c, clear = [&] {
        std::uint32_t word;
        AlphaFromBlack(&pixel, &word, 1);
        return word;
      }();
      ASSERT_EQ(clear >> 24, a);
      ASSERT_EQ(((clear >> 8 & 0xFF) * a * 2 + 255) / 510, c) << a << " " << c;
    }
}


// What the command line makes of an output, a codec and a chroma with or
// without --transparent: "codec:chroma" of the video, or "no" where it is
// refused as a mistake of the command line (exit status 2).
std::string Decision(const std::string& output, const std::string& codec, const std::string& chroma,
                     bool transparent) {
  std::vector<std::string> words = {"render", "a.wav", "-o"};
  if (output.rfind("- ", 0) == 0) {
    words.insert(words.end(), {"-", "--format", output.substr(2)});
  } else {
    words.push_back(output);
  }
  if (!codec.empty()) words.insert(words.end(), {"--codec", codec});
  if (!chroma.empty()) words.insert(words.end(), {"--chroma", chroma});
  if (transparent) words.push_back("--transparent");
  try {
    const auto request = std::get<RenderRequest>(ParseCommandLine(words, "", 1));
    const VideoOutput& video = std::get<VideoOutput>(request.settings.output);
    const char* chromas[] = {"420", "422", "444"};
    return std::string(CodecName(video.codec)) + ":" + chromas[static_cast<int>(video.chroma)];
  } catch (const UsageError&) {
    return "no";
  } catch (const Error& error) {
    return std::string("not a usage error: ") + error.what();
  }
}

// Every container (as a file and, for the two that stream, on standard
// output) with every codec and chroma, opaque and transparent. A transparent
// video is accepted only where this ffmpeg keeps its alpha: VP9's goes in
// WebM and Matroska alone (not .mp4 or nut), ProRes 4444 and FFV1 carry it
// in the codec itself.
TEST(VideoChoices, TheWholeTableOfContainerCodecChromaAndTransparency) {
  struct Row {
    const char* output;
    bool transparent;
    const char* chroma;  // "" for none given
    // For no --codec, then h264, hevc, vp9, av1, prores and ffv1.
    const char* outcomes;
  };
  const Row rows[] = {
      {"x.mp4", false, "", "h264:420 h264:420 hevc:420 vp9:420 av1:420 no no"},
      {"x.mp4", false, "420", "h264:420 h264:420 hevc:420 vp9:420 av1:420 no no"},
      {"x.mp4", false, "444", "h264:444 h264:444 hevc:444 vp9:444 av1:444 no no"},
      {"x.mp4", true, "", "no no no no no no no"},
      {"x.mp4", true, "420", "no no no no no no no"},
      {"x.mp4", true, "444", "no no no no no no no"},
      {"x.mov", false, "", "h264:420 h264:420 hevc:420 no no prores:422 no"},
      {"x.mov", false, "420", "h264:420 h264:420 hevc:420 no no no no"},
      {"x.mov", false, "444", "h264:444 h264:444 hevc:444 no no prores:444 no"},
      {"x.mov", true, "", "prores:444 no no no no prores:444 no"},
      {"x.mov", true, "420", "no no no no no no no"},
      {"x.mov", true, "444", "prores:444 no no no no prores:444 no"},
      {"x.webm", false, "", "vp9:420 no no vp9:420 av1:420 no no"},
      {"x.webm", false, "420", "vp9:420 no no vp9:420 av1:420 no no"},
      {"x.webm", false, "444", "vp9:444 no no vp9:444 av1:444 no no"},
      {"x.webm", true, "", "vp9:420 no no vp9:420 no no no"},
      {"x.webm", true, "420", "vp9:420 no no vp9:420 no no no"},
      {"x.webm", true, "444", "no no no no no no no"},
  };
  // Matroska and nut, as files and on standard output, alike but for VP9's
  // alpha, which nut drops.
  std::vector<Row> all(std::begin(rows), std::end(rows));
  for (const char* output : {"x.mkv", "- matroska", "x.nut", "- nut"}) {
    const bool nut = std::string(output).find("nut") != std::string::npos;
    const std::vector<Row> more = {
        {output, false, "", "h264:420 h264:420 hevc:420 vp9:420 av1:420 prores:422 ffv1:444"},
        {output, false, "420", "h264:420 h264:420 hevc:420 vp9:420 av1:420 no ffv1:420"},
        {output, false, "444", "h264:444 h264:444 hevc:444 vp9:444 av1:444 prores:444 ffv1:444"},
        {output, true, "",
         nut ? "ffv1:444 no no no no prores:444 ffv1:444" : "ffv1:444 no no vp9:420 no prores:444 ffv1:444"},
        {output, true, "420", nut ? "ffv1:420 no no no no no ffv1:420" : "ffv1:420 no no vp9:420 no no ffv1:420"},
        {output, true, "444", "ffv1:444 no no no no prores:444 ffv1:444"},
    };
    all.insert(all.end(), more.begin(), more.end());
  }
  const char* codecs[] = {"", "h264", "hevc", "vp9", "av1", "prores", "ffv1"};
  for (const Row& row : all) {
    std::istringstream expected(row.outcomes);
    for (const char* codec : codecs) {
      std::string outcome;
      expected >> outcome;
      EXPECT_EQ(Decision(row.output, codec, row.chroma, row.transparent), outcome)
          << "-o " << row.output << " --codec " << (*codec ? codec : "(none)") << " --chroma "
          << (*row.chroma ? row.chroma : "(none)") << (row.transparent ? " --transparent" : "");
    }
  }
}

}  // namespace
}  // namespace kelvane::program
