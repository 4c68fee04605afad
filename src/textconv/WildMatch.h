#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// The wildcard rule of every pattern list ("*", "?", ASCII letters without regard to case).
// "?" stands for one byte, and trailing "?"s also match nothing once the name has ended;
// "*.*" and "????????.???" match everything; "*." matches names without "." or with "." last.
// The second byte of a two-byte character is compared exactly and never starts what a "*"
// skips to. Names and patterns of any length are matched whole (no 263-byte cut).
bool WildMatch(std::string_view name, std::string_view pattern);
bool MatchAny(const std::vector<std::string>& patterns, std::string_view name);
std::optional<std::size_t> MatchIndex(const std::vector<std::string>& patterns,
                                      std::string_view name);
int IndexOfNoCase(const std::vector<std::string>& list, std::string_view s);

}  // namespace kaminex
