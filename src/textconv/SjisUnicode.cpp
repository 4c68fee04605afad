/*
 * Converts between Shift_JIS (CP932) and UTF-8 through tables built once from iconv, checks UTF-8,
 * and renders bytes for display. On first use, TSjisTable decodes every single byte and every
 * lead/trail pair through iconv, then builds the reverse map from iconv's CP932 encoder plus the
 * input-method twins. After that the converters only look things up in the tables. Utf8CharLength
 * is the UTF-8 step that IsValidUtf8, ToSjis and DisplayText walk with.
 */
#include "textconv/SjisUnicode.h"

#include <iconv.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace kaminex {
namespace {

// Unicode code points of every Shift_JIS code (one byte: 00-FF, two bytes: lead << 8 | trail),
// 0 where the code has no character; and the way back.
class TSjisTable {
 public:
  static const TSjisTable& Get() {
    // A function-local static is built once, safely across threads; if the constructor throws, the
    // next call tries again.
    static const TSjisTable table;
    return table;
  }

  char32_t Single(unsigned char b) const { return single_[b]; }
  char32_t Pair(unsigned char lead, unsigned char trail) const {
    // A pair whose trail byte was never decoded (below 40, 7F, above FC) reads as 0.
    return pair_[static_cast<std::size_t>(lead) << 8 | trail];
  }
  // 0 when the character has no form; a value above FF is a two-byte code.
  std::uint16_t Encode(char32_t c) const {
    // ASCII maps to itself, which also passes NUL through as code 0; ToSjis tells NUL apart from a
    // failure by checking c.
    if (c < 0x80) return static_cast<std::uint16_t>(c);
    auto it = back_.find(c);
    return it == back_.end() ? 0 : it->second;
  }
  static bool IsLead(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  }

 private:
  std::array<char32_t, 256> single_{};
  std::vector<char32_t> pair_ = std::vector<char32_t>(65536, 0);
  std::unordered_map<char32_t, std::uint16_t> back_;

  TSjisTable() {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932");
    for (int b = 0; b < 256; ++b) {
      // Lead bytes have no single-byte meaning and keep 0 here.
      if (IsLead(static_cast<unsigned char>(b))) continue;
      const char in[1] = {static_cast<char>(b)};
      single_[b] = Decode(cd, in, 1);
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsLead(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        pair_[static_cast<std::size_t>(lead) << 8 | trail] = Decode(cd, in, 2);
      }
    }
    iconv_close(cd);
    // The way back as CP932 writes it: where several codes share a character (NEC and IBM
    // extensions) glibc picks the one Windows picks.
    iconv_t back = iconv_open("CP932", "UTF-32LE");
    if (back == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no CP932");
    const auto learn = [&](char32_t c) {
      if (c == 0 || back_.count(c)) return;
      // The stored code is whatever iconv's encoder picks, not the code where the character was
      // first seen.
      const std::uint16_t code = Encode(back, c);
      if (code != 0) back_.emplace(c, code);
    };
    for (int b = 0x80; b < 256; ++b)
      learn(single_[b]);
    for (char32_t c : pair_)
      learn(c);
    iconv_close(back);
    // The characters Linux input methods type for CP932's own.
    const std::pair<char32_t, char32_t> twins[] = {
        {0x301C, 0xFF5E}, {0x2212, 0xFF0D}, {0x2016, 0x2225}, {0x00A2, 0xFFE0},
        {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015}, {0x00A6, 0xFFE4},
    };
    for (const auto& [typed, cp932] : twins) {
      auto it = back_.find(cp932);
      // emplace keeps any entry iconv already made, so a twin only fills a gap, and only when its
      // CP932 partner has a code.
      if (it != back_.end()) back_.emplace(typed, it->second);
    }
  }

  static std::uint16_t Encode(iconv_t cd, char32_t c) {
    // Resets the converter's shift state so that no earlier call affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t in[1] = {c};
    char* src = reinterpret_cast<char*>(in);
    std::size_t srcLeft = sizeof in;
    unsigned char out[4] = {0, 0, 0, 0};
    char* dst = reinterpret_cast<char*>(out);
    std::size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return 0;
    const std::size_t n = sizeof out - dstLeft;
    if (n == 1) return out[0];
    // Two bytes pack as lead << 8 | trail; a longer result counts as unmappable.
    if (n == 2) return static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    return 0;
  }

  static char32_t Decode(iconv_t cd, const char* bytes, std::size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes);
    std::size_t srcLeft = n;
    char32_t out[2] = {0, 0};
    char* dst = reinterpret_cast<char*>(out);
    std::size_t dstLeft = sizeof out;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return 0;
    // All the input must be used and exactly one UTF-32 unit written; the two-unit buffer lets a
    // two-code-point result show up and be rejected.
    if (srcLeft != 0 || dstLeft != sizeof out - 4) return 0;
    return out[0];
  }
};

void AppendUtf8(std::string& out, char32_t c) {
  // Standard UTF-8 encoding by range; for example, U+3042 gives E3 81 82.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// len must come from Utf8CharLength, since no byte is checked here; the lead byte's marker bits
// are masked off according to the length.
char32_t DecodeUtf8(std::string_view s, std::size_t len) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return (char32_t(b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return (char32_t(b(0) & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return (char32_t(b(0) & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
             (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Length of the Shift_JIS character at s[0] with its code point, or 0 when the bytes there
// are no character of the code.
std::size_t SjisChar(std::string_view s, char32_t& c) {
  const auto& table = TSjisTable::Get();
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    c = b;
    return 1;
  }
  if (TSjisTable::IsLead(b)) {
    // A lead byte in the last position is not a character.
    if (s.size() < 2) return 0;
    c = table.Pair(b, static_cast<unsigned char>(s[1]));
    // A zero entry covers both an unknown pair and a trail byte outside the decoded range.
    return c == 0 ? 0 : 2;
  }
  c = table.Single(b);
  return c == 0 ? 0 : 1;
}

void AppendHexByte(std::string& out, unsigned char b) {
  static const char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[b >> 4];
  out += digits[b & 0xF];
}

}  // namespace

std::size_t Utf8CharLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return 1;
  std::size_t len;
  // The second-byte range narrows for E0, ED, F0 and F4: E0 80 80 is rejected because 80 is below
  // A0.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes 80-C1 and F5-FF never start a character.
    return 0;
  }
  // A sequence cut short by the end of s is invalid.
  if (s.size() < len) return 0;
  const auto b1 = static_cast<unsigned char>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  // Bytes after the second only need to be 80-BF: E3 81 82 passes with length 3.
  for (std::size_t i = 2; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    const std::size_t n = Utf8CharLength(s);
    if (n == 0) return false;
    s.remove_prefix(n);
  }
  return true;
}

std::optional<std::string> SjisToUtf8(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  while (!sjis.empty()) {
    char32_t c;
    const std::size_t n = SjisChar(sjis, c);
    // The first invalid sequence fails the whole text.
    if (n == 0) return std::nullopt;
    AppendUtf8(out, c);
    sjis.remove_prefix(n);
  }
  return out;
}

std::string SjisToUtf8Name(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size() * 3 / 2);
  while (!sjis.empty()) {
    char32_t c;
    std::size_t n = SjisChar(sjis, c);
    if (n == 0) {
      // Only the bad byte is passed on raw, and the byte after it is read again as a new start:
      // for 81 20, the 81 is kept and 20 becomes a space.
      out += sjis[0];
      n = 1;
    } else {
      AppendUtf8(out, c);
    }
    sjis.remove_prefix(n);
  }
  return out;
}

namespace {

// The Shift_JIS form of utf8; invalid UTF-8 bytes pass unchanged when keepInvalid is set,
// otherwise they fail the conversion.
std::optional<std::string> ToSjis(std::string_view utf8, bool keepInvalid,
                                  std::string* unmappable) {
  const auto& table = TSjisTable::Get();
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const std::size_t n = Utf8CharLength(utf8);
    if (n == 0) {
      if (!keepInvalid) return std::nullopt;
      out += utf8[0];
      utf8.remove_prefix(1);
      continue;
    }
    const char32_t c = DecodeUtf8(utf8, n);
    const std::uint16_t code = table.Encode(c);
    // NUL encodes to 0 and is kept; any other 0 means the character has no Shift_JIS form.
    if (code == 0 && c != 0) {
      if (unmappable) *unmappable = std::string(utf8.substr(0, n));
      return std::nullopt;
    }
    // A code above FF is written lead byte first.
    if (code > 0xFF) out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
    utf8.remove_prefix(n);
  }
  return out;
}

}  // namespace

std::optional<std::string> Utf8ToSjis(std::string_view utf8) {
  // The strict form: an invalid UTF-8 byte fails too, and no failing character is reported.
  return ToSjis(utf8, false, nullptr);
}

std::optional<std::string> Utf8ToSjisName(std::string_view utf8, std::string* unmappable) {
  return ToSjis(utf8, true, unmappable);
}

std::string DisplayText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t n = Utf8CharLength(bytes);
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    // An invalid byte, a C0 control or DEL is escaped one byte at a time, so a valid character
    // right after it is still kept.
    if (n == 0 || (n == 1 && (b0 < 0x20 || b0 == 0x7F))) {
      AppendHexByte(out, b0);
      bytes.remove_prefix(1);
      continue;
    }
    // For example, C2 85 shows as "\x85".
    if (n == 2 && b0 == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0) {
      // C1 controls: shown by their code point, which is what they stand for
      AppendHexByte(out, static_cast<unsigned char>(bytes[1]));
      bytes.remove_prefix(2);
      continue;
    }
    out.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

}  // namespace kaminex
