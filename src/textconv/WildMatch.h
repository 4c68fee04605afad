#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "textconv/MbString.h"

namespace kaminex {

// The wildcard rule of every pattern list ("*", "?", ASCII letters without regard to case).
// Name and pattern are in the same code. "?" stands for one character, and trailing "?"s also
// match nothing once the name has ended; "*.*" and "????????.???" match everything; "*."
// matches names without "." or with "." last. A byte inside a multi-byte character is never
// matched, folded or skipped to on its own. Names and patterns of any length are matched whole.
bool WildMatch(std::string_view name, std::string_view pattern, TTextCode code = TTextCode::Utf8);
bool MatchAny(const std::vector<std::string>& patterns, std::string_view name,
              TTextCode code = TTextCode::Utf8);
std::optional<std::size_t> MatchIndex(const std::vector<std::string>& patterns,
                                      std::string_view name, TTextCode code = TTextCode::Utf8);
int IndexOfNoCase(const std::vector<std::string>& list, std::string_view s,
                  TTextCode code = TTextCode::Utf8);

}  // namespace kaminex
