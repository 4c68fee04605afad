/*
 * Installs, once per process, a private-profile reader hook that judges an INI file's bytes
 * Shift_JIS by IsSjisIniFile and converts them to UTF-8; the IniVersion it judges by is looked up
 * in the file before any conversion.
 */
#include "config/IniFileCode.h"

#include <mutex>
#include <string>

#include "config/IntText.h"
#include "platform/PrivateProfile.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {

bool IsSjisIniFile(std::string_view bytes, std::optional<int> version) {
  if (version && *version >= kUtf8IniVersion) return false;
  if (IsValidUtf8(bytes)) return false;
  // In Shift_JIS "=" EF BD cannot start a value: EF 40-FC holds no character.
  return bytes.find("=｢") == std::string_view::npos;
}

void UseSjisIniReader() {
  static std::once_flag once;
  std::call_once(once, [] {
    TProfileSjisReader reader;
    reader.IsSjis = [](std::string_view bytes, const TProfileLookup& value) {
      const auto stored = value("Version", "IniVersion");
      return IsSjisIniFile(bytes, stored ? ParseIntText(*stored) : std::nullopt);
    };
    // A failed conversion marks the file broken and falls back to SjisToUtf8Name, so some text
    // still comes back.
    reader.ToUtf8 = [](std::string_view sjis, bool& broken) {
      if (auto utf8 = SjisToUtf8(sjis)) return std::move(*utf8);
      broken = true;
      return SjisToUtf8Name(sjis);
    };
    SetProfileSjisReader(std::move(reader));
  });
}

}  // namespace kaminex
