#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// The wildcard rule of every pattern list ("*", "?", ASCII letters without regard to case).
bool WildMatch(std::string_view name, std::string_view pattern);
bool MatchAny(const std::vector<std::string>& patterns, std::string_view name);
std::optional<std::size_t> MatchIndex(const std::vector<std::string>& patterns,
                                      std::string_view name);
int IndexOfNoCase(const std::vector<std::string>& list, std::string_view s);

}  // namespace kaminex
