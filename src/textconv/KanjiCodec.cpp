#include "textconv/KanjiCodec.h"

#include <cstring>

namespace kaminex::kanji {
namespace {

using u8 = std::uint8_t;

constexpr u8 kEsc = 0x1B;
constexpr std::uint16_t kTwoBlanks = 0x2020;

enum TJisState : u8 { jsAscii = 0, jsKanji = 1, jsKana = 2 };

// Full-width Shift_JIS forms of the half-width katakana A1..DF.
constexpr std::uint16_t kHanToZen[0xDF - 0xA1 + 1] = {
    0x8142,     0x8175, 0x8176, 0x8141,          // A1-A4 。「」、
    kTwoBlanks,                                  // A5 (the middle dot widens to blanks)
    0x8392,                                      // A6 ヲ
    0x8340,     0x8342, 0x8344, 0x8346, 0x8348,  // A7-AB ァィゥェォ
    0x8383,     0x8385, 0x8387,                  // AC-AE ャュョ
    0x8362,                                      // AF ッ
    0x815B,                                      // B0 ー
    0x8341,     0x8343, 0x8345, 0x8347, 0x8349,  // B1-B5 アイウエオ
    0x834A,     0x834C, 0x834E, 0x8350, 0x8352,  // B6-BA カキクケコ
    0x8354,     0x8356, 0x8358, 0x835A, 0x835C,  // BB-BF サシスセソ
    0x835E,     0x8360, 0x8363, 0x8365, 0x8367,  // C0-C4 タチツテト
    0x8369,     0x836A, 0x836B, 0x836C, 0x836D,  // C5-C9 ナニヌネノ
    0x836E,     0x8371, 0x8374, 0x8377, 0x837A,  // CA-CE ハヒフヘホ
    0x837D,     0x837E, 0x8380, 0x8381, 0x8382,  // CF-D3 マミムメモ
    0x8384,     0x8386, 0x8388,                  // D4-D6 ヤユヨ
    0x8389,     0x838A, 0x838B, 0x838C, 0x838D,  // D7-DB ラリルレロ
    0x838F,     0x8393,                          // DC-DD ワン
    0x8168,                                      // DE alone: ”
    0x8142,                                      // DF alone: 。
};

constexpr bool IsSjisLead(u8 b) {
  return (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
}

// Both pair conversions work in 8-bit arithmetic without range checks, so that bytes which
// form no character still map somewhere instead of being rejected.
inline void SjisPairToJis(u8 s1, u8 s2, u8& j1, u8& j2) {
  const u8 t = static_cast<u8>(s1 - (s1 >= 0xA0 ? 0xB0 : 0x70));
  if (s2 <= 0x9E) {
    j1 = static_cast<u8>(2 * t - 1);
    j2 = static_cast<u8>(s2 - (s2 >= 0x80 ? 0x20 : 0x1F));
  } else {
    j1 = static_cast<u8>(2 * t);
    j2 = static_cast<u8>(s2 - 0x7E);
  }
}

inline void JisPairToSjis(u8 j1, u8 j2, u8& s1, u8& s2) {
  // (j1 + 1) as a signed byte, halved with its sign kept: 7F gives C0.
  const int h = static_cast<std::int8_t>(static_cast<u8>(j1 + 1)) >> 1;
  s1 = static_cast<u8>(h + (j1 > 0x5E ? 0xB0 : 0x70));
  if (j1 & 1)
    s2 = static_cast<u8>(j2 + (j2 < 0x60 ? 0x1F : 0x20));
  else
    s2 = static_cast<u8>(j2 + 0x7E);
}

// Writes the shift sequence for `to` when the state differs.
inline u8* ShiftTo(u8* o, u8& state, u8 to) {
  if (state == to) return o;
  state = to;
  o[0] = kEsc;
  if (to == jsKanji) {
    o[1] = '$';
    o[2] = 'B';
  } else {
    o[1] = '(';
    o[2] = to == jsKana ? 'I' : 'B';
  }
  return o + 3;
}

inline bool IsHexDigit(u8 c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline u8 HexValue(u8 c) {
  if (c <= '9') return static_cast<u8>(c - '0');
  return static_cast<u8>((c | 0x20) - 'a' + 10);
}

// Copies the run of bytes below 80 at in[i..n) and returns the index after it.
inline std::size_t CopyAsciiRun(const u8* in, std::size_t i, std::size_t n, u8*& o) {
  const std::size_t start = i;
  while (i < n && in[i] < 0x80)
    ++i;
  std::memcpy(o, in + start, i - start);
  o += i - start;
  return i;
}

}  // namespace

std::uint16_t WidenKana(const u8* in, std::size_t n, std::size_t& used) {
  const u8 b = in[0];
  used = 1;
  std::uint16_t zen = kHanToZen[b - 0xA1];
  if (n < 2) return zen;
  const u8 mark = in[1];
  if (mark == 0xDE && (b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE))) {
    used = 2;
    return b == 0xB3 ? 0x8394 : static_cast<std::uint16_t>(zen + 1);  // ヴ, or the voiced form
  }
  if (mark == 0xDF && b >= 0xCA && b <= 0xCE) {
    used = 2;
    return static_cast<std::uint16_t>(zen + 2);  // semi-voiced パ行
  }
  return zen;
}

std::size_t SjisToJis(const u8* in, std::size_t n, u8* out, bool hanToZen) {
  u8* o = out;
  u8 state = jsAscii;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = in[i];
    if (b < 0x80) {
      o = ShiftTo(o, state, jsAscii);
      i = CopyAsciiRun(in, i, n, o);
    } else if (IsSjisLead(b)) {
      o = ShiftTo(o, state, jsKanji);
      if (i + 1 >= n) break;
      SjisPairToJis(b, in[i + 1], o[0], o[1]);
      o += 2;
      i += 2;
    } else if (hanToZen && b != 0xA0) {
      std::size_t used;
      const std::uint16_t zen = WidenKana(in + i, n - i, used);
      i += used;
      if (zen == kTwoBlanks) {
        o = ShiftTo(o, state, jsAscii);
        *o++ = ' ';
        *o++ = ' ';
      } else {
        o = ShiftTo(o, state, jsKanji);
        SjisPairToJis(static_cast<u8>(zen >> 8), static_cast<u8>(zen), o[0], o[1]);
        o += 2;
      }
    } else {
      // Byte A0 has no full-width form: it stays a half-width byte even when widening.
      o = ShiftTo(o, state, jsKana);
      *o++ = b;
      ++i;
    }
  }
  o = ShiftTo(o, state, jsAscii);
  return static_cast<std::size_t>(o - out);
}

std::size_t SjisToEuc(const u8* in, std::size_t n, u8* out, bool hanToZen) {
  u8* o = out;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = in[i];
    if (b < 0x80) {
      i = CopyAsciiRun(in, i, n, o);
    } else if (IsSjisLead(b)) {
      if (i + 1 >= n) break;
      SjisPairToJis(b, in[i + 1], o[0], o[1]);
      o[0] |= 0x80;
      o[1] |= 0x80;
      o += 2;
      i += 2;
    } else if (hanToZen && b != 0xA0) {
      std::size_t used;
      const std::uint16_t zen = WidenKana(in + i, n - i, used);
      i += used;
      if (zen == kTwoBlanks) {
        *o++ = ' ';
        *o++ = ' ';
      } else {
        SjisPairToJis(static_cast<u8>(zen >> 8), static_cast<u8>(zen), o[0], o[1]);
        o[0] |= 0x80;
        o[1] |= 0x80;
        o += 2;
      }
    } else {
      *o++ = 0x8E;
      *o++ = b;
      ++i;
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t SjisToSamba(const u8* in, std::size_t n, u8* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  u8* o = out;
  for (std::size_t i = 0; i < n; ++i) {
    const u8 b = in[i];
    if (b >= 0x80 || b == '|') {
      *o++ = ':';
      *o++ = static_cast<u8>(kHex[b >> 4]);
      *o++ = static_cast<u8>(kHex[b & 0x0F]);
    } else {
      *o++ = b;
    }
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t EucToSjis(const u8* in, std::size_t n, u8* out) {
  u8* o = out;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = in[i];
    if (b < 0x80) {
      i = CopyAsciiRun(in, i, n, o);
      continue;
    }
    if (i + 1 >= n) break;
    if (b == 0x8E) {
      *o++ = in[i + 1];
    } else {
      JisPairToSjis(b & 0x7F, in[i + 1] & 0x7F, o[0], o[1]);
      o += 2;
    }
    i += 2;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t JisToSjis(const u8* in, std::size_t n, u8* out) {
  u8* o = out;
  u8 state = jsAscii;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = in[i];
    if (b == kEsc) {
      if (i + 1 >= n) break;
      const u8 c = in[i + 1];
      if (c == '$' || c == '(') {
        if (i + 2 >= n) break;
        state = c == '$' ? jsKanji : (in[i + 2] == 'I' ? jsKana : jsAscii);
        i += 3;
      } else {
        ++i;  // a stray ESC is dropped; what follows is data
      }
      continue;
    }
    if (state == jsKana && b >= 0x21 && b <= 0x5F) {
      // Half-width katakana in their 7-bit form (the usual one after ESC "(I"): read as the
      // Shift_JIS bytes A1-DF they stand for, not as ASCII punctuation and digits.
      *o++ = static_cast<u8>(b | 0x80);
      ++i;
      continue;
    }
    if (state != jsKanji) {
      *o++ = b;
      ++i;
      continue;
    }
    // A lone byte before the next escape is an incomplete character: drop it rather than
    // pair it with the ESC, which would turn the escape's own bytes into text.
    if (i + 1 >= n) break;
    if (in[i + 1] == kEsc) {
      ++i;
      continue;
    }
    JisPairToSjis(b, in[i + 1], o[0], o[1]);
    o += 2;
    i += 2;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t SambaToSjis(const u8* in, std::size_t n, u8* out) {
  u8* o = out;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = in[i];
    if (b == ':' && i + 2 < n && IsHexDigit(in[i + 1]) && IsHexDigit(in[i + 2])) {
      *o++ = static_cast<u8>(HexValue(in[i + 1]) << 4 | HexValue(in[i + 2]));
      i += 3;
    } else {
      *o++ = b;
      ++i;
    }
  }
  return static_cast<std::size_t>(o - out);
}

long IsSjisText(const u8* p, std::size_t n) {
  long count = 0;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = p[i];
    if (b <= 0x80) {
      ++i;
    } else if (b >= 0xA0 && b <= 0xDF) {
      ++count;
      ++i;
    } else {
      if (i + 1 >= n) return -1;
      const u8 t = p[i + 1];
      if (t < 0x40 || t > 0xFC) return -1;
      const unsigned code = static_cast<unsigned>(b) << 8 | t;
      if ((code >= 0xEAA5 && code <= 0xECFF) || (code >= 0xEF40 && code <= 0xF9FF) ||
          code >= 0xFC50)
        return -1;
      ++count;
      i += 2;
    }
  }
  return count;
}

long IsEucText(const u8* p, std::size_t n) {
  long count = 0;
  std::size_t i = 0;
  while (i < n) {
    const u8 b = p[i];
    if (b == 0x8E) {
      if (i + 1 >= n) return count;  // a lone 8E at the end is let pass
      if (p[i + 1] < 0xA0 || p[i + 1] > 0xDF) return -1;
      ++count;
      i += 2;
    } else if (b >= 0xA1 && b <= 0xFE) {
      if (i + 1 >= n) return -1;
      if (p[i + 1] < 0xA1 || p[i + 1] > 0xFE) return -1;
      ++count;
      i += 2;
    } else {
      ++i;
    }
  }
  return count;
}

bool HasJisEscapes(const u8* p, std::size_t n) {
  bool kanjiIn = false;
  bool asciiIn = false;
  const u8* end = p + n;
  for (const u8* e = p; (e = static_cast<const u8*>(std::memchr(e, kEsc, end - e))) != nullptr;
       ++e) {
    if (end - e < 3) break;
    // A line of half-width katakana alone shifts with ESC "(I" and never with ESC "$B".
    if ((e[1] == '$' && (e[2] == 'B' || e[2] == '@')) || (e[1] == '(' && e[2] == 'I'))
      kanjiIn = true;
    if (e[1] == '(' && (e[2] == 'B' || e[2] == 'J' || e[2] == 'H')) asciiIn = true;
    if (kanjiIn && asciiIn) return true;
  }
  return false;
}

}  // namespace kaminex::kanji
