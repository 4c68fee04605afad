/*
 * Character-aware string routines over UTF-8 or Shift_JIS bytes, with positions and counts in
 * characters starting at 1. MbCharSize alone decides where a character ends. CharStarts and
 * CharMatches turn that into offset tables, and the copy, search, replace and cut routines map
 * character positions to byte offsets through those tables before they touch any bytes. The
 * byte-wise helpers at the end need no character walk.
 */
#include "textconv/MbString.h"

#include <vector>

#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

// Byte offset of every character, plus s.size() as the end mark.
std::vector<std::size_t> CharStarts(std::string_view s, TTextCode code) {
  std::vector<std::size_t> starts;
  starts.reserve(s.size() + 1);
  for (std::size_t i = 0; i < s.size(); i += MbCharSize(s, i, code))
    starts.push_back(i);
  starts.push_back(s.size());
  return starts;
}

// Byte offsets of every occurrence of t that begins and ends on a character boundary of s,
// so that a multi-byte character is never matched by a part of it.
std::vector<std::size_t> CharMatches(std::string_view s, std::string_view t, TTextCode code) {
  std::vector<std::size_t> hits;
  if (t.empty() || t.size() > s.size()) return hits;
  // boundary[i] marks each byte that starts a character, and with the end mark a hit must both
  // start and end on one. Example in Shift_JIS: searching "\" in 表 (95 5C) finds byte 1, but
  // boundary[1] is false, so nothing matches.
  std::vector<bool> boundary(s.size() + 1, false);
  for (std::size_t i = 0; i < s.size(); i += MbCharSize(s, i, code))
    boundary[i] = true;
  boundary[s.size()] = true;
  for (std::size_t i = 0; i + t.size() <= s.size(); ++i)
    if (boundary[i] && boundary[i + t.size()] && s.compare(i, t.size(), t) == 0) hits.push_back(i);
  return hits;
}

int CharIndexOfByte(std::string_view s, std::size_t offset, TTextCode code) {
  // Counts the characters that start before offset, from 1 up. Offset always comes from
  // CharMatches and so is a character start, which lets the loop land on it exactly.
  int index = 1;
  for (std::size_t i = 0; i < offset; i += MbCharSize(s, i, code))
    ++index;
  return index;
}

template <typename Fold>
std::string FoldSingleBytes(std::string_view s, TTextCode code, Fold fold) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size();) {
    // Sizes are read from out while it changes; folding only swaps one ASCII letter for another,
    // so no later character boundary moves.
    const std::size_t size = MbCharSize(out, i, code);
    if (size == 1) out[i] = fold(static_cast<unsigned char>(out[i]));
    i += size;
  }
  return out;
}

}  // namespace

TTextCode TextCodeOfNameCode(TNameCode code) {
  switch (code) {
    case TNameCode::None:
    case TNameCode::Samba:
      return TTextCode::Sjis;
    case TNameCode::Euc:
    case TNameCode::Jis:
    case TNameCode::Utf8:
      return TTextCode::Utf8;
  }
  // Reached only for a value outside the listed enumerators.
  return TTextCode::Sjis;
}

std::size_t MbCharSize(std::string_view s, std::size_t i, TTextCode code) {
  if (code == TTextCode::Sjis)
    return IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
  const std::size_t size = Utf8CharLength(s.substr(i));
  // An invalid UTF-8 byte is a character of its own, so every walk advances by at least one.
  return size == 0 ? 1 : size;
}

std::string_view MbFitBytes(std::string_view s, std::size_t maxBytes, TTextCode code) {
  if (s.size() <= maxBytes) return s;
  std::size_t end = 0;
  // Example in UTF-8: "aあ" (1 + 3 bytes) with maxBytes 3 stops after "a", because the next
  // character would end at byte 4.
  while (end < maxBytes) {
    const std::size_t size = MbCharSize(s, end, code);
    if (end + size > maxBytes) break;
    end += size;
  }
  return s.substr(0, end);
}

