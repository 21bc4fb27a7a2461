// What a video is made of: the rate as a fraction with exact frame times,
// the choices settled against the container, the one quality scale, and
// alpha from black.
#include "output/video_choices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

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
  // 29.97, 59.94, 23.976 and 119.88 stand for rates over 1001, and a trailing zero changes
  // nothing. Other decimals are taken as written, 12.5 as 25/2 and 25.3 as 253/10. A fraction is
  // taken literally apart from reduction, so 2997/100 stays itself although it is shown as 29.97
  // too.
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
  // 2942.94 rounded down: the end has to come from the frame number in one step, so that lost
  // fractions do not add up.
  EXPECT_EQ(clock.FrameEnd(2), 1000 + 2942);
  // Every 30000 frames are 1001 seconds to the sample, over 1000 hours.
  for (const std::int64_t k : {1, 7, 107})
    EXPECT_EQ(clock.FrameEnd(30000 * k), 1000 + 44100 * 1001 * k) << k;
  EXPECT_EQ(FrameCount(2 * 44100, FrameRate(30000, 1001)), 60);  // 59.94 frames begun
  EXPECT_EQ(FrameCount(44100 * 1001, FrameRate(30000, 1001)), 30000);
  // One sample past the last full frame begins another, which counts whole.
  EXPECT_EQ(FrameCount(44100 * 1001 + 1, FrameRate(30000, 1001)), 30001);
  EXPECT_EQ(FrameCount(1, FrameRate(60000, 1001)), 1);
}

TEST(VideoChoices, EachContainerGetsWhatPlaysThereAndEachAskWhatItNames) {
  struct Case {
    const char* output;
    // Empty codec and chroma mean that nothing was asked for, so the container and transparency
    // decide.
    std::optional<VideoCodec> codec;
    std::optional<Chroma> chroma;
    bool transparent;
    VideoCodec is;
    const char* pixels;
    const char* encoder;
    const char* audio;
  };
  using C = VideoCodec;
  // Without a codec, transparency moves the choice to one that can carry alpha: ProRes in mov, VP9
  // in webm, FFV1 in mkv. FFV1 keeps RGB as bgr0 or bgra unless a chroma is asked for. The audio
  // follows the container, not the codec: VP9 in mkv still gets flac.
  const Case cases[] = {
      {"a.mp4", {}, {}, false, C::kH264, "yuv420p", "libx264", "aac"},
      {"a.mov", {}, {}, false, C::kH264, "yuv420p", "libx264", "pcm_s16le"},
      {"a.mkv", {}, {}, false, C::kH264, "yuv420p", "libx264", "flac"},
      {"a.webm", {}, {}, false, C::kVp9, "yuv420p", "libvpx-vp9", "libopus"},
      {"a.mp4", C::kHevc, Chroma::k444, false, C::kHevc, "yuv444p", "libx265", "aac"},
      {"a.webm", C::kAv1, {}, false, C::kAv1, "yuv420p", "libaom-av1", "libopus"},
      {"a.mov", C::kProres, {}, false, C::kProres, "yuv422p10le", "prores_ks", "pcm_s16le"},
      {"a.mov", C::kProres, Chroma::k444, false, C::kProres, "yuv444p10le", "prores_ks", "pcm_s16le"},
      {"a.mkv", C::kFfv1, {}, false, C::kFfv1, "bgr0", "ffv1", "flac"},
      {"a.mkv", C::kFfv1, Chroma::k420, false, C::kFfv1, "yuv420p", "ffv1", "flac"},
      {"a.mov", {}, {}, true, C::kProres, "yuva444p10le", "prores_ks", "pcm_s16le"},
      {"a.webm", {}, {}, true, C::kVp9, "yuva420p", "libvpx-vp9", "libopus"},
      {"a.mkv", {}, {}, true, C::kFfv1, "bgra", "ffv1", "flac"},
      {"a.mkv", C::kVp9, {}, true, C::kVp9, "yuva420p", "libvpx-vp9", "flac"},
  };
  for (const Case& c : cases) {
    auto video = std::get<VideoOutput>(ParseOutputTarget(c.output));
    ChooseVideo({c.codec, {}, c.chroma}, c.transparent, &video);
    EXPECT_EQ(video.codec, c.is) << c.output;
    EXPECT_EQ(EncodedPixelFormat(video, c.transparent), c.pixels) << c.output << " " << CodecName(c.is);
    EXPECT_EQ(VideoEncoder(video), c.encoder) << c.output;
    EXPECT_EQ(AudioEncoder(video), c.audio) << c.output;
  }
  // The name - has no extension, so the second argument names the container.
  auto stream = std::get<VideoOutput>(ParseOutputTarget("-", "nut"));
  ChooseVideo({}, true, &stream);
  EXPECT_EQ(stream.codec, C::kFfv1);
  EXPECT_EQ(AudioEncoder(stream), "pcm_s16le");
}

