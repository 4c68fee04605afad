#include "textconv/WildMatch.h"

#include "textconv/MbString.h"

namespace kaminex {
namespace {

// Marks the second byte of every two-byte character: such a byte is neither folded nor a
// place where a "*" may stop, so "*a" does not match the second half of ア (83 41).
std::vector<bool> TrailBytes(std::string_view s) {
  std::vector<bool> trail(s.size(), false);
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) trail[++i] = true;
  }
  return trail;
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameByte(char a, bool aTrail, char b, bool bTrail) {
  if (a == b) return true;
  return !aTrail && !bTrail && FoldAscii(a) == FoldAscii(b);
}

// "**" and "*?" lose their second character, repeatedly.
std::string CollapseStars(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size());
  for (char c : pattern) {
    if (!out.empty() && out.back() == '*' && (c == '*' || c == '?')) continue;
    out.push_back(c);
  }
  return out;
}

bool NoDotOrOnlyDotLast(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos || dot + 1 == name.size();
}

// What may be left of the pattern when the name has run out.
bool RestFitsEmptyName(std::string_view pattern, std::size_t j) {
  if (pattern.size() - j == 1 && pattern[j] == '*') return true;
  for (; j < pattern.size(); ++j)
    if (pattern[j] != '?') return false;
  return true;
}

// Matching from the left with backtracking to the latest "*" only: a later "*" can take up
// whatever an earlier one would have, so the work stays within name size times pattern size
// however many stars there are. The whole name and pattern are used, of any length.
bool MatchCollapsed(std::string_view name, std::string_view pattern) {
  const std::vector<bool> nameTrail = TrailBytes(name);
  const std::vector<bool> patternTrail = TrailBytes(pattern);
  const std::size_t n = name.size();
  const std::size_t m = pattern.size();

  bool haveStar = false;
  std::size_t starAt = 0;    // pattern index of the latest "*"
  std::size_t nextFrom = 0;  // name index where that "*" tries next
  std::size_t i = 0;
  std::size_t j = 0;

  // The next place from `from` where the byte after the latest "*" starts a character.
  auto resumeStar = [&](std::size_t from) {
    const char c = pattern[starAt + 1];
    for (std::size_t p = from; p < n; ++p) {
      if (!nameTrail[p] && SameByte(name[p], false, c, false)) {
        i = p;
        j = starAt + 1;
        nextFrom = p + 1;
        return true;
      }
    }
    return false;
  };

  for (;;) {
    if (j < m && pattern[j] == '*') {
      if (j + 1 == m) return true;
      haveStar = true;
      starAt = j;
      if (!resumeStar(i)) return false;
      continue;
    }
    bool failed;
    if (i == n) {
      if (RestFitsEmptyName(pattern, j)) return true;
      failed = true;
    } else if (j == m) {
      failed = true;
    } else if (pattern[j] == '?' || SameByte(name[i], nameTrail[i], pattern[j], patternTrail[j])) {
      ++i;
      ++j;
      failed = false;
    } else {
      failed = true;
    }
    if (failed && (!haveStar || !resumeStar(nextFrom))) return false;
  }
}

}  // namespace

bool WildMatch(std::string_view name, std::string_view pattern) {
  const std::string p = CollapseStars(pattern);
  if (p == "*" || p == "*.*" || p == "????????.???") return true;
  if (p == "*.") return NoDotOrOnlyDotLast(name);
  return MatchCollapsed(name, p);
}

bool MatchAny(const std::vector<std::string>& patterns, std::string_view name) {
  return MatchIndex(patterns, name).has_value();
}

std::optional<std::size_t> MatchIndex(const std::vector<std::string>& patterns,
                                      std::string_view name) {
  for (std::size_t k = 0; k < patterns.size(); ++k)
    if (WildMatch(name, patterns[k])) return k;
  return std::nullopt;
}

int IndexOfNoCase(const std::vector<std::string>& list, std::string_view s) {
  const std::string key = LowerAscii(s);
  for (std::size_t k = 0; k < list.size(); ++k)
    if (LowerAscii(list[k]) == key) return static_cast<int>(k);
  return -1;
}

}  // namespace kaminex
