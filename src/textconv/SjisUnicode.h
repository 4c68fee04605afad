#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// Shift_JIS (code page 932, as Windows and its users write it) and UTF-8, the local side's
// code. The table is read once from glibc's "CP932" and then used without iconv.
//
// Unicode characters that Japanese input methods on Linux type but CP932 spells with another
// code point (U+301C WAVE DASH for U+FF5E, U+2212 MINUS for U+FF0D, U+2016 for U+2225,
// U+00A2/A3/AC for U+FFE0/E1/E2, U+2014 for U+2015, U+00A6 for U+FFE4) go to the same
// Shift_JIS bytes as their CP932 twins, as a Japanese user expects.

// Whole-text conversions: nullopt when a byte sequence is not valid in the source code or a
// character has no form in the target code. Nothing is ever replaced by a stand-in.
std::optional<std::string> SjisToUtf8(std::string_view sjis);
std::optional<std::string> Utf8ToSjis(std::string_view utf8);

// Name forms that lose nothing: the valid characters are converted and every byte that is not
// valid in the source code is passed on unchanged, so that a name that came from a server
// returns to it byte for byte. Utf8ToSjisName fails only on a valid character without a
// Shift_JIS form; that character (UTF-8) goes into *unmappable when given.
std::string SjisToUtf8Name(std::string_view sjis);
std::optional<std::string> Utf8ToSjisName(std::string_view utf8, std::string* unmappable = nullptr);

bool IsValidUtf8(std::string_view s);
// Length in bytes of the valid UTF-8 character at s[0], or 0 when s starts with an invalid
// byte (or is empty). Overlong forms, surrogates and code points above U+10FFFF are invalid.
std::size_t Utf8CharLength(std::string_view s);

// Bytes as text for the screen, the logs and the terminal: valid UTF-8 as it is, every
// invalid byte as "\xNN", and control characters (below U+0020, U+007F, U+0080 to U+009F)
// as "\xNN" too, so that a name can neither garble nor steer a terminal.
std::string DisplayText(std::string_view bytes);

}  // namespace kaminex