std::string LowerAscii(std::string_view s, TTextCode code) {
  return FoldSingleBytes(s, code, [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
}

std::string UpperAscii(std::string_view s, TTextCode code) {
  return FoldSingleBytes(s, code, [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  });
}

int MbLength(std::string_view s, TTextCode code) {
  return static_cast<int>(CharStarts(s, code).size()) - 1;
}

std::string MbCopy(std::string_view s, int start, int count, TTextCode code) {
  if (count <= 0) return "";
  if (start < 1) start = 1;
  const std::vector<std::size_t> starts = CharStarts(s, code);
  const int length = static_cast<int>(starts.size()) - 1;
  if (start > length) return "";
  // Large counts are clamped before any sum, so start + count cannot overflow. Example: "abcde"
  // with start 2 and count 3 gives last 5, and the bytes from starts[1] to starts[4] give "bcd".
  const int last = count > length - start + 1 ? length + 1 : start + count;
  return std::string(s.substr(starts[start - 1], starts[last - 1] - starts[start - 1]));
}

std::string MbLeft(std::string_view s, int n, TTextCode code) {
  // A count larger than the text gives "", not the whole text.
  if (n <= 0 || MbLength(s, code) < n) return "";
  return MbCopy(s, 1, n, code);
}

std::string MbRight(std::string_view s, int n, TTextCode code) {
  const int length = MbLength(s, code);
  if (n <= 0 || length < n) return "";
  return MbCopy(s, length - n + 1, n, code);
}

int MbPos(std::string_view s, std::string_view t, TTextCode code) {
  const std::vector<std::size_t> hits = CharMatches(s, t, code);
  return hits.empty() ? 0 : CharIndexOfByte(s, hits.front(), code);
}

int MbLastPos(std::string_view s, std::string_view t, TTextCode code) {
  const std::vector<std::size_t> hits = CharMatches(s, t, code);
  return hits.empty() ? 0 : CharIndexOfByte(s, hits.back(), code);
}

std::string MbReplace(std::string& s, int at, int count, std::string_view t, TTextCode code) {
  const std::vector<std::size_t> starts = CharStarts(s, code);
  const int length = static_cast<int>(starts.size()) - 1;
  // at may be length + 1, which appends: "abc" with at 4, count 0 and t "d" becomes "abcd".
  if (at <= 0 || at > length + 1) return "";
  if (count < 0) count = 0;
  const int end = count > length + 1 - at ? length + 1 : at + count;
  s.replace(starts[at - 1], starts[end - 1] - starts[at - 1], t);
  return s;
}

std::string MbDelete(std::string& s, int at, int count, TTextCode code) {
  return MbReplace(s, at, count, "", code);
}

std::string MbInsert(std::string& s, int at, std::string_view t, TTextCode code) {
  return MbReplace(s, at, 0, t, code);
}

std::string MbCutToken(std::string& s, std::string_view delim, TTextCode code) {
  // An empty delimiter leaves s as it is and returns a copy of it.
  if (delim.empty()) return s;
  const std::vector<std::size_t> hits = CharMatches(s, delim, code);
  // With no delimiter found, the whole text is the token and s ends empty.
  if (hits.empty()) {
    std::string all;
    all.swap(s);
    return all;
  }
  std::string token = s.substr(0, hits.front());
  s.erase(0, hits.front() + delim.size());
  return token;
}

std::string CutToken(std::string& s, std::string_view delim) {
  if (delim.empty()) return s;
  // Only the first occurrence splits, and the delimiter itself is dropped from both parts.
  const std::size_t at = s.find(delim);
  if (at == std::string::npos) {
    std::string all;
    all.swap(s);
    return all;
  }
  std::string token = s.substr(0, at);
  s.erase(0, at + delim.size());
  return token;
}

std::string CutFirstWord(std::string& s) {
  const std::size_t begin = s.find_first_not_of(' ');
  if (begin == std::string::npos) {
    s.clear();
    return "";
  }
  std::size_t end = s.find(' ', begin);
  if (end == std::string::npos) end = s.size();
  std::string word = s.substr(begin, end - begin);
  const std::size_t rest = s.find_first_not_of(' ', end);
  // Blanks after the word are removed as well: "  ab  cd" gives "ab" and leaves "cd".
  s.erase(0, rest == std::string::npos ? s.size() : rest);
  return word;
}

bool IsAllDigits(std::string_view s) {
  // An empty text counts as all digits.
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool HasHighByte(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

std::string ReplaceByte(std::string_view s, char a, char b) {
  std::string out(s);
  for (char& c : out)
    if (c == a) c = b;
  return out;
}

}  // namespace kaminex
