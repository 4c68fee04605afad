/*
 * Normalizes fingerprint text: separators are dropped, hex digits are uppercased, then everything
 * is rejoined as colon-separated byte pairs.
 */
#include "textconv/FingerprintText.h"

#include <cctype>

namespace kaminex {

std::string NormalFingerprint(const std::string& text) {
  std::string hex;
  for (char c : text) {
    if (c == ':' || c == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return "";
    hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // SHA-256 gives 32 bytes, 64 hex digits. Any other count, or a non-hex character, yields "".
  if (hex.size() != 64) return "";
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    if (i) out += ':';
    out += hex.substr(i, 2);
  }
  return out;
}

}  // namespace kaminex