TEST(VideoChoices, OneQualityScaleMapsToEachCodecsOwn) {
  struct Case {
    VideoCodec codec;
    int at0, at70, at100, at85;
  };
  // The scale bends at 70: H.264 falls from 51 to 18 over the first 70 steps and from 18 to 0 over
  // the last 30, so 85, halfway between 70 and 100, gives 9. ProRes ends at 1 rather than 0, and
  // (9 + 1) / 2 is its 5.
  for (const Case& c : {Case{VideoCodec::kH264, 51, 18, 0, 9}, Case{VideoCodec::kHevc, 51, 22, 0, 11},
                        Case{VideoCodec::kVp9, 63, 24, 0, 12}, Case{VideoCodec::kAv1, 63, 30, 0, 15},
                        Case{VideoCodec::kProres, 32, 9, 1, 5}}) {
    EXPECT_EQ(CodecQuality(c.codec, 0), c.at0) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 70), c.at70) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 100), c.at100) << CodecName(c.codec);
    EXPECT_EQ(CodecQuality(c.codec, 85), c.at85) << CodecName(c.codec);
    // Lower settings mean finer quality in these encoders, so the number may stay or fall as the
    // scale rises, but not grow.
    for (int q = 1; q <= 100; ++q)
      EXPECT_LE(CodecQuality(c.codec, q), CodecQuality(c.codec, q - 1)) << "higher quality, never a coarser setting";
  }
}

// --preset reaches x264 and x265, each with its own default.
TEST(VideoChoices, PresetsGoToTheEncodersThatHaveThem) {
  struct Case {
    std::optional<VideoCodec> codec;
    std::optional<std::string> asked;
    const char* given;
  };
  // Without a codec, mkv settles on H.264, whose default is superfast; HEVC defaults to medium.
  for (const Case& c : {Case{{}, {}, "superfast"}, Case{{}, "veryslow", "veryslow"},
                        Case{VideoCodec::kHevc, {}, "medium"}, Case{VideoCodec::kHevc, "ultrafast", "ultrafast"}}) {
    auto video = std::get<VideoOutput>(ParseOutputTarget("a.mkv"));
    ChooseVideo({c.codec, {}, {}, c.asked}, false, &video);
    const auto arguments = EncodingArguments(video, false, 64, 36);
    const auto preset = std::find(arguments.begin(), arguments.end(), "-preset");
    ASSERT_NE(preset, arguments.end()) << CodecName(video.codec);
    EXPECT_EQ(preset[1], c.given) << CodecName(video.codec);
  }
  EXPECT_TRUE(IsPreset("medium"));
  // x264 itself knows placebo, but it is not among the presets accepted here; letter case counts
  // as well.
  EXPECT_FALSE(IsPreset("placebo"));
  EXPECT_FALSE(IsPreset("Medium"));
}

