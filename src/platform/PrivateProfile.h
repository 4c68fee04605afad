#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// The private-profile (INI) file functions the options code is built on, with the observable
// rules of their Windows namesakes:
// - "[section]" lines open sections, "key=value" lines hold values; section and key names match
//   without regard to ASCII case (the bytes of double-byte Shift_JIS characters are compared
//   as they are); blanks around names and values do not count.
// - A value read is at most kMaxProfileValue bytes, cut before a double-byte character rather
//   than through it. A value is returned as stored: quotes around it are left for the caller,
//   which strips them by its own rule.
// - Every read sees the latest write, by this or any other process; an unchanged file is not
//   parsed again.
// - Writes keep every other line (comments, blank and malformed lines) and write CR LF line
//   ends; the file is replaced atomically, so it is never found half written. A missing or
//   unreadable file reads as empty.
// Names and values are Shift_JIS; the file name too (converted at the system call).
constexpr std::size_t kMaxProfileValue = 2047;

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
