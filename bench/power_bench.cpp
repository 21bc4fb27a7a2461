// The module's Power beside the C library's pow: on a band's weight k^0.7,
// on moderate operands, and the band weights of the table as ModuleInit
// makes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "module/module.h"
#include "module/power.h"

namespace kelvane {
namespace {

double CLibraryPow(double x, double y) { return std::pow(x, y); }

template <double (*Function)(double, double)>
void BM_BandWeight(benchmark::State& state) {
  ModuleInit();
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Function(BandCoefficients[index], 0.7));
    index = (index + 7) % kBandCount;
  }
}
BENCHMARK_TEMPLATE(BM_BandWeight, CLibraryPow);
BENCHMARK_TEMPLATE(BM_BandWeight, Power);

// x in 2^-64 .. 2^64, y in -8 .. 8, from a fixed sequence.
template <double (*Function)(double, double)>
void BM_ModerateOperands(benchmark::State& state) {
  std::vector<double> xs, ys;
  std::uint64_t s = 88172645463325252ull;
  for (int i = 0; i < 4096; ++i) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    xs.push_back(std::ldexp(1.0 + static_cast<double>(s >> 12) * 0x1p-52, static_cast<int>(s % 129) - 64));
    ys.push_back(static_cast<double>(s >> 11) * 0x1p-53 * 16.0 - 8.0);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Function(xs[i], ys[i]));
    i = (i + 1) % xs.size();
  }
}
BENCHMARK_TEMPLATE(BM_ModerateOperands, CLibraryPow);
BENCHMARK_TEMPLATE(BM_ModerateOperands, Power);

void BM_ModuleInit(benchmark::State& state) {
  for (auto _ : state) {
    ModuleInit();
    benchmark::DoNotOptimize(BandWeights);
  }
}
BENCHMARK(BM_ModuleInit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvane
