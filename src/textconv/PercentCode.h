#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// "%XX" (either case of hex digit) turned back into its byte; other bytes pass unchanged.
// nullopt for a "%" not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace kaminex
