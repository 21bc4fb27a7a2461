// A resampler begun afresh at the point the grid gives for a target gives,
// from the target on, the words of one run from the start, at every rate
// the grid is found for; begun one phase later it does not, so the words
// compared tell a misplaced start.
#include "resampler_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include "audio/sample_source.h"
#include "resampler.h"
#include "support/seeded_random.h"

namespace kelvane::program {
namespace {

constexpr std::int64_t kCompared = 20000;  // output samples from the target on

float Signal(std::int64_t word) {
  testing::Seeded seeded(static_cast<std::uint64_t>(word));
  return static_cast<float>(seeded.Uniform(-0.5, 0.5));
}

// The words of output samples [from, from + count) of a resampler fed the
// signal from input sample `begin` on, counted from its own first output.
std::vector<std::uint32_t> Resampled(int rate, std::int64_t begin, std::int64_t from, std::int64_t count) {
  constexpr std::size_t kBlock = 4096;
  Resampler resampler(rate);
  std::vector<float> input(2 * kBlock), output(2 * kBlock);
  std::vector<std::uint32_t> words;
  std::int64_t given = 0;
  for (std::int64_t at = begin; given < from + count; at += static_cast<std::int64_t>(kBlock)) {
    for (std::size_t i = 0; i < 2 * kBlock; ++i) input[i] = Signal(2 * at + static_cast<std::int64_t>(i));
    for (std::size_t done = 0; done < kBlock && given < from + count;) {
      std::size_t used = 0;
      const std::size_t got = resampler.Process(input.data() + 2 * done, kBlock - done, &used, output.data(), kBlock);
      for (std::size_t k = 0; k < got; ++k, ++given)
        if (given >= from && given < from + count)
          for (int c = 0; c < 2; ++c) words.push_back(std::bit_cast<std::uint32_t>(output[2 * k + c]));
      done += used;
    }
  }
  return words;
}

struct Target {
  double seconds;
  bool point;  // a point must be found; elsewhere one found must hold
};

struct GridCase {
  const char* name;
  int rate;
  std::vector<Target> targets;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class RestartPoints : public ::testing::TestWithParam<GridCase> {};

TEST_P(RestartPoints, GiveTheWordsOfARunFromTheStart) {
  const GridCase& c = GetParam();
  const std::int64_t phase = c.rate / std::gcd(c.rate, static_cast<int>(kSampleRate));  // input samples a phase apart
  // The point for `target`, checked; nothing where there is none.
  const auto check = [&](std::int64_t target) -> std::optional<RestartPoint> {
    SCOPED_TRACE("target " + std::to_string(target));
    const std::optional<RestartPoint> point = RestartBefore(c.rate, target);
    if (!point) return point;
    EXPECT_GT(point->output, 0);
    EXPECT_LE(point->output, target);
    EXPECT_EQ(point->input * kSampleRate, point->output * c.rate);
    const std::vector<std::uint32_t> whole = Resampled(c.rate, 0, target, kCompared);
    EXPECT_EQ(Resampled(c.rate, point->input, target - point->output, kCompared), whole)
        << "begun at input " << point->input;
    const std::int64_t later = point->input + phase, laterOutput = later * kSampleRate / c.rate;
    EXPECT_NE(Resampled(c.rate, later, target - laterOutput, kCompared), whole) << "begun a phase later";
    return point;
  };
  for (const Target& t : c.targets) {
    const std::optional<RestartPoint> point = check(std::llround(t.seconds * kSampleRate));
    if (t.point) {
      EXPECT_TRUE(point.has_value()) << t.seconds << " s";
    }
    // Just past a point, where it has not settled: an earlier one.
    if (point) {
      for (const std::int64_t past : {0, 300, 1000}) check(point->output + past);
    }
  }
}

// Soon after two points in, where the grid is first tried, and well past;
// at 8 kHz its step is 8.6 minutes, and at 7,350 Hz the grid watched fails
// its trial.
INSTANTIATE_TEST_SUITE_P(
    , RestartPoints,
    ::testing::Values(GridCase{"Rate48000", 48000, {{2.8, true}, {9.71, true}, {61.3, true}}},
                      GridCase{"Rate96000", 96000, {{2.8, true}, {40.02, true}}},
                      GridCase{"Rate32000", 32000, {{0.9, true}, {30.5, true}}},
                      GridCase{"Rate22050", 22050, {{0.2, true}, {30.01, true}}},
                      GridCase{"Rate8000", 8000, {{60.0, false}, {1040.0, true}}},
                      GridCase{"Rate7350", 7350, {{30.0, false}}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kelvane::program
