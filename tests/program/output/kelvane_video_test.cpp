// kelvane's videos decoded back and compared with the PNG frames of the
// same instants: each codec and chroma with the pixel format and profile
// asked for and the colours in their channels, alpha where asked, exact
// frame timing at 29.97 fps, and streams on standard output read by ffprobe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <map>

#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

// Runs the kelvane program on a synthetic sound, renders it to PNG frames and to videos, and
// measures how far the decoded videos are from those frames. The fixture makes the sound and both
// sets of reference frames once, and the tests share them read-only along with one scratch folder.
// A typical test renders with Render, asks ffprobe for the stream's fields through VideoStream,
// turns the file into raw bytes with Decode and hands these to Compare. As the references come
// from kelvane too, the comparison judges encoding, colour conversion and timing, not whether the
// drawing itself is right.
const std::string kKelvane = KELVANE_PROGRAM;
// Must agree with the 160x90 spelled out in the command lines: offsets into the decoded bytes are
// computed from these two numbers.
constexpr int kWidth = 160, kHeight = 90;

// ffprobe's fields of the first video stream: codec_name, profile, pix_fmt,
// nb_read_frames, time_base, and its tags as TAG:name.
std::map<std::string, std::string> VideoStream(const std::string& path) {
  // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames is what can really
  // be read and not a number taken from the header.
  const RunResult probe = testing::Run(Tool("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                "-show_entries", "stream=codec_name,profile,pix_fmt,nb_read_frames,time_base:stream_tags:format=format_name",
                                                "-of", "default=noprint_wrappers=1", path});
  // If the probe fails the map stays empty, and looking up a field then yields an empty string
  // that fails the caller's comparison.
  std::map<std::string, std::string> fields;
  std::istringstream lines(probe.out);
  // Splits at the first equals sign only, so a value may contain others: TAG:alpha_mode=1 becomes
  // the key TAG:alpha_mode with the value 1.
  for (std::string line; std::getline(lines, line);)
    if (const auto equals = line.find('='); equals != std::string::npos)
      fields[line.substr(0, equals)] = line.substr(equals + 1);
  return fields;
}

// Every frame decoded as packed RGB24 (RGBA with alpha): the bytes.
std::string Decode(const std::string& path, bool alpha, const std::vector<std::string>& decoder = {}) {
  std::vector<std::string> arguments = {"-v", "error"};
  // ffmpeg applies options to the file named next, so a decoder choice has to come before -i;
  // after it, the same -c:v would select an encoder for the output.
  arguments.insert(arguments.end(), decoder.begin(), decoder.end());
  // Raw video has no header and no padding, so the size of the result is frames * width * height *
  // 3, or * 4 with alpha, and callers can index it directly.
  arguments.insert(arguments.end(), {"-i", path, "-map", "0:v", "-f", "rawvideo", "-pix_fmt", alpha ? "rgba" : "rgb24", "pipe:1"});
  return testing::Run(Tool("ffmpeg"), arguments).out;
}

// Light sweeping the bands above and below the line, changing every frame.
Signal Sweep() {
  // The left phase is (200 + 3000 t) t turns, whose rate of change is 200 + 6000 t: the pitch
  // climbs from 200 Hz at the start to 6200 Hz after one second. The right channel is a steady
  // 1200 Hz tone whose loudness swells and fades, so the two sides differ.
  return [](double t, float* left, float* right) {
    *left = static_cast<float>(0.6 * std::sin(2 * std::numbers::pi * (200 + 3000 * t) * t));
    *right = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1200 * t) * std::sin(7 * t));
  };
}

// What Compare finds. Only psnr covers all compared pixels; the two colour measures each look at
// the pixels where red and blue differ enough to tell something.
struct Comparison {
  double psnr = 0;           // over every channel of every frame
  double colourError = 0;    // mean |error| of the colour difference (R - B) on coloured pixels
  bool channelsInPlace = true;  // where the PNG is clearly red or blue, so is the video
  std::size_t frames = 0;
};

