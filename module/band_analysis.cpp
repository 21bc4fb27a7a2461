#include <cmath>
#include <cstdlib>

#include "module/module.h"
#include "module/power.h"

namespace kelvane {

double BandCoefficients[kBandCount];

void ModuleInit() {
  // Neighbouring entries share one exponent, so the table spans about seven
  // octaves of resonator frequency on a logarithmic scale.
  for (int i = 0; i < kBandCount; ++i)
    BandCoefficients[i] = ReferencePower(1.02, static_cast<double>(i / 2 - 470));
}

double ResonatorLevel(const std::int8_t* channel, double k) {
  // The spring constant must be positive: an unfilled table would otherwise
  // divide by zero below and feed NaNs into the picture.
  if (!(k > 0.0)) return 0.0;
  double p = 0.0, v = 0.0;
  // Sample 511 is never read. Each update uses the value the previous one left.
  for (int n = 0; n < 511; ++n) {
    p = p + v;
    v = v + channel[n];
    v = v - p * k;
  }
  p = p + v / 2.0;  // half-step correction
  const double amplitude = std::sqrt(v * v / k + p * p);
  return ReferencePower(k, 0.7) * amplitude;
}

double MeanAbsLevel(const std::int8_t* channel) {
  double sum = 0.0;
  for (int n = 0; n < 512; ++n) sum += std::abs(static_cast<int>(channel[n]));
  return sum / 512.0;
}

}  // namespace kelvane
