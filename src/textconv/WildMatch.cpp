#include "textconv/WildMatch.h"

namespace kaminex {
namespace {

// The characters of a text, each as the bytes it takes.
std::vector<std::string_view> Characters(std::string_view s, TTextCode code) {
  std::vector<std::string_view> chars;
  chars.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t size = MbCharSize(s, i, code);
    chars.push_back(s.substr(i, size));
    i += size;
  }
  return chars;
}

bool Is(std::string_view ch, char c) {
  return ch.size() == 1 && ch[0] == c;
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Letters without regard to case; a multi-byte character only equals the same bytes.
bool SameChar(std::string_view a, std::string_view b) {
  if (a.size() != 1 || b.size() != 1) return a == b;
  return FoldAscii(a[0]) == FoldAscii(b[0]);
}

// "**" and "*?" lose their second character, repeatedly.
std::vector<std::string_view> CollapseStars(std::vector<std::string_view> pattern) {
  std::vector<std::string_view> out;
  out.reserve(pattern.size());
  for (std::string_view ch : pattern) {
    if (!out.empty() && Is(out.back(), '*') && (Is(ch, '*') || Is(ch, '?'))) continue;
    out.push_back(ch);
  }
  return out;
}

std::string Joined(const std::vector<std::string_view>& chars) {
  std::string out;
  for (std::string_view ch : chars)
    out += ch;
  return out;
}

bool NoDotOrOnlyDotLast(std::string_view name) {
  const std::size_t dot = name.find('.');
  return dot == std::string_view::npos || dot + 1 == name.size();
}

// What may be left of the pattern when the name has run out.
bool RestFitsEmptyName(const std::vector<std::string_view>& pattern, std::size_t j) {
  if (pattern.size() - j == 1 && Is(pattern[j], '*')) return true;
  for (; j < pattern.size(); ++j)
    if (!Is(pattern[j], '?')) return false;
  return true;
}

// Matching from the left with backtracking to the latest "*" only: a later "*" can take up
// whatever an earlier one would have, so the work stays within name size times pattern size
// however many stars there are.
bool MatchCollapsed(const std::vector<std::string_view>& name,
                    const std::vector<std::string_view>& pattern) {
  const std::size_t n = name.size();
  const std::size_t m = pattern.size();

  bool haveStar = false;
  std::size_t starAt = 0;    // pattern index of the latest "*"
  std::size_t nextFrom = 0;  // name index where that "*" tries next
  std::size_t i = 0;
  std::size_t j = 0;

  // The next place from `from` where the name has the character after the latest "*".
  auto resumeStar = [&](std::size_t from) {
    const std::string_view c = pattern[starAt + 1];
    for (std::size_t p = from; p < n; ++p) {
      if (SameChar(name[p], c)) {
        i = p;
        j = starAt + 1;
        nextFrom = p + 1;
        return true;
      }
    }
    return false;
  };

  for (;;) {
    if (j < m && Is(pattern[j], '*')) {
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
    } else if (Is(pattern[j], '?') || SameChar(name[i], pattern[j])) {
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

bool WildMatch(std::string_view name, std::string_view pattern, TTextCode code) {
  const std::vector<std::string_view> p = CollapseStars(Characters(pattern, code));
  const std::string collapsed = Joined(p);
  if (collapsed == "*" || collapsed == "*.*" || collapsed == "????????.???") return true;
  if (collapsed == "*.") return NoDotOrOnlyDotLast(name);
  return MatchCollapsed(Characters(name, code), p);
}

bool MatchAny(const std::vector<std::string>& patterns, std::string_view name, TTextCode code) {
  return MatchIndex(patterns, name, code).has_value();
}

std::optional<std::size_t> MatchIndex(const std::vector<std::string>& patterns,
                                      std::string_view name, TTextCode code) {
  for (std::size_t k = 0; k < patterns.size(); ++k)
    if (WildMatch(name, patterns[k], code)) return k;
  return std::nullopt;
}

int IndexOfNoCase(const std::vector<std::string>& list, std::string_view s, TTextCode code) {
  const std::string key = LowerAscii(s, code);
  for (std::size_t k = 0; k < list.size(); ++k)
    if (LowerAscii(list[k], code) == key) return static_cast<int>(k);
  return -1;
}

}  // namespace kaminex
