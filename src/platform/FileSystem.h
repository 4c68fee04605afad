#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kaminex {

struct TLocalDirEntry {
  std::string name;          // the file system's bytes
  bool isDirectory = false;  // after following a symbolic link
  bool isSymlink = false;
  std::int64_t size = 0;
  TDateTime modified = 0;
};

// Fills entry (name, kind, size, time; a link described by its target, a dangling one as a
// file of size 0) for the name in the open directory dirFd; false when the entry vanished.
bool DescribeDirEntry(int dirFd, const char* name, TLocalDirEntry& entry);

struct TLocalDirListing {
  std::vector<TLocalDirEntry> entries;  // without "." and ".."
  int error = 0;                        // errno of opening the directory, 0 on success
};

// Local paths are the file system's bytes (UTF-8 by convention, but any bytes a name holds are
// passed on unchanged). A path that holds a NUL byte fails with errno EINVAL and touches
// nothing. On failure errno tells why.

// The path as the system call takes it, or false for a path that cannot be one.
bool ToSystemPath(const std::string& localPath, std::string& systemPath);
// Transitional: system names are local names now.
inline std::optional<std::string> FromSystemName(const std::string& systemName) {
  return systemName;
}

// True for an existing file that is not a directory (links followed).
bool FileExists(const std::string& localPath);
bool DirectoryExists(const std::string& localPath);
// -1 when the file cannot be examined or is a directory.
std::int64_t FileSizeOf(const std::string& localPath);
// Modification time in whole seconds; nullopt when the file cannot be examined.
std::optional<TDateTime> GetFileModTime(const std::string& localPath);
// Sets the modification time only; the access time stays.
bool SetFileModTime(const std::string& localPath, TDateTime when);
// Entries sorted by their name bytes.
TLocalDirListing ListDirectory(const std::string& localPath);
// Creates the directory and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& localPath);
bool CreateDirectory(const std::string& localPath);
bool RemoveDirectory(const std::string& localPath);
bool DeleteFile(const std::string& localPath);
// Never replaces an existing target (EEXIST), as a Windows rename does not.
bool RenameFile(const std::string& localFrom, const std::string& localTo);
// Puts a complete new file in the place of an existing one in one step (the system's rename):
// at every moment the target holds either the old or the new data.
bool ReplaceFile(const std::string& localFrom, const std::string& localTo);
// The path with every symbolic link resolved, or "" (errno set) when it cannot be.
std::string ResolvedPath(const std::string& localPath);

}  // namespace kaminex
