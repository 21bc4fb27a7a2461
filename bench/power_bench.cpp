// The weight of a band, k^0.7, through the C library's pow and through
// PortablePower, which the module uses where the C library is not glibc.
#include <benchmark/benchmark.h>

#include <cmath>

#include "module/module.h"
#include "module/power.h"

namespace kelvane {
namespace {

template <double (*Power)(double, double)>
void BM_BandWeight(benchmark::State& state) {
  ModuleInit();
  int index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Power(BandCoefficients[index], 0.7));
    index = (index + 7) % kBandCount;
  }
}

double CLibraryPow(double x, double y) { return std::pow(x, y); }

BENCHMARK_TEMPLATE(BM_BandWeight, CLibraryPow);
BENCHMARK_TEMPLATE(BM_BandWeight, PortablePower);

}  // namespace
}  // namespace kelvane