// Walks the decoded RGB24 bytes and the packed PNG pixels side by side. Each Picture must be
// 160x90, since its pixel index is used as an offset into a decoded frame of 43200 bytes. Frames
// present on one side only are not compared, so callers check the frame count themselves.
Comparison Compare(const std::string& decoded, const std::vector<Picture>& pngs) {
  Comparison result;
  const std::size_t frameBytes = static_cast<std::size_t>(kWidth) * kHeight * 3;
  // Whole frames only: the division drops an incomplete one at the end, which keeps the reads
  // below inside the buffer.
  result.frames = decoded.size() / frameBytes;
  double squared = 0, colour = 0;
  std::size_t samples = 0, coloured = 0, agreeing = 0, strong = 0;
  for (std::size_t f = 0; f < std::min(result.frames, pngs.size()); ++f) {
    for (std::size_t i = 0; i < pngs[f].pixels.size(); ++i) {
      const std::uint32_t want = pngs[f].pixels[i];
      // Pixels are packed with red in bits 16 to 23, green below it and blue lowest, so 0x00FF8000
      // gives 255, 128 and 0. The top byte is ignored here.
      const int wr = static_cast<int>(want >> 16 & 0xFF), wg = static_cast<int>(want >> 8 & 0xFF), wb = static_cast<int>(want & 0xFF);
      // Read as unsigned because plain char may be signed, and a value of 200 would then come out
      // as -56.
      const auto* got = reinterpret_cast<const unsigned char*>(decoded.data() + f * frameBytes + 3 * i);
      for (const auto& [w, g] : {std::pair{wr, int{got[0]}}, std::pair{wg, int{got[1]}}, std::pair{wb, int{got[2]}}}) {
        squared += double(w - g) * (w - g);
        ++samples;
      }
      // Grey and black pixels are left out, as they would pull the mean towards zero. A PNG pixel
      // with red 200 and blue 40 has a difference of 160; decoded as 150 and 70 it has 80, which
      // adds an error of 80.
      if (std::abs(wr - wb) > 32) {
        colour += std::abs((wr - wb) - (int{got[0]} - int{got[2]}));
        ++coloured;
      }
      // Only clearly red or blue pixels vote on the channel order, so small encoding errors cannot
      // flip a vote. With red and blue swapped the sign of the difference turns round and the vote
      // fails.
      if (std::abs(wr - wb) > 64) {
        ++strong;
        agreeing += (wr > wb) == (got[0] > got[2]);
      }
    }
  }
  // 99 marks a sum of exactly zero and is not an upper limit: a single value off by one among the
  // 432000 of ten frames gives about 104.5. Exactness is therefore tested by equality with 99, not
  // by a minimum.
  result.psnr = squared == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * samples / squared);
  result.colourError = coloured == 0 ? 0 : colour / coloured;
  // At least nine in ten votes must agree: 950 of 1000 pass, as 9500 >= 9000. Without any strongly
  // coloured pixel the answer is false, so a colourless picture cannot pass unnoticed.
  result.channelsInPlace = strong > 0 && agreeing * 10 >= strong * 9;
  return result;
}

// Holds the sound and its reference frames in static members, which googletest fills once before
// the first test and which the tests then only read. Videos from several tests land in the same
// folder, so their names must not clash.
class Videos : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new ScratchFolder;
    input_ = *folder_ / "sweep.wav";
    // 44100 samples at 44100 Hz are one second, which at 10 fps makes the ten frames that the
    // tests count on.
    WriteAudio(input_, kWav16, 44100, 2, 44100, Sweep());
    for (const bool transparent : {false, true}) {
      // The transparent and opaque passes differ in file prefix and in --transparent alone, so
      // frame n of one shows the same instant as frame n of the other.
      std::vector<std::string> arguments = {"render", input_, "-o", *folder_ / (transparent ? "a%02d.png" : "f%02d.png"),
                                            "--size", "160x90", "--fps", "10", "-q"};
      if (transparent) arguments.push_back("--transparent");
      const RunResult run = testing::Run(kKelvane, arguments);
      // Stops here because the tests index the reference frames up to number 9 without checking
      // that they exist.
      if (run.status != 0) throw std::runtime_error(run.err);
      for (int n = 0; n < 10; ++n) {
        char name[16];
        // Numbering starts at 0 and has to match the %02d pattern given to the render, so the
        // first name is f00.png or a00.png.
        std::snprintf(name, sizeof name, "%c%02d.png", transparent ? 'a' : 'f', n);
        (transparent ? clear_ : opaque_).push_back(ReadPng(*folder_ / name, transparent));
      }
    }
  }
  static void TearDownTestSuite() { delete folder_; }

  // Renders the sweep to `name` with extra arguments; the path.
  static std::string Render(const std::string& name, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"render", input_, "-o", *folder_ / name, "--size", "160x90", "--fps", "10", "-q"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const RunResult run = testing::Run(kKelvane, arguments);
    // EXPECT and not ASSERT, which can only be used in a function returning void. After a failed
    // render the path is still returned and the caller's own checks fail as well.
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    return *folder_ / name;
  }

  static bool HasEncoder(const std::string& name) {
    // The spaces on both sides make it match the whole name in ffmpeg's table, not a part of a
    // longer name or of a description.
    return testing::Run(Tool("ffmpeg"), {"-hide_banner", "-encoders"}).out.find(" " + name + " ") != std::string::npos;
  }

  static ScratchFolder* folder_;
  static std::string input_;
  // Indexed by frame number; opaque_[f] and clear_[f] are the same picture without and with alpha.
  static std::vector<Picture> opaque_, clear_;
};
ScratchFolder* Videos::folder_ = nullptr;
std::string Videos::input_;
std::vector<Picture> Videos::opaque_, Videos::clear_;

