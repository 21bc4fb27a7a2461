/*
 * Turns counts of samples into clock text by integer arithmetic. PastTheEnd gets its two times
 * from FormatTimesApart, which calls FormatTime at rising precision until they read differently.
 */
#include "common/time_format.h"

#include <algorithm>
#include <cstdio>

#include "host/sample_clock.h"

namespace kelvane::program {

std::string FormatTime(std::int64_t samples, int decimals) {
  // More than nine would overflow the scale, and no time is printed finer.
  decimals = std::clamp(decimals, 0, 9);
  std::int64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Rounded before it is split, so a carry reaches the minutes: 2643795 samples are 59.95 s, which
  // at one decimal makes 600 units, 60 seconds and "1:00.0", not "0:60.0".
  const std::int64_t units = (samples * scale + host::kSampleRate / 2) / host::kSampleRate;
  const std::int64_t seconds = units / scale;
  std::string fraction;
  if (decimals > 0) {
    // Starts as all zeros and is filled from the right, which keeps leading zeros: a rest of 5 at
    // three decimals gives ".005".
    fraction.assign(static_cast<std::size_t>(decimals) + 1, '0');
    fraction[0] = '.';
    std::int64_t rest = units % scale;
    if (rest < 0) rest = -rest;
    for (int i = decimals; i > 0; --i, rest /= 10) fraction[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
  }
  char text[64];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld%s", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), fraction.c_str());
  else
    std::snprintf(text, sizeof text, "%lld:%02lld%s", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60), fraction.c_str());
  return text;
}

std::pair<std::string, std::string> FormatTimesApart(std::int64_t a, std::int64_t b) {
  // Five decimals step by 10 microseconds, under half a sample: any two
  // counts of samples differ there.
  for (int decimals = 1;; ++decimals) {
    std::pair<std::string, std::string> shown{FormatTime(a, decimals), FormatTime(b, decimals)};
    // Equal counts can't be told apart at any precision, so they stop at one decimal.
    if (a == b || shown.first != shown.second || decimals == 5) return shown;
  }
}

std::string PastTheEnd(const std::string& option, std::int64_t at, const std::string& source, std::int64_t length) {
  const auto [shownAt, shownLength] = FormatTimesApart(at, length);
  if (at == length) return option + " " + shownAt + " is the end of " + source + ": nothing of it comes after";
  return option + " " + shownAt + " is past the end of " + source + ", which lasts " + shownLength;
}

}  // namespace kelvane::program
