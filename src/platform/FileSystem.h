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

bool FileExists(const std::string& sjisPath);
bool DirectoryExists(const std::string& sjisPath);
// -1 when the file cannot be examined.
std::int64_t FileSizeOf(const std::string& sjisPath);
// Modification time; nullopt when the file cannot be examined.
std::optional<TDateTime> GetFileModTime(const std::string& sjisPath);
bool SetFileModTime(const std::string& sjisPath, TDateTime when);
TLocalDirListing ListDirectory(const std::string& sjisPath);
// Creates the directory and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& sjisPath);
bool CreateDirectory(const std::string& sjisPath);
bool RemoveDirectory(const std::string& sjisPath);
bool DeleteFile(const std::string& sjisPath);
bool RenameFile(const std::string& sjisFrom, const std::string& sjisTo);

}  // namespace kaminex
