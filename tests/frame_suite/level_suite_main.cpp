// level_suite: the module's analysis, run in this process on the suite's
// signals, written to a dump as doubles: the coefficient table, the level of
// every band for each channel, and the power function on many other inputs.
//
//   level_suite DUMP
//
// Built, like frame_suite, for Linux and for 32-bit Windows: pixels hide
// differences of an ulp that these values show.
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "module/module.h"
#include "module/power.h"
#include "suite_cases.h"
#include "suite_dump.h"

namespace kelvane::frame_suite {
namespace {

// Operands of the power function made from their bits, so that no C runtime
// function takes part.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  // 2^e (1 + m), m a random fraction of 52 bits.
  double Scaled(int e) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(e + 1023) << 52 | (Next() >> 12));
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

// x^y over bases and exponents of every kind: moderate ones, tiny bases,
// negative bases with integer exponents, weights of coefficients, and any
// bits at all (zeros, infinities, NaNs, subnormals).
std::vector<double> PowerSamples(std::size_t rounds) {
  Operands r(0x0123456789ABCDEFull);
  std::vector<double> powers;
  // One operand at a time: the order in which a call's arguments are
  // evaluated is the compiler's, and both builds must draw the same operands.
  const auto power = [&](double x, double y) { powers.push_back(Power(x, y)); };
  for (std::size_t i = 0; i < rounds; ++i) {
    double x = r.Scaled(r.Below(129) - 64);
    double y = r.Scaled(r.Below(7) - 3);
    power(x, r.Below(2) ? y : -y);
    x = r.Scaled(r.Below(60) - 1022);
    power(x, r.Scaled(-1 - r.Below(4)));
    x = -r.Scaled(r.Below(9) - 4);
    power(x, static_cast<double>(r.Below(41) - 20));
    power(r.Scaled(r.Below(16) - 14), 0.7);
    x = std::bit_cast<double>(r.Next());
    power(x, std::bit_cast<double>(r.Next()));
  }
  return powers;
}

int Run(const std::string& dumpPath) {
  DumpWriter dump(dumpPath);
  ModuleInit();
  dump.Doubles("coefficients", BandCoefficients, kBandCount);

  std::vector<double> levels(kBandCount);
  for (const SuiteSignal& signal : SuiteSignals()) {
    for (int channel = 0; channel < 2; ++channel) {
      for (int i = 0; i < kBandCount; ++i)
        levels[i] = ResonatorLevel(signal.hostFrame.samples[channel], BandCoefficients[i]);
      dump.Doubles("levels " + signal.name + (channel == 0 ? " upper" : " lower"), levels.data(),
                   kBandCount);
    }
    const double meanAbs[2] = {MeanAbsLevel(signal.hostFrame.samples[0]), MeanAbsLevel(signal.hostFrame.samples[1])};
    dump.Doubles("mean abs " + signal.name, meanAbs, 2);
  }

  // The power function itself, beyond the inputs the display uses.
  const std::vector<double> powers = PowerSamples(40000);
  dump.Doubles("power", powers.data(), static_cast<std::uint32_t>(powers.size()));

  if (!dump.Close()) {
    std::fprintf(stderr, "level_suite: cannot write %s\n", dumpPath.c_str());
    return 1;
  }
  std::printf("level_suite: analysis of %zu signals into %s\n", SuiteSignals().size(), dumpPath.c_str());
  return 0;
}

}  // namespace
}  // namespace kelvane::frame_suite

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: level_suite DUMP\n", stderr);
    return 2;
  }
  return kelvane::frame_suite::Run(argv[1]);
}
