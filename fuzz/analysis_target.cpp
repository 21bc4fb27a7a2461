// The analysis functions: one resonator and both channels' resonators
// together (equal bit for bit to the separate calls), the mean level (0 to
// 128), with hostile spring constants and any audio, and the power function
// with hostile operands: a NaN exactly where the C library's pow gives one,
// and otherwise within one unit in the last place of it (the C library's pow
// is within one; ours is correctly rounded).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "harness/call_limit.h"
#include "harness/checks.h"
#include "harness/fuzz_input.h"
#include "module/module.h"
#include "module/power.h"

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// a and b equal, or neighbours on the double grid (infinities included).
bool WithinOneUlp(double a, double b) {
  return a == b || std::nextafter(a, b) == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvane;
  using namespace kelvane::fuzz;
  FuzzInput in(data, size);

  HostFrame frame{};
  const std::uint32_t kind = in.Choice(3);
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 512; ++i)
      frame.samples[c][i] = kind == 0   ? static_cast<std::int8_t>(in.Byte())
                            : kind == 1 ? static_cast<std::int8_t>(i % 2 ? -128 : 127)
                                        : static_cast<std::int8_t>(c == 0 ? -128 : 127);
  if (in.Flag()) {
    CallLimit limit("ModuleInit", 0);
    ModuleInit();
  }
  for (int i = 0; i < 4 && !in.Empty(); ++i) {
    const double k = in.Flag() ? BandCoefficients[in.Choice(250) * 4 + in.Choice(4)] : in.Real();
    double first = -1.0, second = -1.0, one = 0.0, two = 0.0, m0 = 0.0, m1 = 0.0;
    {
      CallLimit limit("analysis", 0);
      ResonatorLevels(&frame, k, Power(k, 0.7), &first, &second);
      one = ResonatorLevel(frame.samples[0], k);
      two = ResonatorLevel(frame.samples[1], k);
      m0 = MeanAbsLevel(frame.samples[0]);
      m1 = MeanAbsLevel(frame.samples[1]);
    }
    Check(SameBits(first, one) && SameBits(second, two),
          "ResonatorLevels differs from two ResonatorLevel calls");
    Check(m0 >= 0.0 && m0 <= 128.0 && m1 >= 0.0 && m1 <= 128.0, "MeanAbsLevel outside 0 .. 128");
    if (!(k > 0.0)) Check(one == 0.0 && two == 0.0, "a level for a spring constant not above 0");
  }
  for (int i = 0; i < 4 && !in.Empty(); ++i) {
    const double x = in.Real(), y = in.Real();
    double ours;
    {
      CallLimit limit("Power", 0);
      ours = Power(x, y);
    }
    const double library = std::pow(x, y);
    Check(std::isnan(ours) == std::isnan(library), "Power gives a NaN where pow does not, or none where it does");
    if (!std::isnan(library)) Check(WithinOneUlp(ours, library), "Power more than one unit from pow");
  }
  return 0;
}
