#pragma once

#include <optional>
#include <string_view>

namespace kaminex {

// The first IniVersion written in UTF-8. Older files were written in Shift_JIS, by the Windows
// program or by earlier builds of this one.
constexpr int kUtf8IniVersion = 164;

// Whether an INI file's bytes are Shift_JIS, given the IniVersion it holds (nullopt when it
// holds none). A file of version kUtf8IniVersion or later is UTF-8 whatever bytes it holds
// (folder names of other codes are stored as they are). An older or unmarked file is
// Shift_JIS when it is no valid UTF-8, unless a string value opens with the UTF-8 bracket "｢":
// such a file was written back by this program after reading an old one, before the options
// were saved with the new version (a write stores the whole file as UTF-8), and converting it
// again would garble it.
bool IsSjisIniFile(std::string_view bytes, std::optional<int> version);

// Makes the private-profile layer read Shift_JIS INI files converted to UTF-8. Idempotent;
// every TIniGT does it.
void UseSjisIniReader();

}  // namespace kaminex