// 8-bit Y'CbCr is made by our workers, padded to even sides where chroma is
// halved; ffmpeg converts the rest, padding odd sides where chroma is halved.
TEST(VideoChoices, OurWorkersConvertTo8BitYuvAndFfmpegTheRest) {
  using C = VideoCodec;
  struct Case {
    const char* output;
    std::optional<VideoCodec> codec;
    std::optional<Chroma> chroma;
    bool transparent;
    bool ours;
    int width, height;  // of the frames piped, for a 95x53 picture
    bool ffmpegPads;
  };
  // Both sides of 95x53 are odd, so halved chroma shows as 96x54 when the workers pad, and as a
  // pad filter when ffmpeg does. 4:4:4 and RGB keep 95x53 without padding.
  const Case cases[] = {
      {"a.mp4", {}, {}, false, true, 96, 54, false},
      {"a.mp4", C::kHevc, Chroma::k444, false, true, 95, 53, false},
      {"a.webm", {}, {}, true, true, 96, 54, false},
      {"a.mkv", C::kFfv1, Chroma::k420, false, true, 96, 54, false},
      {"a.mov", C::kProres, {}, false, false, 95, 53, true},
      {"a.mov", C::kProres, Chroma::k444, false, false, 95, 53, false},
      {"a.mkv", C::kFfv1, {}, false, false, 95, 53, false},
      {"a.mkv", {}, {}, true, false, 95, 53, false},
  };
  for (const Case& c : cases) {
    auto video = std::get<VideoOutput>(ParseOutputTarget(c.output));
    ChooseVideo({c.codec, {}, c.chroma}, c.transparent, &video);
    const std::string name = std::string(c.output) + " " + CodecName(video.codec);
    const auto layout = OwnConversion(video, c.transparent, 95, 53);
    ASSERT_EQ(layout.has_value(), c.ours) << name;
    if (layout) {
      EXPECT_EQ(layout->width, c.width) << name;
      EXPECT_EQ(layout->height, c.height) << name;
      EXPECT_EQ(layout->alpha, c.transparent) << name;
    }
    const auto arguments = EncodingArguments(video, c.transparent, 95, 53);
    std::string filters;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i)
      if (arguments[i] == "-vf") filters = arguments[i + 1];
    // FFV1 without a layout stays RGB and needs no filter; ProRes at 4:4:4 needs one, but without
    // padding.
    EXPECT_EQ(filters.empty(), c.ours || (video.codec == C::kFfv1 && !layout)) << name << ": " << filters;
    EXPECT_EQ(filters.find("pad=") != std::string::npos, c.ffmpegPads) << name << ": " << filters;
    const auto sited = std::find(arguments.begin(), arguments.end(), "-chroma_sample_location");
    // The test against end() comes first, as sited[1] may not be read there. Only frames whose
    // chroma the workers halved must be marked center.
    EXPECT_EQ(sited != arguments.end() && sited[1] == "center", layout && layout->halved) << name;
  }
}

TEST(Transparency, AlphaIsTheBrightestChannelAndOverBlackGivesThePictureBack) {
  const std::uint32_t in[] = {0x000000, 0xFFFFFF, 0x400000, 0x102030, 0x00FF80, 0x010101};
  // For 0x102030 the brightest channel is 0x30, or 48, which becomes alpha; 16 * 255 / 48 is 85
  // and 32 * 255 / 48 is 170, so the word is 0x3055AAFF. Black would mean dividing by zero and has
  // to give an all-zero word.
  const std::uint32_t expected[] = {0x00000000, 0xFFFFFFFF, 0x40FF0000, 0x3055AAFF, 0xFF00FF80, 0x01FFFFFF};
  std::uint32_t out[6];
  AlphaFromBlack(in, out, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << std::hex << in[i];
  // Every channel value under every alpha comes back exactly when laid over
  // black with rounding.
  for (std::uint32_t a = 1; a < 256; ++a)
    for (std::uint32_t c = 0; c <= a; ++c) {
      // Red is a and the others are at most a, so the alpha must come out as a.
      const std::uint32_t pixel = a << 16 | c << 8 | c, clear = [&] {
        std::uint32_t word;
        AlphaFromBlack(&pixel, &word, 1);
        return word;
      }();
      ASSERT_EQ(clear >> 24, a);
      // Doubling and adding 255 before dividing by 510 rounds v * a / 255 to the nearest whole.
      // For a = 48 and c = 16, v is 85, and (8160 + 255) / 510 gives 16.
      ASSERT_EQ(((clear >> 8 & 0xFF) * a * 2 + 255) / 510, c) << a << " " << c;
    }
}

}  // namespace
}  // namespace kelvane::program