TEST_F(Videos, EachCodecDecodesToThePngsOfTheSameInstants) {
  // One render and what its stream must report. An empty profile means that the profile is not
  // checked, and minPsnr is the least closeness to the PNGs, in decibels.
  struct Case {
    std::string name;
    std::vector<std::string> options;
    const char *codec, *profile, *pixels;
    double minPsnr;
  };
  // The extension picks the container and, without --codec, the codec too: .mp4 gives h264 and
  // .webm gives vp9. The floors are lower at 4:2:0, where colour is stored at half the width and
  // height and thin coloured lines blur. FFV1 keeps RGB, with no conversion to lose anything.
  std::vector<Case> cases = {
      {"h264.mp4", {}, "h264", "High", "yuv420p", 30},
      {"h264-444.mp4", {"--chroma", "444"}, "h264", "High 4:4:4 Predictive", "yuv444p", 38},
      // The best quality at 4:2:0 stays within High, which 4:2:0 promises;
      // lossless would need High 4:4:4 Predictive, which many players lack.
      {"h264-best.mp4", {"--quality", "100"}, "h264", "High", "yuv420p", 30},
      {"h264-best-444.mkv", {"--quality", "100", "--chroma", "444"}, "h264", "High 4:4:4 Predictive", "yuv444p", 40},
      {"h264.nut", {}, "h264", "High", "yuv420p", 30},
      {"h264.mov", {"--quality", "90"}, "h264", "High", "yuv420p", 30},
      {"h264-ultrafast.mp4", {"--preset", "ultrafast"}, "h264", "Constrained Baseline", "yuv420p", 30},
      {"h264-slow.mkv", {"--preset", "slow"}, "h264", "High", "yuv420p", 30},
      {"hevc-444.mkv", {"--codec", "hevc", "--chroma", "444"}, "hevc", "Rext", "yuv444p", 35},
      {"hevc.mp4", {"--codec", "hevc"}, "hevc", "Main", "yuv420p", 29},
      {"vp9.webm", {}, "vp9", "Profile 0", "yuv420p", 28},
      {"vp9-444.mkv", {"--codec", "vp9", "--chroma", "444"}, "vp9", "Profile 1", "yuv444p", 35},
      {"prores.mov", {"--codec", "prores"}, "prores", "HQ", "yuv422p10le", 33},
      {"prores-444.mov", {"--codec", "prores", "--chroma", "444"}, "prores", "4444", "yuv444p12le", 40},
      {"ffv1.mkv", {"--codec", "ffv1"}, "ffv1", "", "bgr0", 99},
  };
  // The encoder is an optional part of ffmpeg, so its absence leaves these cases out with a
  // printed note and does not fail the test.
  if (HasEncoder("libaom-av1")) {
    cases.push_back({"av1.webm", {"--codec", "av1"}, "av1", "Main", "yuv420p", 29});
    cases.push_back({"av1-444.mkv", {"--codec", "av1", "--chroma", "444"}, "av1", "High", "yuv444p", 37});
  } else {
    std::cout << "this ffmpeg has no libaom-av1: AV1 is not checked\n";
  }
  // Keyed by case name for the comparisons after the loop. A mistyped name would silently insert
  // an empty Comparison, so the names there must stay in step with the table.
  std::map<std::string, Comparison> seen;
  for (const Case& c : cases) {
    const std::string path = Render(c.name, c.options);
    auto stream = VideoStream(path);
    EXPECT_EQ(stream["codec_name"], c.codec) << c.name;
    // Tests the first character, which is the terminating zero for an empty profile.
    if (*c.profile) {
      EXPECT_EQ(stream["profile"], c.profile) << c.name;
    }
    EXPECT_EQ(stream["pix_fmt"], c.pixels) << c.name;
    EXPECT_EQ(stream["nb_read_frames"], "10") << c.name;
    const Comparison compared = Compare(Decode(path, false), opaque_);
    // An empty decode would score 99, since no error is summed; the frame count tells that apart
    // from a true match.
    EXPECT_EQ(compared.frames, 10u) << c.name;
    EXPECT_GE(compared.psnr, c.minPsnr) << c.name;
    EXPECT_TRUE(compared.channelsInPlace) << c.name << ": red and blue are not where the PNGs have them";
    seen[c.name] = compared;
  }
  // FFV1 at 4:4:4 is the pictures themselves.
  EXPECT_EQ(Decode(*folder_ / "ffv1.mkv", false).size(), 10u * kWidth * kHeight * 3);
  EXPECT_EQ(seen["ffv1.mkv"].psnr, 99) << "FFV1 must be exact";
  // The one-pixel outlines keep their colour at 4:4:4 and lose much of it at 4:2:0.
  EXPECT_LT(seen["h264-444.mp4"].colourError * 2, seen["h264.mp4"].colourError);
  // Doubling the left side demands less than half the colour error: 10 against 21 passes, 10
  // against 20 does not.
  EXPECT_LT(seen["vp9-444.mkv"].colourError * 2, seen["vp9.webm"].colourError);
  // A higher quality is closer.
  EXPECT_GT(Compare(Decode(Render("q95.mp4", {"--quality", "95"}), false), opaque_).psnr,
            Compare(Decode(Render("q20.mp4", {"--quality", "20"}), false), opaque_).psnr + 3);
}

