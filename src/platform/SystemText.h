#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// The edge between the program's Shift_JIS texts and the system's UTF-8 (file names, the
// screen), through glibc iconv "CP932". nullopt when the text has no form in the other code;
// nothing is ever replaced by a stand-in character.
std::optional<std::string> SjisToSystem(std::string_view sjis);
std::optional<std::string> SystemToSjis(std::string_view utf8);

}  // namespace kaminex
