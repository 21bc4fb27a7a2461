/*
 * Makes text fit to print on one line of a terminal by writing control characters as visible
 * escapes, while other bytes, UTF-8 letters and backslashes included, pass unchanged.
 */
#include "common/escaped.h"

#include <cstdio>

namespace kelvane::program {

std::string Escaped(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  const auto hex = [&shown](unsigned char c) {
    // Room for the backslash, x, two digits and the closing null.
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", c);
    shown += code;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7f) {
      hex(c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080 to U+009F: terminals take CSI (U+009B) and its kin as commands.
      hex(c);
      // Advancing i here consumes the second byte, which would otherwise be copied raw on the next
      // round.
      hex(static_cast<unsigned char>(text[++i]));
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace kelvane::program
