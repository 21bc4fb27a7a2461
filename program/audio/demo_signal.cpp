#include "audio/demo_signal.h"

#include <cmath>
#include <algorithm>
#include <iterator>
#include <numbers>
#include <vector>

namespace kelvane::program {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kBeat = 0.25;  // seconds per eighth note at 120 beats a minute

// Semitones above A3 (220 Hz): a pentatonic line that climbs over the piece.
constexpr int kMelody[] = {0,  3,  5,  7,  10, 12, 10, 7,  5,  7,  10, 12, 15, 17, 19, 22,
                           24, 22, 19, 17, 15, 19, 22, 24, 27, 29, 31, 34, 36, 34, 31, 29,
                           27, 24, 22, 19, 17, 15, 12, 10, 7,  12, 15, 19, 24, 27, 31, 36};
constexpr int kBass[] = {0, 0, 7, 5, 3, 3, 10, 7};  // semitones above A1 (55 Hz), a note per beat pair

double Semitones(double base, int steps) { return base * std::pow(2.0, steps / 12.0); }

// Decaying pluck: a short attack, then an exponential fall.
double Pluck(double t, double decay) { return std::min(1.0, t * 400.0) * std::exp(-t * decay); }

// A tone with two overtones, so it lights neighbouring bands too.
double Tone(double frequency, double t) {
  const double phase = kTwoPi * frequency * t;
  return std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase);
}

// Uniform noise in -1..1 from the sample index alone.
double Noise(std::int64_t n, std::uint32_t salt) {
  std::uint64_t h = static_cast<std::uint64_t>(n) * 0x9E3779B97F4A7C15ull + salt;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return static_cast<double>(h >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

// Loud and quiet passages: swells over the first half, a hush, a loud finish
// and a fade.
double Dynamics(double t) {
  if (t < 4.0) return 0.35 + 0.65 * t / 4.0;
  if (t < 6.0) return 1.0 - 0.75 * (t - 4.0) / 2.0;
  if (t < 7.0) return 0.25;
  if (t < 10.0) return 0.25 + 0.75 * std::min(1.0, (t - 7.0) / 1.0);
  return std::max(0.0, 1.0 - (t - 10.0) / 2.0);
}

// An exponential glide from 80 Hz to 9 kHz over the piece, in closed form.
double Glide(double t) {
  constexpr double f0 = 80.0, f1 = 9000.0, length = kDemoLength / static_cast<double>(kDemoRate);
  const double rate = std::log(f1 / f0) / length;
  return std::sin(kTwoPi * f0 * (std::exp(rate * t) - 1.0) / rate);
}

void Sample(std::int64_t n, float* left, float* right) {
  if (n < 0 || n >= kDemoLength) {
    *left = *right = 0.0f;
    return;
  }
  const double t = static_cast<double>(n) / kDemoRate;
  const int beat = static_cast<int>(t / kBeat);
  const double inBeat = t - beat * kBeat;
  const double melody =
      Tone(Semitones(220.0, kMelody[beat % std::size(kMelody)]), t) * Pluck(inBeat, 5.0);
  const int bassNote = kBass[(beat / 2) % std::size(kBass)];
  const double inBass = t - (beat / 2) * 2 * kBeat;
  const double bass = Tone(Semitones(55.0, bassNote), t) * Pluck(inBass, 2.5);
  // Off-beat bursts of noise, brighter on the right.
  const double hat = (beat % 2 == 1) ? Noise(n, 1) * Pluck(inBeat, 40.0) : 0.0;
  const double glide = Glide(t);
  const double gain = Dynamics(t);

  const double l = 0.45 * melody + 0.35 * bass + 0.15 * hat + 0.20 * glide;
  const double r = 0.20 * melody + 0.50 * bass + 0.30 * hat + 0.25 * Glide(t * 0.97);
  *left = static_cast<float>(gain * l / 1.2);
  *right = static_cast<float>(gain * r / 1.2);
}

class DemoStream : public SampleStream {
 public:
  explicit DemoStream(std::int64_t first) : position_(first) {}

  std::size_t Read(float* stereo, std::size_t count) override {
    const auto n = static_cast<std::size_t>(
        std::clamp<std::int64_t>(kDemoLength - position_, 0, static_cast<std::int64_t>(count)));
    left_.resize(n);
    right_.resize(n);
    DemoSignal(position_, n, left_.data(), right_.data());
    for (std::size_t i = 0; i < n; ++i) {
      stereo[2 * i] = left_[i];
      stereo[2 * i + 1] = right_[i];
    }
    position_ += static_cast<std::int64_t>(n);
    return n;
  }

 private:
  std::int64_t position_;
  std::vector<float> left_, right_;
};

}  // namespace

std::unique_ptr<SampleStream> DemoSource::Open(std::int64_t first) const {
  return std::make_unique<DemoStream>(first);
}

void DemoSignal(std::int64_t first, std::size_t count, float* left, float* right) {
  for (std::size_t i = 0; i < count; ++i)
    Sample(first + static_cast<std::int64_t>(i), &left[i], &right[i]);
}

}  // namespace kelvane::program