// Black fully transparent: the RGBA PNGs laid over black are the opaque
// ones exactly, and each transparent video carries that alpha.
TEST_F(Videos, TransparencyIsAlphaFromBlackInPngsAndVideos) {
  // Filled in by ReadPng, so that the test sees that the transparent frame has four channels
  // before it relies on any alpha values.
  int channels = 0;
  ReadPng(*folder_ / "a05.png", true, &channels);
  EXPECT_EQ(channels, 4);
  std::size_t clearPixels = 0, partial = 0;
  for (std::size_t f = 0; f < clear_.size(); ++f)
    for (std::size_t i = 0; i < clear_[f].pixels.size(); ++i) {
      // Alpha sits in the top byte, above the red, green and blue.
      const std::uint32_t p = clear_[f].pixels[i], a = p >> 24;
      std::uint32_t over = 0;
      // Computes colour * alpha / 255 rounded to the nearest whole number, in integers: doubling
      // and adding 255 before dividing by 510 adds the half. Colour 100 at alpha 129 is 50.59 and
      // gives 26055 / 510 = 51. The formula needs colours that are not already multiplied by their
      // alpha.
      for (const int shift : {16, 8, 0}) over |= ((((p >> shift) & 0xFF) * a * 2 + 255) / 510) << shift;
      // ASSERT ends the test at the first wrong pixel; there are 144000 of them, and a general
      // fault would otherwise print a message for each.
      ASSERT_EQ(over, opaque_[f].pixels[i]) << "frame " << f << " pixel " << i;
      clearPixels += a == 0;
      partial += a > 0 && a < 255;
    }
  EXPECT_GT(clearPixels, clear_.size() * kWidth * kHeight / 2) << "black is transparent";
  EXPECT_GT(partial, 0u) << "antialiased edges are partly transparent";

  // Like the case of the codec test, with the decoder to force, if any, and a limit on the alpha
  // error in place of a minimum closeness.
  struct Case {
    std::string name;
    std::vector<std::string> options, decoder;
    const char *codec, *profile, *pixels;
    int maxAlphaError;  // mean |alpha - PNG alpha| in steps of 1/255, times 10
  };
  // VP9 is expected to report plain yuv420p: its alpha is stored beside the colour stream, not as
  // a fourth plane of it. That is why the alpha_mode tag is checked and why libvpx has to be named
  // as the decoder.
  const std::vector<Case> cases = {
      {"clear.mov", {}, {}, "prores", "4444", "yuva444p12le", 5},
      {"clear.webm", {}, {"-c:v", "libvpx-vp9"}, "vp9", "Profile 0", "yuv420p", 60},
      {"clear.mkv", {}, {}, "ffv1", "", "bgra", 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options = c.options;
    options.push_back("--transparent");
    const std::string path = Render(c.name, options);
    auto stream = VideoStream(path);
    EXPECT_EQ(stream["codec_name"], c.codec) << c.name;
    if (*c.profile) {
      EXPECT_EQ(stream["profile"], c.profile) << c.name;
    }
    EXPECT_EQ(stream["pix_fmt"], c.pixels) << c.name;
    if (std::string(c.codec) == "vp9") {
      EXPECT_EQ(stream["TAG:alpha_mode"], "1") << "VP9 says it has alpha";
    }
    const std::string decoded = Decode(path, true, c.decoder);
    // Has to hold before the loop below, which indexes the bytes without further checks.
    ASSERT_EQ(decoded.size(), 10u * kWidth * kHeight * 4) << c.name;
    // Alpha is the fourth byte of each pixel, hence the + 3. If a video lost its alpha it would
    // decode as 255 everywhere, and with more than half the pixels clear the mean error would
    // exceed 127 steps, far beyond any limit in the table.
    double alphaError = 0;
    for (std::size_t f = 0; f < 10; ++f)
      for (std::size_t i = 0; i < clear_[f].pixels.size(); ++i)
        alphaError += std::abs(int{static_cast<unsigned char>(decoded[(f * kWidth * kHeight + i) * 4 + 3])} -
                               static_cast<int>(clear_[f].pixels[i] >> 24));
    // The sum becomes a mean over 144000 pixels, times 10: a sum of 72000 gives 5, half a step per
    // pixel. FFV1 has to reach exactly 0.
    EXPECT_LE(alphaError * 10 / (10.0 * kWidth * kHeight), c.maxAlphaError) << c.name;
  }
  const RunResult mp4 = testing::Run(kKelvane, {"render", input_, "-o", *folder_ / "clear.mp4", "--transparent"});
  EXPECT_EQ(mp4.status, 2);
  EXPECT_NE(mp4.err.find("cannot be transparent"), std::string::npos) << mp4.err;
}

// Every --transparent video kelvane accepts, in every container, with every
// codec and chroma, is decoded back (VP9 by libvpx, which reads its alpha):
// where the picture is black the alpha is clear, where it is bright it is
// near opaque. What cannot carry alpha with this ffmpeg is refused in one
// line as a mistake of the command line.
TEST_F(Videos, EveryTransparentVideoAcceptedCarriesItsAlpha) {
  // Counted so that a program refusing every combination could not pass; the total is checked
  // after the loops.
  int accepted = 0;
  for (const char* container : {"mp4", "mov", "mkv", "webm", "nut"})
    for (const char* codec : {"", "h264", "hevc", "vp9", "av1", "prores", "ffv1"})
      for (const char* chroma : {"", "420", "444"}) {
        const std::string name = std::string("alpha-") + (*codec ? codec : "default") + "-" +
                                 (*chroma ? chroma : "none") + "." + container;
        std::vector<std::string> arguments = {"render", input_, "-o", *folder_ / name, "--size", "160x90",
                                              "--fps", "10", "-q", "--transparent"};
        // An empty entry leaves the option off, so the defaults for each container are tried as
        // well as the named codecs and chromas.
        if (*codec) arguments.insert(arguments.end(), {"--codec", codec});
        if (*chroma) arguments.insert(arguments.end(), {"--chroma", chroma});
        // Must be skipped and not tried: an encoder that ffmpeg lacks ends kelvane with status 1,
        // while a refusal below has to be status 2.
        if (std::string(codec) == "av1" && !HasEncoder("libaom-av1")) continue;
        const RunResult run = testing::Run(kKelvane, arguments);
        if (run.status != 0) {
          // A refusal is an accepted outcome as long as it is a command line error, told in
          // exactly one line, with no output file left behind.
          EXPECT_EQ(run.status, 2) << name << ": " << run.err;
          EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << ": " << run.err;
          EXPECT_FALSE(fs::exists(*folder_ / name)) << name;
          continue;
        }
        ++accepted;
        // The decoder follows the codec found in the file, not the one asked for, because with no
        // --codec given a container may choose VP9 by itself.
        const std::string decoded = Decode(*folder_ / name, true,
                                           VideoStream(*folder_ / name)["codec_name"] == "vp9"
                                               ? std::vector<std::string>{"-c:v", "libvpx-vp9"}
                                               : std::vector<std::string>{});
        ASSERT_EQ(decoded.size(), 10u * kWidth * kHeight * 4) << name;
        std::size_t dark = 0, darkClear = 0, bright = 0, brightOpaque = 0;
        for (std::size_t f = 0; f < 10; ++f)
          for (std::size_t i = 0; i < opaque_[f].pixels.size(); ++i) {
            const std::uint32_t p = opaque_[f].pixels[i];
            const int alpha = static_cast<unsigned char>(decoded[(f * kWidth * kHeight + i) * 4 + 3]);
            const std::uint32_t brightest = std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF});
            // A video without alpha decodes as 255 throughout, so any lower value on black counts.
            // Pixels whose brightest channel lies between 1 and 191 join neither group, as their
            // alpha may be anywhere in between.
            if (brightest == 0) {
              ++dark;
              darkClear += alpha < 255;
            } else if (brightest >= 192) {
              ++bright;
              brightOpaque += alpha >= 128;
            }
          }
        // With an empty group the percentages below would compare 0 with 0 and pass.
        ASSERT_GT(dark, 0u);
        ASSERT_GT(bright, 0u);
        // Shares are compared in whole numbers: 95 of 100 black pixels give 9500 >= 9500 and pass.
        // The margin leaves room for lossy codecs, which smear alpha around edges.
        EXPECT_GE(darkClear * 100, dark * 95) << name << ": black is not transparent";
        EXPECT_GE(brightOpaque * 100, bright * 90) << name << ": light is not opaque";
      }
  // ProRes and FFV1 in .mov, .mkv and nut, VP9 in .webm and .mkv.
  EXPECT_GE(accepted, 20);
}

