#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// The private-profile (INI) file functions the options code is built on, with the observable
// rules of their Windows namesakes:
// - "[section]" lines open sections, "key=value" lines hold values; section and key names match
//   without regard to ASCII case (other characters are compared as they are); blanks around
//   names and values do not count.
// - A value read is at most kMaxProfileValue bytes, cut before a character rather than through
//   it. A value is returned as stored: quotes around it are left for the caller, which strips
//   them by its own rule.
// - Every read sees the latest write, by this or any other process; an unchanged file is not
//   parsed again.
// - Writes keep every other line (comments, blank and malformed lines) and write CR LF line
//   ends; the file is replaced atomically, so it is never found half written. A missing or
//   unreadable file reads as empty.
// Names and values are UTF-8; bytes that are not (say a folder name of another code) are kept
// as they are, each one a character of its own. The file name is the file system's bytes.
//
// Files written by the Windows program are Shift_JIS. With a Shift_JIS reader installed, such a
// file is read by the Shift_JIS rules (a double-byte character's second byte may be "]", "=" or
// a letter, and a value is cut at 2047 bytes of Shift_JIS) and every text is handed out in
// UTF-8; the first write stores the whole file as UTF-8. Nothing read is lost: lines that are no
// valid Shift_JIS keep their bad bytes unchanged.
constexpr std::size_t kMaxProfileValue = 2047;

// A value of the file being recognised, as read by the UTF-8 rules; nullopt when missing.
using TProfileLookup =
    std::function<std::optional<std::string>(std::string_view section, std::string_view key)>;

// Which files are Shift_JIS and how their texts become UTF-8: supplied by the program, whose
// code tables live above this layer. Without one every file is read as UTF-8.
struct TProfileSjisReader {
  // Whether the file (all its bytes) is Shift_JIS.
  std::function<bool(std::string_view bytes, const TProfileLookup& value)> IsSjis;
  // One text in UTF-8, losing nothing: bytes that are no Shift_JIS pass unchanged and set
  // broken.
  std::function<std::string(std::string_view sjis, bool& broken)> ToUtf8;
};
// Installs the reader for every file read from now on.
void SetProfileSjisReader(TProfileSjisReader reader);

// How the file's current content was read: converted from Shift_JIS (until a write stores it as
// UTF-8), and the 1-based numbers of the lines whose bad bytes were kept unchanged.
struct TProfileReading {
  bool sjis = false;
  std::vector<int> brokenLines;
};
TProfileReading GetPrivateProfileReading(const std::string& fileName);

// The value of key in section, or def when the file, the section or the key is missing.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, const std::string& fileName);

// The section names in file order (each once, as first spelled), the Windows null-section read.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& fileName);
// The key names of a section in file order (each once), the Windows null-key read.
std::vector<std::string> GetPrivateProfileSectionKeys(std::string_view section,
                                                      const std::string& fileName);

// Adds or replaces a value: a new section goes to the end of the file, a new key to the end of
// its section. False with errno on failure: EINVAL for a name or value that the file cannot
// hold (empty names, line breaks, NUL, "]" in a section name, "=" in a key, a key starting with
// "[" or ";"), the system's error when the file cannot be read or replaced; the file is then
// unchanged.
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& fileName);
// The Windows form: a null key erases the whole section, a null value erases the key.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& fileName);
// Erasing what is not there succeeds and leaves the file as it is.
bool ErasePrivateProfileKey(std::string_view section, std::string_view key,
                            const std::string& fileName);
bool ErasePrivateProfileSection(std::string_view section, const std::string& fileName);

}  // namespace kaminex
