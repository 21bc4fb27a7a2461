#include "suite_cases.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace kelvane::frame_suite {
namespace {

constexpr int kSamples = 512;
constexpr double kPi = 3.14159265358979323846;

// sin(2 pi turns) by its Taylor series on [-pi, pi]: a C runtime's sin may
// round differently from glibc's, these operations may not.
double Sine(double turns) {
  const double t = turns - std::floor(turns + 0.5);  // floor is exact everywhere
  const double x = 2.0 * kPi * t;
  double term = x, sum = x;
  for (int n = 1; n <= 12; ++n) {
    term = term * (-x * x) / static_cast<double>((2 * n) * (2 * n + 1));
    sum = sum + term;
  }
  return sum;
}

// Rounds to the nearest sample value; values beyond the range clamp.
std::int8_t ToSample(double value) {
  if (!(value > -128.0)) return -128;
  if (!(value < 127.0)) return 127;
  return static_cast<std::int8_t>(static_cast<int>(std::floor(value + 0.5)));
}

// A sum of sines, frequencies in cycles per sample.
struct Partial {
  double frequency, amplitude, phase;
};

void FillSines(std::int8_t* channel, std::initializer_list<Partial> partials) {
  for (int n = 0; n < kSamples; ++n) {
    double value = 0.0;
    for (const Partial& p : partials) value = value + p.amplitude * Sine(p.frequency * n + p.phase);
    channel[n] = ToSample(value);
  }
}

// Full-scale uniform noise from a 32-bit xorshift generator.
void FillNoise(std::int8_t* channel, std::uint32_t seed) {
  std::uint32_t state = seed;
  for (int n = 0; n < kSamples; ++n) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    channel[n] = static_cast<std::int8_t>(static_cast<int>(state >> 24) - 128);
  }
}

SuiteSignal Silent(const char* name) {
  SuiteSignal signal{name, HostFrame{}};
  signal.hostFrame.hostWord = 0xDEADBEEFu;  // the player's own; the module ignores it
  return signal;
}

}  // namespace

std::vector<SuiteSignal> SuiteSignals() {
  std::vector<SuiteSignal> signals;
  signals.push_back(Silent("silence"));

  // Impulses: samples 0 and 510 are the first and last read, 511 never is.
  SuiteSignal first = Silent("impulses-0-510");
  first.hostFrame.samples[0][0] = 100;
  first.hostFrame.samples[1][510] = -100;
  signals.push_back(first);
  SuiteSignal last = Silent("impulses-255-511");
  last.hostFrame.samples[0][511] = 127;
  last.hostFrame.samples[1][255] = -128;
  signals.push_back(last);

  // The table spans about 0.0015 to 0.232 cycles per sample.
  SuiteSignal low = Silent("sines-low");
  FillSines(low.hostFrame.samples[0], {{0.002, 100.0, 0.0}});
  FillSines(low.hostFrame.samples[1], {{0.0045, 60.0, 0.25}, {0.008, 40.0, 0.1}});
  signals.push_back(low);
  SuiteSignal middle = Silent("sines-middle");
  FillSines(middle.hostFrame.samples[0], {{0.018, 90.0, 0.0}, {0.04, 30.0, 0.5}});
  FillSines(middle.hostFrame.samples[1], {{1.0 / 6.0, 100.0, 0.125}});
  signals.push_back(middle);
  SuiteSignal high = Silent("sines-high");
  FillSines(high.hostFrame.samples[0], {{0.21, 110.0, 0.3}});
  FillSines(high.hostFrame.samples[1], {{0.232, 70.0, 0.0}, {0.12, 50.0, 0.7}});
  signals.push_back(high);

  SuiteSignal noise = Silent("noise-loud");
  FillNoise(noise.hostFrame.samples[0], 0x12345678u);
  FillNoise(noise.hostFrame.samples[1], 0x9E3779B9u);
  signals.push_back(noise);

  // Full scale at the band of coefficient 1 and at a quarter of the rate:
  // levels far beyond the clamps at row 1 and row height - 2.
  SuiteSignal square = Silent("square-loud");
  for (int n = 0; n < kSamples; ++n) {
    square.hostFrame.samples[0][n] = n % 6 < 3 ? 127 : -128;
    square.hostFrame.samples[1][n] = n % 4 < 2 ? -128 : 127;
  }
  signals.push_back(square);

  SuiteSignal chirp = Silent("chirp");
  for (int n = 0; n < kSamples; ++n) {
    chirp.hostFrame.samples[0][n] = static_cast<std::int8_t>((n * n / 7) % 200 - 100);
    chirp.hostFrame.samples[1][n] = static_cast<std::int8_t>((n * n / 3) % 160 - 80);
  }
  signals.push_back(chirp);
  return signals;
}

std::string SuiteShape::Name() const {
  return std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(pitch);
}

std::size_t SuiteShape::BufferWords() const {
  return static_cast<std::size_t>(std::abs(pitch)) * static_cast<std::size_t>(height);
}

std::size_t SuiteShape::FirstPixel() const {
  return pitch >= 0 ? 0 : static_cast<std::size_t>(-pitch) * static_cast<std::size_t>(height - 1);
}

std::vector<SuiteShape> SuiteShapes() {
  return {
      {320, 240, 320},    {640, 480, 640},   {12, 20, 12},      {1, 6, 1},   {18, 2, 18},
      {19, 24, 19},       {333, 200, 340},   {320, 240, -320},  {1920, 1080, 1920},
  };
}

bool RendersSignal(const SuiteShape& shape, const SuiteSignal& signal) {
  if (shape.width < 1920) return true;
  return signal.name == "noise-loud" || signal.name == "chirp";
}

}  // namespace kelvane::frame_suite
