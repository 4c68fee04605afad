#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/SystemText.h"

namespace kaminex {

struct TLocalDirEntry {
  std::string name;          // Shift_JIS
  bool isDirectory = false;  // after following a symbolic link
  bool isSymlink = false;
  std::int64_t size = 0;
  TDateTime modified = 0;
};

struct TLocalDirListing {
  std::vector<TLocalDirEntry> entries;  // without "." and ".."
  // System names (UTF-8 bytes) that have no Shift_JIS form: reported by the caller, skipped.
  std::vector<std::string> unconvertible;
  int error = 0;  // errno of opening the directory, 0 on success
};

// Every function converts its Shift_JIS path to the system's UTF-8 at the call. A path without a
// UTF-8 form fails with errno EILSEQ, one that holds a NUL byte with EINVAL; nothing is touched
// then. On failure errno tells why.

// The system form of a Shift_JIS path, or false with errno set as above.
bool ToSystemPath(const std::string& sjisPath, std::string& systemPath);
// The Shift_JIS form of a system name, or nullopt when it has none that converts back to the
// very same bytes (CP932 maps some characters one way only, e.g. U+301C and U+FF5E both to
// 0x8160; such a name would otherwise be shown as one file and acted upon as another).
std::optional<std::string> FromSystemName(const std::string& systemName);

// True for an existing file that is not a directory (links followed).
bool FileExists(const std::string& sjisPath);
bool DirectoryExists(const std::string& sjisPath);
// -1 when the file cannot be examined or is a directory.
std::int64_t FileSizeOf(const std::string& sjisPath);
// Modification time in whole seconds; nullopt when the file cannot be examined.
std::optional<TDateTime> GetFileModTime(const std::string& sjisPath);
// Sets the modification time only; the access time stays.
bool SetFileModTime(const std::string& sjisPath, TDateTime when);
// Entries sorted by their Shift_JIS name bytes.
TLocalDirListing ListDirectory(const std::string& sjisPath);
// Creates the directory and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& sjisPath);
bool CreateDirectory(const std::string& sjisPath);
bool RemoveDirectory(const std::string& sjisPath);
bool DeleteFile(const std::string& sjisPath);
// Never replaces an existing target (EEXIST), as a Windows rename does not.
bool RenameFile(const std::string& sjisFrom, const std::string& sjisTo);

}  // namespace kaminex
