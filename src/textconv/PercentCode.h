#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// The value of a hex digit of either case, -1 for any other character.
int HexValue(char c);

// "%XX" (either case of hex digit) turned back into its byte; other bytes pass unchanged.
// nullopt for a "%" not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace kaminex
