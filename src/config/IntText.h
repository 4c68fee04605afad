#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// The integer reading shared by the INI file and the host lines: an optional sign and decimal
// digits, or "0x"/"0X" followed by up to eight hex digits (taken as a 32-bit pattern, so colour
// values like 0x80000008 come back as the negative numbers they were written from). Blanks
// around the number are allowed. Anything else, or a number outside 32 bits, is nullopt.
std::optional<int> ParseIntText(std::string_view s);

// Decimal text of a number, with a minus sign when negative.
std::string IntText(long long n);

}  // namespace kaminex
