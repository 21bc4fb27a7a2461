// The resonator analysis: the coefficient and weight tables (ModuleInit) and the level of a band.
#include <cmath>
#include <cstdlib>

#include "module/module.h"
#include "module/power.h"

namespace kelvane {

double BandCoefficients[kBandCount];
double BandWeights[kBandCount];

void ModuleInit() {
  // Neighbouring entries share one exponent, so the table spans about seven
  // octaves of resonator frequency on a logarithmic scale.
  for (int i = 0; i < kBandCount; ++i) {
    BandCoefficients[i] = Power(1.02, static_cast<double>(i / 2 - 470));
    BandWeights[i] = Power(BandCoefficients[i], 0.7);
  }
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
  return Power(k, 0.7) * amplitude;
}

void ResonatorLevels(const HostFrame* frame, double k, double weight, double* first, double* second) {
  if (!(k > 0.0)) {
    *first = *second = 0.0;
    return;
  }
  const std::int8_t* a = frame->samples[0];
  const std::int8_t* b = frame->samples[1];
  // The two channels' resonators side by side: the same operations in the
  // same order as ResonatorLevel, interleaved so that neither waits on the
  // other's chain of dependent steps.
  double pa = 0.0, va = 0.0, pb = 0.0, vb = 0.0;
  for (int n = 0; n < 511; ++n) {
    pa = pa + va;
    pb = pb + vb;
    va = va + a[n];
    vb = vb + b[n];
    va = va - pa * k;
    vb = vb - pb * k;
  }
  pa = pa + va / 2.0;
  pb = pb + vb / 2.0;
  *first = weight * std::sqrt(va * va / k + pa * pa);
  *second = weight * std::sqrt(vb * vb / k + pb * pb);
}

double MeanAbsLevel(const std::int8_t* channel) {
  double sum = 0.0;
  for (int n = 0; n < 512; ++n) sum += std::abs(static_cast<int>(channel[n]));
  return sum / 512.0;
}

}  // namespace kelvane