// At 30000/1001 frames per second, frame n holds the samples ending at
// floor(n * 44100 * 1001 / 30000) and is stamped n * 1001 / 30000 s exactly.
TEST_F(Videos, At2997FramesAreTimedExactly) {
  ScratchFolder here;
  const std::string input = here / "two.wav";
  WriteAudio(input, kWav16, 44100, 2, 2 * 44100, Sweep());
  // Both spellings must lead to the same exact fraction; taking 29.97 as 2997/100 would fail the
  // timing check below.
  for (const char* rate : {"29.97", "30000/1001"}) {
    // Matroska is absent because ffmpeg stamps it in whole milliseconds, which cannot express a
    // frame of 33.3667 ms exactly.
    for (const char* name : {"t.mp4", "t.mov", "t.nut"}) {
      const std::string path = here / name;
      const std::vector<std::string> arguments = {"render", input, "-o", name == std::string("t.nut") ? "-" : path,
                                                  "--size", "64x36", "--fps", rate, "-q"};
      std::vector<std::string> all = arguments;
      // Standard output has no extension to tell the container, so it has to be named.
      if (name == std::string("t.nut")) all.insert(all.end(), {"--format", "nut"});
      const RunResult run = testing::Run(kKelvane, all);
      ASSERT_EQ(run.status, 0) << run.err;
      if (name == std::string("t.nut")) WriteText(path, run.out);
      auto stream = VideoStream(path);
      EXPECT_EQ(stream["nb_read_frames"], "60") << name << " at " << rate << ": 2 s hold 59.94 frames, begun ones count";
      const auto slash = stream["time_base"].find('/');
      ASSERT_NE(slash, std::string::npos) << stream["time_base"];
      // The time base is a fraction of a second, such as 1/30000, and a timestamp counts multiples
      // of it.
      const std::int64_t tbNum = std::stoll(stream["time_base"].substr(0, slash)),
                         tbDen = std::stoll(stream["time_base"].substr(slash + 1));
      const RunResult frames = testing::Run(Tool("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                     "frame=pts", "-of", "csv=p=0", path});
      std::istringstream lines(frames.out);
      std::vector<std::int64_t> pts;
      // Blank lines are skipped because stoll throws when it finds no number.
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) pts.push_back(std::stoll(line));
      ASSERT_EQ(pts.size(), 60u) << name;
      std::sort(pts.begin(), pts.end());
      // Both sides are multiplied out so that the comparison stays in integers and is exact. With
      // a time base of 1/30000, frame 1 must be 1001 ticks after frame 0: 1001 * 1 * 30000 equals
      // 1 * 1001 * 30000. Subtracting pts[0] allows a constant offset at the start.
      for (std::int64_t n = 0; n < 60; ++n)
        ASSERT_EQ((pts[n] - pts[0]) * tbNum * 30000, n * 1001 * tbDen) << name << " frame " << n << " of time base "
                                                                        << stream["time_base"];
    }
  }
  // The frames are those of the same instants: a PNG sequence at 29.97 and
  // snapshots at each frame's last sample agree.
  ASSERT_EQ(testing::Run(kKelvane, {"render", input, "-o", here / "n%02d.png", "--size", "64x36", "--fps", "29.97", "-q"}).status, 0);
  // The numbering starts at 0, so sixty frames end with n59.
  EXPECT_TRUE(fs::exists(here / "n59.png"));
  EXPECT_FALSE(fs::exists(here / "n60.png"));
  for (const std::int64_t n : {1, 30, 59}) {
    // Multiplies first and divides last, which rounds down just once: frame 30 ends at sample
    // 44144, whereas rounding the 1471.47 samples of one frame first would give 44130.
    const std::int64_t end = n * 44100 * 1001 / 30000;
    char at[32], name[32];
    // A sample lasts about 22.7 microseconds, so nine decimals name it without doubt: sample 1471
    // is written as 0.033356009.
    std::snprintf(at, sizeof at, "%.9f", static_cast<double>(end) / 44100.0);
    std::snprintf(name, sizeof name, "n%02lld.png", static_cast<long long>(n));
    ASSERT_EQ(testing::Run(kKelvane, {"snapshot", input, "--at", at, "-o", here / "shot.png", "--size", "64x36"}).status, 0);
    // Compares the files byte for byte, so the two commands must encode the PNG alike as well as
    // draw the same picture.
    EXPECT_EQ(ReadFile(here / "shot.png"), ReadFile(here / name)) << "frame " << n << " ends at sample " << end;
  }
}

// -o - streams the video to standard output, for a pipe; the summary goes
// to standard error, and ffprobe reads the stream.
TEST_F(Videos, StandardOutputCarriesAStreamFfprobeReads) {
  // The second of each pair is ffprobe's own name for the format, which covers Matroska and WebM
  // together.
  for (const auto& [format, expected] : {std::pair{"matroska", "matroska,webm"}, std::pair{"nut", "nut"}}) {
    const RunResult run = testing::Run(kKelvane, {"render", input_, "-o", "-", "--format", format, "--size", "160x90", "--fps", "10"});
    ASSERT_EQ(run.status, 0) << run.err;
    // This run has no -q, so the summary is expected, and as the only text on standard error.
    EXPECT_EQ(run.err, "wrote standard output: 10 frames of 160x90 at 10 fps, 0:01.0\n");
    const std::string path = *folder_ / (std::string("stream.") + format);
    WriteText(path, run.out);
    auto stream = VideoStream(path);
    EXPECT_EQ(stream["format_name"], expected);
    EXPECT_EQ(stream["nb_read_frames"], "10");
    EXPECT_GE(Compare(Decode(path, false), opaque_).psnr, 30) << format;
  }
  // Never onto a terminal.
  Terminal terminal;
  ChildProgram kelvane =
      terminal.Start(Launch{.program = kKelvane, .arguments = {"render", input_, "-o", "-", "--format", "nut"}});
  // Reads before waiting: a child whose output nobody takes could block on a full terminal buffer
  // and never end.
  const std::string screen = terminal.ReadToEnd();
  // Status 1 and not the 2 of a mistaken command line, because streaming nut to - is valid and
  // only the destination is wrong.
  EXPECT_EQ(kelvane.Wait(), 1);
  EXPECT_NE(screen.find("standard output is a terminal"), std::string::npos) << screen;

  // A lossless codec shows that the stream passes through standard output unchanged, as the
  // decoded pixels must equal the PNGs exactly.
  const RunResult lossless = testing::Run(kKelvane, {"render", input_, "-o", "-", "--format", "nut", "--codec", "ffv1", "--size",
                                            "160x90", "--fps", "10", "-q"});
  ASSERT_EQ(lossless.status, 0);
  WriteText(*folder_ / "lossless.nut", lossless.out);
  EXPECT_EQ(Compare(Decode(*folder_ / "lossless.nut", false), opaque_).psnr, 99);
}

// A reader of -o - that stops first (ffprobe, head) ends kelvane as it ends
// any filter: quietly, by SIGPIPE, after nothing more than it had written.
TEST_F(Videos, AReaderThatStopsFirstEndsTheRenderQuietly) {
  ScratchFolder here;
  const std::string input = here / "long.wav";
  WriteAudio(input, kWav16, 44100, 2, 20 * 44100, Sweep());
  for (const char* format : {"nut", "matroska"}) {
    int pipe[2];
    // Close-on-exec keeps the child from inheriting the reading end. If it held one itself,
    // closing ours would leave a reader in place and SIGPIPE would never come.
    ASSERT_EQ(pipe2(pipe, O_CLOEXEC), 0);
    ChildProgram kelvane(Launch{.program = kKelvane,
                                .arguments = {"render", input, "-o", "-", "--format", format, "--size", "160x90"},
                                .output = pipe[1],
                                .errors = here / "errors"});
    // The child has its own copy of the writing end. Keeping this one open would make the read
    // below wait for ever if the child ended early.
    close(pipe[1]);
    // Far less than 20 s of sound and pictures, which will not fit in the pipe.
    char start[4096];
    std::size_t got = 0;
    // A read from a pipe may return fewer bytes than asked for, so it repeats until 4096 have
    // come, the stream ends or an error occurs.
    for (ssize_t n; got < sizeof start && (n = read(pipe[0], start + got, sizeof start - got)) > 0;)
      got += static_cast<std::size_t>(n);
    EXPECT_EQ(got, sizeof start) << format;
    // From here on nobody reads the pipe, and the child's next write raises SIGPIPE.
    close(pipe[0]);
    // Death by a signal is reported as a shell does it, 128 plus the signal's number: 141 for
    // SIGPIPE on Linux.
    EXPECT_EQ(kelvane.Wait(), 128 + SIGPIPE) << format << ": " << ReadFile(here / "errors");
    EXPECT_EQ(ReadFile(here / "errors"), "") << format;
  }
}

// Every combination that cannot work is refused in one line before any
// work, leaving nothing behind; an encoder this ffmpeg lacks is named.
TEST_F(Videos, ImpossibleCombinationsAreRefusedBeforeWork) {
  ScratchFolder here;
  // Compared with the folder's entries at the very end, to show that neither the refusals nor the
  // missing encoder left a file.
  const std::vector<std::string> before = here.Entries();
  // The options to add after the input, and a text that the error message must contain.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-o", here / "x.mp4", "--codec", "prores"}, "--codec prores does not go in .mp4; it goes in .mov, .mkv, nut"},
      {{"-o", here / "x.webm", "--codec", "h264"}, "--codec h264 does not go in .webm"},
      {{"-o", here / "x.mov", "--codec", "ffv1"}, "--codec ffv1 does not go in .mov"},
      {{"-o", here / "x.mp4", "--transparent"}, "an .mp4 video cannot be transparent"},
      {{"-o", here / "x.mkv", "--transparent", "--codec", "hevc"}, "--codec hevc has no alpha"},
      {{"-o", here / "x.mp4", "--transparent", "--codec", "vp9"}, "--codec vp9 keeps its alpha only in .mkv, .webm"},
      {{"-o", "-", "--format", "nut", "--transparent", "--codec", "vp9"}, "vp9 keeps its alpha only in .mkv, .webm"},
      {{"-o", here / "x.avi"}, "cannot tell what to make of"},
      {{"-o", here / "x.webm", "--transparent", "--chroma", "444"}, "VP9 carries alpha at 4:2:0 only"},
      {{"-o", here / "x.mov", "--codec", "prores", "--chroma", "420"}, "ProRes has no 4:2:0"},
      {{"-o", here / "x.mkv", "--codec", "ffv1", "--quality", "50"}, "--quality does not apply to ffv1"},
      {{"-o", here / "x.webm", "--preset", "slow"}, "--preset is for h264 and hevc, not vp9"},
      {{"-o", here / "f%03d.png", "--preset", "slow"}, "are for videos"},
      {{"-o", here / "f%03d.png", "--chroma", "444"}, "are for videos"},
      {{"-o", "-"}, "needs --format matroska or --format nut"},
      {{"-o", "-", "--format", "mp4"}, "--format must be matroska or nut"},
      {{"-o", here / "x.mkv", "--format", "nut"}, "--format names the container of -o -"},
  };
  for (const auto& [options, says] : cases) {
    std::vector<std::string> arguments = {"render", input_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const RunResult run = testing::Run(kKelvane, arguments);
    EXPECT_EQ(run.status, 2) << says;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
  }
  // An ffmpeg without the AV1 encoder.
  fs::create_directory(here / "bin");
  WriteText(here / "bin/ffmpeg", "#!/bin/sh\nexec " + Tool("ffmpeg") + " \"$@\" | grep -v libaom-av1\n");
  // Without the execute permission the script could not be started as a program.
  fs::permissions(here / "bin/ffmpeg", fs::perms::owner_all);
  // The changed PATH makes kelvane find the script under the name ffmpeg; the message below has to
  // give that path.
  const RunResult av1 = testing::Run(kKelvane, {"render", input_, "-o", here / "x.webm", "--codec", "av1"}, {"PATH=" + here / "bin"});
  // The command line is valid here and the ffmpeg at hand is what falls short, hence 1 and not 2.
  EXPECT_EQ(av1.status, 1);
  EXPECT_EQ(av1.err, "kelvane: this ffmpeg (" + here / "bin/ffmpeg" + ") has no encoder libaom-av1, which --codec av1 needs\n");
  // The script's folder belongs to the test and has to go before the entries are compared.
  fs::remove_all(here / "bin");
  EXPECT_EQ(here.Entries(), before);
}

}  // namespace
}  // namespace kelvane::testing
