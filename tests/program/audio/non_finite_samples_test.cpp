// Samples that are not numbers, and infinities, in a float WAV are silence
// in every output: the PNG frames and the videos of every container (their
// pictures and sound decoded back) are those of the same file with zeros
// there, at the module's rate and through the resampler. A finite sample
// far beyond any sound, which an AAC encoder refuses, is held at 2^20.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/program_test_support.h"

namespace kelvane::testing {
namespace {

const std::string kKelvane = KELVANE_PROGRAM;

// A second of sweeps as a float WAV, with `specials` written over a few
// samples of each channel.
void WriteWithSpecials(const std::string& path, int rate, const std::vector<float>& specials) {
  std::vector<float> samples;
  for (int n = 0; n < rate; ++n) {
    const double t = static_cast<double>(n) / rate;
    samples.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (300 * t + 900 * t * t))));
    samples.push_back(static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * 2500 * t)));
  }
  // Each special in both channels, a few apart, among the 512 samples that
  // frame 5 of a render at 8 fps shows.
  for (std::size_t i = 0; i < specials.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(rate * 5 / 8 - 300) + 37 * i;
    samples[2 * at] = specials[i];
    samples[2 * (at + 11) + 1] = specials[i];
  }
  WriteBytes(path, WavBytes(rate, 2, false, samples));
}

// What an output holds, decoded back: the PNG frames' bytes, or a video's
// frames of picture and sound as ffmpeg's per-frame checksums.
std::string Rendered(const std::string& input, const std::string& output, const ScratchFolder& folder) {
  std::vector<std::string> arguments = {"render", input, "--size", "64x36", "--fps", "8", "-q", "-y"};
  const bool png = output.ends_with(".png"), nut = output.ends_with(".nut");
  const std::string target = png ? folder / "frames-%02d.png" : folder / output;
  if (nut) {
    arguments.insert(arguments.end(), {"-o", "-", "--format", "nut"});
  } else {
    arguments.insert(arguments.end(), {"-o", target});
  }
  const RunResult run = testing::Run(kKelvane, arguments);
  EXPECT_EQ(run.status, 0) << input << " to " << output << ": " << run.err;
  if (png) {
    std::string frames;
    for (int n = 0; fs::exists(folder / ("frames-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".png")); ++n)
      frames += ReadFile(folder / ("frames-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".png"));
    return frames;
  }
  if (nut) WriteText(target, run.out);
  const RunResult decoded = testing::Run(Tool("ffmpeg"), {"-v", "error", "-i", target, "-f", "framemd5", "-"});
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  std::string frames;
  std::istringstream lines(decoded.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.starts_with("#")) frames += line + "\n";
  return frames;
}

TEST(NonFiniteSamples, AreSilenceInEveryOutput) {
  ScratchFolder folder;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int rate;
    std::vector<float> specials, expected;  // written over the samples, and what they read as
    std::vector<const char*> outputs;
  };
  const std::vector<const char*> every = {"frames.png", "a.mp4", "a.mov", "a.mkv", "a.webm", "a.nut"};
  const std::vector<Case> cases = {
      {"not a number and infinities", 44100, {nan, inf, -inf, -nan}, {0, 0, 0, 0}, every},
      {"through the resampler", 48000, {nan, inf, -inf}, {0, 0, 0}, {"frames.png", "a.mp4"}},
      {"far beyond any sound", 44100, {1e30f, -1e12f}, {1 << 20, -(1 << 20)}, {"frames.png", "a.mp4"}},
  };
  for (const Case& c : cases) {
    WriteWithSpecials(folder / "special.wav", c.rate, c.specials);
    WriteWithSpecials(folder / "expected.wav", c.rate, c.expected);
    for (const char* output : c.outputs) {
      const std::string special = Rendered(folder / "special.wav", output, folder);
      const std::string expected = Rendered(folder / "expected.wav", output, folder);
      EXPECT_FALSE(expected.empty()) << c.name << ", " << output;
      EXPECT_EQ(special, expected) << c.name << ", " << output;
    }
  }
}

}  // namespace
}  // namespace kelvane::testing
