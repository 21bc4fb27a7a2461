// The ffmpeg invocation of each video: the encoders and pixel formats its
// choices call for, who converts the pictures, and frames on the pipe that
// are what the input arguments say they are.
#include "output/video_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "common/error.h"
#include "output/video_choices.h"

namespace kelvane::program {
namespace {

VideoPlan Plan(const std::string& output, const VideoAsked& asked, bool transparent, int width = 95, int height = 53,
               const std::string& format = "") {
  const auto video = std::get<VideoOutput>(ParseOutputTarget(output, format, asked, transparent));
  return PlanVideo(video, {width, height, FrameRate(30), transparent});
}

// The argument after the last `flag`, or "" when there is none.
std::string After(const std::vector<std::string>& arguments, const std::string& flag) {
  const auto found = std::find(arguments.rbegin(), arguments.rend(), flag);
  return found == arguments.rend() || found == arguments.rbegin() ? "" : *(found - 1);
}

TEST(VideoPlan, EachContainerGetsWhatPlaysThereAndEachAskWhatItNames) {
  struct Case {
    const char* output;
    std::optional<VideoCodec> codec;
    std::optional<Chroma> chroma;
    bool transparent;
    const char* pixels;
    const char* encoder;
    const char* audio;
  };
  using C = VideoCodec;
  const Case cases[] = {
      {"a.mp4", {}, {}, false, "yuv420p", "libx264", "aac"},
      {"a.mov", {}, {}, false, "yuv420p", "libx264", "pcm_s16le"},
      {"a.mkv", {}, {}, false, "yuv420p", "libx264", "flac"},
      {"a.webm", {}, {}, false, "yuv420p", "libvpx-vp9", "libopus"},
      {"a.mp4", C::kHevc, Chroma::k444, false, "yuv444p", "libx265", "aac"},
      {"a.webm", C::kAv1, {}, false, "yuv420p", "libaom-av1", "libopus"},
      {"a.mov", C::kProres, {}, false, "yuv422p10le", "prores_ks", "pcm_s16le"},
      {"a.mov", C::kProres, Chroma::k444, false, "yuv444p10le", "prores_ks", "pcm_s16le"},
      {"a.mkv", C::kFfv1, {}, false, "bgr0", "ffv1", "flac"},
      {"a.mkv", C::kFfv1, Chroma::k420, false, "yuv420p", "ffv1", "flac"},
      {"a.mov", {}, {}, true, "yuva444p10le", "prores_ks", "pcm_s16le"},
      {"a.webm", {}, {}, true, "yuva420p", "libvpx-vp9", "libopus"},
      {"a.mkv", {}, {}, true, "bgra", "ffv1", "flac"},
      {"a.mkv", C::kVp9, {}, true, "yuva420p", "libvpx-vp9", "flac"},
  };
  for (const Case& c : cases) {
    const VideoPlan plan = Plan(c.output, {c.codec, {}, c.chroma}, c.transparent);
    EXPECT_EQ(After(plan.arguments, "-pix_fmt"), c.pixels) << c.output << " " << c.encoder;
    EXPECT_EQ(After(plan.arguments, "-c:v"), c.encoder) << c.output;
    EXPECT_EQ(After(plan.arguments, "-c:a"), c.audio) << c.output;
    ASSERT_EQ(plan.encoders.size(), 2u);
    EXPECT_EQ(plan.encoders[0].name, c.encoder) << "the encoders ffmpeg must have are those it is told to use";
    EXPECT_EQ(plan.encoders[1].name, c.audio) << c.output;
  }
  const VideoPlan stream = Plan("-", {}, true, 95, 53, "nut");
  EXPECT_EQ(After(stream.arguments, "-c:v"), "ffv1");
  EXPECT_EQ(After(stream.arguments, "-c:a"), "pcm_s16le");
  EXPECT_EQ(After(stream.arguments, "-f"), "nut");
}

// --preset reaches x264 and x265, each with its own default.
TEST(VideoPlan, PresetsGoToTheEncodersThatHaveThem) {
  struct Case {
    std::optional<VideoCodec> codec;
    std::optional<std::string> asked;
    const char* given;
  };
  for (const Case& c : {Case{{}, {}, "superfast"}, Case{{}, "veryslow", "veryslow"},
                        Case{VideoCodec::kHevc, {}, "medium"}, Case{VideoCodec::kHevc, "ultrafast", "ultrafast"}}) {
    const VideoPlan plan = Plan("a.mkv", {c.codec, {}, {}, c.asked}, false, 64, 36);
    EXPECT_EQ(After(plan.arguments, "-preset"), c.given) << After(plan.arguments, "-c:v");
  }
  EXPECT_TRUE(IsPreset("medium"));
  EXPECT_FALSE(IsPreset("placebo"));
  EXPECT_FALSE(IsPreset("Medium"));
}

// Each encoder gets the cores it is given (this process's, by default), and
// x264 no more frame threads than its frames fit in: at 3840x2160 each holds
// about 80 MB, so eight at most there, twelve below. Half as many threads as
// that share its lookahead, whose own choice would leave one thread at it.
TEST(VideoPlan, EncoderThreadsFollowTheCoresGivenWithinX264sMemory) {
  struct Case {
    const char* output;
    std::optional<VideoCodec> codec;
    int width, height, cores;
    const char* flag;
    const char* value;
  };
  const Case cases[] = {
      {"a.mp4", {}, 1920, 1080, 1, "-threads", "1"},
      {"a.mp4", {}, 1920, 1080, 2, "-threads", "2"},
      {"a.mp4", {}, 1920, 1080, 2, "-x264-params", "lookahead-threads=1"},
      {"a.mp4", {}, 1920, 1080, 6, "-threads", "6"},
      {"a.mp4", {}, 1920, 1080, 6, "-x264-params", "lookahead-threads=3"},
      {"a.mp4", {}, 1920, 1080, 64, "-threads", "12"},
      {"a.mp4", {}, 1920, 1080, 64, "-x264-params", "lookahead-threads=6"},
      {"a.mp4", {}, 3840, 2160, 64, "-threads", "8"},
      {"a.mp4", {}, 3840, 2160, 64, "-x264-params", "lookahead-threads=4"},
      {"a.mp4", {}, 3840, 2160, 4, "-threads", "4"},
      {"a.mp4", {}, 16384, 16384, 64, "-threads", "1"},
      {"a.webm", {}, 1920, 1080, 3, "-threads", "3"},
      {"a.webm", {}, 3840, 2160, 48, "-threads", "48"},
      {"a.webm", VideoCodec::kAv1, 640, 360, 5, "-threads", "5"},
      {"a.mkv", VideoCodec::kHevc, 1920, 1080, 7, "-x265-params", "log-level=error:pools=7"},
  };
  for (const Case& c : cases) {
    const auto video = std::get<VideoOutput>(ParseOutputTarget(c.output, "", {c.codec, {}, {}}, false));
    const VideoPlan plan = PlanVideo(video, {c.width, c.height, FrameRate(60), false}, c.cores);
    EXPECT_EQ(After(plan.arguments, c.flag), c.value)
        << c.output << " " << After(plan.arguments, "-c:v") << " " << c.width << "x" << c.height << ", " << c.cores
        << " cores";
  }
}

// 8-bit Y'CbCr is made by our workers, padded to even sides where chroma is
// halved; ffmpeg converts the rest, padding odd sides where chroma is halved.
TEST(VideoPlan, OurWorkersConvertTo8BitYuvAndFfmpegTheRest) {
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
    const VideoPlan plan = Plan(c.output, {c.codec, {}, c.chroma}, c.transparent);
    const std::string name = std::string(c.output) + " " + After(plan.arguments, "-c:v");
    const auto& layout = plan.frame.yuv;
    ASSERT_EQ(layout.has_value(), c.ours) << name;
    if (layout) {
      EXPECT_EQ(layout->width, c.width) << name;
      EXPECT_EQ(layout->height, c.height) << name;
      EXPECT_EQ(layout->alpha, c.transparent) << name;
    }
    EXPECT_EQ(After(plan.arguments, "-video_size"), std::to_string(c.width) + "x" + std::to_string(c.height)) << name;
    const std::string filters = After(plan.arguments, "-vf");
    const bool rgb = After(plan.arguments, "-c:v") == "ffv1" && !layout;
    EXPECT_EQ(filters.empty(), c.ours || rgb) << name << ": " << filters;
    EXPECT_EQ(filters.find("pad=") != std::string::npos, c.ffmpegPads) << name << ": " << filters;
    EXPECT_EQ(After(plan.arguments, "-chroma_sample_location") == "center", layout && layout->halved) << name;
  }
}

// ffmpeg reads its input by what the arguments say of it: a frame piped
// with another size or layout than they give would shear every frame after
// it. Each is the picture as drawn, or what the workers prepare of it.
TEST(VideoPlan, TheFramesPipedAreWhatTheInputArgumentsSay) {
  // Bytes of a width x height frame in each raw format the plan may give.
  const auto bytes = [](const std::string& format, std::size_t w, std::size_t h) -> std::size_t {
    const std::size_t quarter = ((w + 1) / 2) * ((h + 1) / 2);
    if (format == "bgr0" || format == "bgra" || format == "yuva444p") return 4 * w * h;
    if (format == "yuv444p") return 3 * w * h;
    if (format == "yuv420p") return w * h + 2 * quarter;
    if (format == "yuva420p") return 2 * w * h + 2 * quarter;
    ADD_FAILURE() << "a raw format the test does not know: " << format;
    return 0;
  };
  for (const char* output : {"a.mp4", "a.mov", "a.mkv", "a.webm"})
    for (const std::optional<VideoCodec> codec :
         {std::optional<VideoCodec>{}, std::optional{VideoCodec::kH264}, std::optional{VideoCodec::kVp9},
          std::optional{VideoCodec::kProres}, std::optional{VideoCodec::kFfv1}})
      for (const std::optional<Chroma> chroma :
           {std::optional<Chroma>{}, std::optional{Chroma::k420}, std::optional{Chroma::k444}})
        for (const bool transparent : {false, true})
          for (const auto& [width, height] : {std::pair{95, 53}, std::pair{64, 36}}) {
            std::optional<VideoPlan> plan;
            try {
              plan = Plan(output, {codec, {}, chroma}, transparent, width, height);
            } catch (const Error&) {
              continue;  // a combination refused before any plan
            }
            const std::string name = std::string(output) + " " + After(plan->arguments, "-c:v") + " " +
                                     After(plan->arguments, "-pix_fmt") + " " + std::to_string(width);
            const std::string size = After(plan->arguments, "-video_size");
            const std::size_t w = std::stoul(size), h = std::stoul(size.substr(size.find('x') + 1));
            EXPECT_EQ(plan->frame.Bytes(), bytes(After(plan->arguments, "-pixel_format"), w, h)) << name;
            EXPECT_EQ(After(plan->arguments, "-i"), "pipe:4") << name;
            // Only the opaque picture goes as drawn; everything else is made
            // beside it.
            EXPECT_EQ(plan->frame.PreparedBytes() == 0, !transparent && !plan->frame.yuv) << name;
            const std::uint32_t pixels[1] = {};
            const std::uint8_t prepared[1] = {};
            EXPECT_EQ(PipedBytes(plan->frame, pixels, prepared) == prepared, plan->frame.PreparedBytes() > 0) << name;
          }
}

TEST(VideoPlan, TheOutputIsOneArgumentLastNeverReadAsAProtocol) {
  const VideoPlan file = Plan("http://x.mkv", {}, false);
  EXPECT_EQ(file.Shown(), "http://x.mkv");
  EXPECT_EQ(file.Invocation("dir/.part").back(), "file:dir/.part");
  EXPECT_EQ(file.Invocation("dir/.part").size(), file.arguments.size() + 1);
  const VideoPlan stream = Plan("-", {}, false, 95, 53, "matroska");
  EXPECT_EQ(stream.Shown(), "standard output");
  EXPECT_EQ(stream.Invocation("").back(), "pipe:1");
}

}  // namespace
}  // namespace kelvane::program
