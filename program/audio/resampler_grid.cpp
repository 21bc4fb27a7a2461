#include "resampler_grid.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <vector>

#include "audio/sample_source.h"
#include "common/error.h"
#include "resampler.h"

namespace kelvane::program {
namespace {

// Output taken at a time: more than libsoxr gives for one block.
constexpr std::size_t kOutputBlock = std::size_t{1} << 16;
// Blocks watched: the first, which also fills the filter, and sixteen after.
constexpr int kBlocksWatched = 17;
// A resampler that gives so few blocks in this much input has no grid
// worth having.
constexpr std::int64_t kWatchLimit = std::int64_t{1} << 18;
// The coarsest grid used (87 s at 48 kHz, 8.7 minutes at 8 kHz): its trial
// runs the resampler through two of its steps.
constexpr std::int64_t kLongestStep = std::int64_t{1} << 22;

struct Grid {
  std::int64_t step = 0;        // input samples between points; 0: none
  std::int64_t outputStep = 0;  // the same in output samples
  std::int64_t span = 0;        // input samples compared past a point in the trial
  std::int64_t settle = 0;      // output samples past a point before its words are sure
  bool tried = false;
};

// The input at which the resampler gives output, and the output it gives,
// fed one sample at a time: the greatest common divisors of the spacings of
// its blocks of output and of their sizes, past the first block.
struct Blocks {
  std::int64_t input = 0, output = 0;
};

Blocks Watch(int rate) {
  Resampler resampler(rate);
  std::vector<float> output(2 * kOutputBlock);
  const float sample[2] = {0.25f, -0.25f};
  Blocks blocks;
  std::int64_t fed = 0, last = -1;
  int seen = 0;
  while (seen < kBlocksWatched && fed < kWatchLimit) {
    std::size_t used = 0;
    auto got = static_cast<std::int64_t>(resampler.Process(sample, 1, &used, output.data(), kOutputBlock));
    if (used != 1) return {};
    ++fed;
    for (std::size_t more = static_cast<std::size_t>(got); more == kOutputBlock; got += static_cast<std::int64_t>(more))
      more = resampler.Process(sample, 0, &used, output.data(), kOutputBlock);
    if (got == 0) continue;
    if (last >= 0) {
      blocks.input = std::gcd(blocks.input, fed - last);
      blocks.output = std::gcd(blocks.output, got);
    }
    last = fed;
    ++seen;
  }
  return seen == kBlocksWatched ? blocks : Blocks{};
}

// The grid's step: input on the edges of the input's blocks, whose phase is
// whole (its output falls on a sample) and whose output falls on the edges
// of the output's blocks.
std::int64_t StepOf(const Blocks& blocks, int rate) {
  if (blocks.input <= 0 || blocks.output <= 0 || blocks.input > kLongestStep) return 0;
  const std::int64_t scaled = blocks.output * rate;
  const std::int64_t onOutputEdges = scaled / std::gcd(scaled, std::int64_t{kSampleRate});
  if (onOutputEdges > kLongestStep) return 0;
  const std::int64_t step = std::lcm(blocks.input, onOutputEdges);
  return step <= kLongestStep ? step : 0;
}

// Noise in [-0.5, 0.5), a hash of each word's index, so that a run can
// begin anywhere in it.
float Noise(std::uint64_t word) {
  std::uint64_t x = word * 0x9E3779B97F4A7C15ULL;
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ULL;
  x ^= x >> 32;
  return static_cast<float>(static_cast<double>(x >> 40) / 16777216.0 - 0.5);
}

// A fresh resampler fed the noise from input sample `from` to `to`; each
// piece of output is handed to take with the index of its first sample,
// counted from the resampler's first.
void Run(int rate, std::int64_t from, std::int64_t to,
         const std::function<void(std::int64_t, const float*, std::size_t)>& take) {
  constexpr std::size_t kInputBlock = 4096;
  Resampler resampler(rate);
  std::vector<float> input(2 * kInputBlock), output(2 * kOutputBlock);
  std::int64_t given = 0;
  for (std::int64_t at = from; at < to;) {
    const auto count = static_cast<std::size_t>(std::min(static_cast<std::int64_t>(kInputBlock), to - at));
    for (std::size_t i = 0; i < 2 * count; ++i) input[i] = Noise(static_cast<std::uint64_t>(2 * at) + i);
    for (std::size_t done = 0; done < count;) {
      std::size_t used = 0;
      const std::size_t got =
          resampler.Process(input.data() + 2 * done, count - done, &used, output.data(), kOutputBlock);
      take(given, output.data(), got);
      given += static_cast<std::int64_t>(got);
      done += used;
    }
    at += static_cast<std::int64_t>(count);
  }
}

// Copies what falls in [from, from + size / 2) samples into window.
void Keep(std::vector<float>& window, std::int64_t from, std::int64_t at, const float* samples, std::size_t count) {
  const std::int64_t size = static_cast<std::int64_t>(window.size() / 2);
  const std::int64_t first = std::max(at, from), last = std::min(at + static_cast<std::int64_t>(count), from + size);
  if (first < last)
    std::copy(samples + 2 * (first - at), samples + 2 * (last - at), window.begin() + 2 * (first - from));
}

// Whether fresh resamplers at the grid's first and second points give the
// words of a run from the start once they settle, within a quarter of what
// is compared; sets grid.settle, with room to spare: the last samples that
// differed may be followed by a few that agree by chance.
bool Trial(int rate, Grid& grid) {
  const std::int64_t compared = grid.span * kSampleRate / rate;  // output samples past each point
  std::vector<float> whole[2] = {std::vector<float>(2 * compared), std::vector<float>(2 * compared)};
  std::int64_t wholeGiven = 0;
  Run(rate, 0, 2 * grid.step + grid.span, [&](std::int64_t at, const float* samples, std::size_t count) {
    for (int k = 0; k < 2; ++k) Keep(whole[k], (k + 1) * grid.outputStep, at, samples, count);
    wholeGiven = at + static_cast<std::int64_t>(count);
  });
  std::int64_t settled = 0;
  for (int k = 1; k <= 2; ++k) {
    std::vector<float> fresh;
    Run(rate, k * grid.step, k * grid.step + grid.span, [&](std::int64_t at, const float* samples, std::size_t count) {
      const std::int64_t n = std::min(static_cast<std::int64_t>(count), compared - at);
      if (n > 0) fresh.insert(fresh.end(), samples, samples + 2 * n);
    });
    const std::int64_t n = std::min({static_cast<std::int64_t>(fresh.size() / 2), compared,
                                     wholeGiven - k * grid.outputStep});
    if (n < compared / 2) return false;
    std::int64_t differs = 0;  // one past the last sample that differs
    for (std::int64_t j = 0; j < 2 * n; ++j)
      if (std::bit_cast<std::uint32_t>(fresh[static_cast<std::size_t>(j)]) !=
          std::bit_cast<std::uint32_t>(whole[k - 1][static_cast<std::size_t>(j)]))
        differs = j / 2 + 1;
    if (differs > n / 4) return false;
    settled = std::max(settled, differs);
  }
  grid.settle = 2 * settled + 1024;
  return true;
}

}  // namespace

std::optional<RestartPoint> RestartBefore(int rate, std::int64_t target) {
  static std::mutex mutex;
  static std::map<int, Grid> grids;
  const std::lock_guard lock(mutex);
  const auto [it, added] = grids.try_emplace(rate);
  Grid& grid = it->second;
  try {
    if (added) {
      const Blocks blocks = Watch(rate);
      grid.step = StepOf(blocks, rate);
      grid.outputStep = grid.step * kSampleRate / rate;
      // 32 blocks of input, or of output, and half a second.
      const std::int64_t outputBlock = (blocks.output * rate + kSampleRate - 1) / kSampleRate;
      grid.span = 32 * std::max(blocks.input, outputBlock) + rate / 2;
    }
    if (grid.step == 0 || target < grid.outputStep) return std::nullopt;
    // The trial costs a run through two steps, about what reading to such
    // a target from the start costs.
    if (!grid.tried && target < 2 * grid.outputStep) return std::nullopt;
    if (!grid.tried) {
      grid.tried = true;
      if (!Trial(rate, grid)) grid.step = 0;
    }
  } catch (const Error&) {
    grid.step = 0;  // a resampler that fails here fails where it is used, and says so there
  }
  if (grid.step == 0) return std::nullopt;
  const std::int64_t k = (target - grid.settle) / grid.outputStep;
  if (k <= 0) return std::nullopt;
  return RestartPoint{k * grid.step, k * grid.outputStep};
}

}  // namespace kelvane::program
