#include "display_golden_cases.h"

#include <cmath>
#include <initializer_list>
#include <stdexcept>

#include "module/module.h"
#include "support/seeded_random.h"

namespace kelvane::goldens {
namespace {

constexpr int kSamples = 512;

// sin(2 pi t) from a Taylor series after reducing t to [-1/2, 1/2]: only
// additions, multiplications and divisions, so that no C library's own
// rounding of sin can move a sample.
double SineOfTurns(double t) {
  const double x = 6.283185307179586 * (t - std::floor(t + 0.5));
  const double xx = x * x;
  double term = x, sum = x;
  for (int n = 1; n <= 13; ++n) {
    term = -term * xx / ((2.0 * n) * (2.0 * n + 1.0));
    sum = sum + term;
  }
  return sum;
}

// Nearest sample; beyond the range it clips, as a loud recording does.
std::int8_t Clip(double v) {
  if (!(v >= -128.0)) return -128;
  if (!(v <= 127.0)) return 127;
  return static_cast<std::int8_t>(std::floor(v + 0.5));
}

struct Tone {
  double cyclesPerSample, amplitude;
};

// A sum of tones under an envelope that is multiplied by decay every sample.
void Tones(std::int8_t* channel, std::initializer_list<Tone> tones, double decay = 1.0) {
  double envelope = 1.0;
  for (int n = 0; n < kSamples; ++n) {
    double v = 0.0;
    for (const Tone& tone : tones) v = v + tone.amplitude * SineOfTurns(tone.cyclesPerSample * n);
    channel[n] = Clip(envelope * v);
    envelope = envelope * decay;
  }
}

}  // namespace

std::string GoldenCase::Name() const {
  std::string name = signal + "_" + std::to_string(width) + "x" + std::to_string(height);
  if (pitch != width) name += pitch < 0 ? "_pitchminus" + std::to_string(-pitch) : "_pitch" + std::to_string(pitch);
  return name;
}

HostFrame GoldenSignal(const std::string& signal) {
  HostFrame frame{};
  frame.hostWord = 0x13579BDFu;
  std::int8_t* first = frame.samples[0];
  std::int8_t* second = frame.samples[1];
  if (signal == "noise") {
    // Full-scale noise, a different sequence in each channel.
    testing::Seeded random(12);
    for (int n = 0; n < kSamples; ++n) first[n] = static_cast<std::int8_t>(random.In(-128, 127));
    for (int n = 0; n < kSamples; ++n) second[n] = static_cast<std::int8_t>(random.In(-128, 127));
  } else if (signal == "clipped_square") {
    // A sine driven far past full scale, and an exact square of period 40.
    Tones(first, {{1.0 / 11.3, 600.0}});
    for (int n = 0; n < kSamples; ++n) second[n] = n % 40 < 20 ? 127 : -128;
  } else if (signal == "tones") {
    Tones(first, {{0.013, 50.0}, {0.05, 35.0}, {0.17, 25.0}});
    Tones(second, {{0.021, 45.0}, {0.08, 40.0}, {0.31, 20.0}});
  } else if (signal == "chord") {
    // A major triad dying away, and the same an octave below, dying faster.
    Tones(first, {{0.02, 50.0}, {0.025, 40.0}, {0.03, 35.0}}, 0.995);
    Tones(second, {{0.01, 60.0}, {0.0125, 45.0}, {0.015, 40.0}}, 0.99);
  } else {
    throw std::invalid_argument("no golden signal " + signal);
  }
  return frame;
}

std::vector<GoldenCase> GoldenCases() {
  std::vector<GoldenCase> cases;
  const char* signals[] = {"noise", "clipped_square", "tones", "chord"};
  const struct {
    std::int32_t width, height;
  } sizes[] = {{64, 48}, {97, 53}, {640, 480}, {1280, 720}};
  for (const auto& size : sizes)
    for (const char* signal : signals) cases.push_back({signal, size.width, size.height, size.width});
  // A column on every pixel at the smallest height that draws both halves,
  // a frame taller than wide, and a wide one whose last columns share bands.
  cases.push_back({"clipped_square", 19, 5, 19});
  cases.push_back({"tones", 53, 97, 53});
  cases.push_back({"noise", 1920, 1080, 1920});
  cases.push_back({"noise", 97, 53, 128});
  cases.push_back({"chord", 97, 53, 128});
  cases.push_back({"clipped_square", 64, 48, -64});
  cases.push_back({"tones", 640, 480, -700});
  cases.push_back({"chord", 1280, 720, 1300});
  cases.push_back({"noise", 1920, 1080, -2000});
  return cases;
}

testing::GuardedSurface RenderGolden(const GoldenCase& c) {
  ModuleInit();
  const HostFrame frame = GoldenSignal(c.signal);
  testing::GuardedSurface s(c.width, c.height, 0x5A5A5A5Au, c.pitch, 16);
  ModuleRender(s.mutable_surface()->pixels, c.width, c.height, c.pitch, &frame);
  return s;
}

std::uint64_t PictureHash(const testing::GuardedSurface& picture) {
  std::uint64_t hash = 14695981039346656037u;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t word = picture.at(x, y);
      for (int byte = 0; byte < 4; ++byte) {
        hash ^= (word >> (8 * byte)) & 0xFFu;
        hash *= 1099511628211u;
      }
    }
  return hash;
}

std::vector<std::uint32_t> PictureWords(const testing::GuardedSurface& picture) {
  std::vector<std::uint32_t> words;
  words.reserve(static_cast<std::size_t>(picture.width()) * picture.height());
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) words.push_back(picture.at(x, y));
  return words;
}

const std::vector<PinnedHash>& PinnedHashes() {
  static const std::vector<PinnedHash> table = {
#include "display_golden_hashes.inc"
  };
  return table;
}

}  // namespace kelvane::goldens
