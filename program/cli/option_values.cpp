/*
 * Turns the text of option values into checked numbers: sizes, frame rates, whole numbers, gains
 * and times. Each parser takes the option's name as the user knows it, only to word the message,
 * and throws UsageError unless the whole text is valid and in range. Digits are checked and their
 * count limited before the standard conversions run, so those do not meet signs, spaces or
 * trailing letters.
 */
#include "cli/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <numeric>
#include <vector>

#include "common/limits.h"
#include "host/sample_clock.h"

namespace kelvane::program {
namespace {

// Empty text is not a number, though all_of alone would say yes to it. The unsigned char parameter
// matters: isdigit is undefined for negative values, which bytes above 0x7f can be as plain char.
bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A decimal number without sign or exponent: "12", "12.5", ".5".
bool ParseDecimal(const std::string& text, double* value) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if ((!whole.empty() && !AllDigits(whole)) || (!fraction.empty() && !AllDigits(fraction))) return false;
  // from_chars ignores the locale, so the point stays the decimal mark everywhere. A number too
  // large for a double comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void ParseSize(const std::string& option, const std::string& text, int* width, int* height) {
  const auto cross = text.find_first_of("xX");
  const std::string w = text.substr(0, cross), h = cross == std::string::npos ? "" : text.substr(cross + 1);
  // At most nine digits always fit an int, so stoi cannot throw; -1 stands for bad text and falls
  // to the range test below. The outputs are written only once both sides have passed.
  const auto side = [](const std::string& digits) {
    return AllDigits(digits) && digits.size() <= 9 ? std::stoi(digits) : -1;
  };
  const int parsedWidth = side(w), parsedHeight = side(h);
  if (parsedWidth < 1 || parsedWidth > kMaxSide || parsedHeight < 1 || parsedHeight > kMaxSide)
    throw UsageError("", option + " must be WIDTHxHEIGHT, each side a whole number from 1 to " +
                             std::to_string(kMaxSide) + ", not '" + text + "'");
  *width = parsedWidth;
  *height = parsedHeight;
}

// Keeps the rate as an exact fraction in lowest terms, without going through floating point:
// "12.5" becomes 125/10 and then 25/2. The digit limits keep the products below within 64 bits.
FrameRate ParseFrameRate(const std::string& option, const std::string& text) {
  const auto fail = [&] {
    return UsageError("", option + " must be a rate from " + std::to_string(kMinFps) + " to " +
                              std::to_string(kMaxFps) + " frames per second, such as 30, 29.97 or 30000/1001, not '" +
                              text + "'");
  };
  std::int64_t num = 0, den = 1;
  const auto slash = text.find('/');
  if (slash != std::string::npos) {
    const std::string top = text.substr(0, slash), bottom = text.substr(slash + 1);
    if (!AllDigits(top) || !AllDigits(bottom) || top.size() > 9 || bottom.size() > 9) throw fail();
    num = std::stoll(top);
    den = std::stoll(bottom);
  } else {
    const auto dot = text.find('.');
    const std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (!fraction.empty() && !AllDigits(fraction)) || whole.size() > 9 || fraction.size() > 4)
      throw fail();
    std::int64_t scale = 1;
    for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    // The leading "0" only matters for the reader of ".5", whose whole part is empty; the value is
    // unchanged.
    const std::int64_t scaled = std::stoll("0" + whole + fraction);
    num = scaled;
    den = scale;
    // 29.97, 59.94, 23.976 and their kin (never a whole number) are
    // k * 1000/1001 rounded to the decimals given, as video means by them.
    const std::int64_t k = (scaled * 1001 + 500 * scale) / (1000 * scale);
    // For 29.97, scaled is 2997 and scale 100, so k is 30; 30000/1001 rounded to two decimals
    // gives 2997 again, and the rate becomes 30000/1001. For 12.5, k is 13, which rounds back to
    // 130 and not 125, so the decimal stands as written.
    if (scaled % scale != 0 && k > 0 && (k * 1000 * scale * 2 + 1001) / (2 * 1001) == scaled && (k * 1000) % 1001 != 0) {
      num = k * 1000;
      den = 1001;
    }
  }
  // Refuses a fraction such as 30/0 before anything is compared with it.
  if (den < 1) throw fail();
  const std::int64_t common = std::gcd(num, den);
  if (common > 1) {
    num /= common;
    den /= common;
  }
  // Multiplying the limits by den compares exactly, with no division. The denominator is judged
  // after reducing, so 60000/2002 counts as 30000/1001.
  if (den > kMaxRateDenominator || num < kMinFps * den || num > kMaxFps * den) throw fail();
  return {num, den};
}

// Bad text becomes -1 and is caught by the range test, which works only while low is 0 or more.
int ParseWholeNumber(const std::string& option, const std::string& text, int low, int high) {
  const int value = AllDigits(text) && text.size() <= 9 ? std::stoi(text) : -1;
  if (value < low || value > high)
    throw UsageError("", option + " must be a whole number from " + std::to_string(low) + " to " +
                             std::to_string(high) + ", not '" + text + "'");
  return value;
}

// The sign is taken off first, so one test of the size covers both directions, and "--3" fails
// because ParseDecimal accepts no sign.
double ParseGain(const std::string& option, const std::string& text) {
  const bool sign = !text.empty() && (text[0] == '-' || text[0] == '+');
  double value = 0.0;
  if (!ParseDecimal(sign ? text.substr(1) : text, &value) || value > kMaxGainDb)
    throw UsageError("", option + " must be decibels such as 6, -3.5 or +12, within " +
                             std::to_string(static_cast<int>(kMaxGainDb)) + " either way, not '" + text + "'");
  return sign && text[0] == '-' ? -value : value;
}

std::int64_t ParseTime(const std::string& option, const std::string& text) {
  const auto fail = [&] {
    return UsageError("", option + " must be a time such as 90, 12.5, 1:30 or 1:02:03.5, up to 1000 hours, not '" +
                              text + "'");
  };
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (true) {
    const auto colon = text.find(':', from);
    parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3) throw fail();
  double seconds = 0.0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    double part = 0.0;
    if (last ? !ParseDecimal(parts[i], &part) : !AllDigits(parts[i])) throw fail();
    if (!last) ParseDecimal(parts[i], &part);
    // Minutes and seconds after the first field stay below 60.
    if (i > 0 && !(part < 60.0)) throw fail();
    // Each field shifts the earlier ones up by 60: 1:02:03.5 goes 1, 62, 3723.5 seconds. The first
    // field has no limit of 60, so 90:00 is an hour and a half.
    seconds = seconds * 60.0 + part;
  }
  if (!(seconds <= kMaxSeconds)) throw fail();
  return host::SecondsToSamples(seconds);
}

}  // namespace kelvane::program
