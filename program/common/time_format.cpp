#include "common/time_format.h"

#include <cstdio>

#include "host/sample_clock.h"

namespace kelvane::program {

std::string FormatTime(std::int64_t samples) {
  const std::int64_t tenths = (samples * 10 + host::kSampleRate / 2) / host::kSampleRate;
  char text[48];
  if (tenths >= 36000)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(tenths / 36000),
                  static_cast<long long>(tenths / 600 % 60), static_cast<long long>(tenths / 10 % 60),
                  static_cast<long long>(tenths % 10));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
  return text;
}

}  // namespace kelvane::program
