/*
 * Parses integer text from INI files and host lines: blanks trimmed, then "0x"/"0X" hex or signed
 * decimal, each bounded to 32 bits; IntText formats the other way.
 */
#include "config/IntText.h"

#include <cstdint>

namespace kaminex {
namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  // Eight hex digits at most fit a uint32, and the pattern is then taken as int32, so "FFFFFFFF"
  // gives -1 and "7FFFFFFF" gives 2147483647.
  return static_cast<int>(static_cast<std::int32_t>(value));
}

std::optional<int> ParseDecimal(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Ten digits at most cannot overflow int64, so the range check after the sign decides:
  // "-2147483648" passes, "4294967295" is refused.
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<int> ParseIntText(std::string_view s) {
  s = TrimBlanks(s);
  // "0x" alone is too short for hex and then fails as decimal on the "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return ParseHex(s.substr(2));
  return ParseDecimal(s);
}

std::string IntText(long long n) {
  return std::to_string(n);
}

}  // namespace kaminex
