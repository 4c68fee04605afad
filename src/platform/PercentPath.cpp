/*
 * Percent-encodes a path byte by byte: ASCII letters, digits, "-_.~" and "/" stay as they are, and
 * every other byte becomes %XX.
 */
#include "platform/PercentPath.h"

namespace kaminex {

std::string PercentEncodedPath(std::string_view path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      // The high nibble comes first, so a space (0x20) becomes "%20".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace kaminex
