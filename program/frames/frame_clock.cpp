/*
 * Writes a FrameRate as a short decimal or an exact fraction, using integers alone.
 */
#include "frames/frame_clock.h"

namespace kelvane::program {

std::string RateText(FrameRate rate) {
  if (rate.den == 1) return std::to_string(rate.num);
  // Thousandths, rounded half up, trailing zeros dropped.
  const std::int64_t thousandths = (rate.num * 1000 * 2 + rate.den) / (2 * rate.den);
  // Adding 1000 and dropping the first digit keeps leading zeros: 241/20 gives 12050, then "12"
  // and "050".
  std::string text = std::to_string(thousandths / 1000) + "." + std::to_string(1000 + thousandths % 1000).substr(1);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string RateFraction(FrameRate rate) { return std::to_string(rate.num) + "/" + std::to_string(rate.den); }

}  // namespace kelvane::program
