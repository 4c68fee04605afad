#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kaminex {

// The small file commands of the local pane. Paths are the file system's bytes; each returns
// 0 or the errno of what failed.

// The name a copy into the folder that holds name gets: "a - コピー.txt", then
// "a - コピー (2).txt", ...; a folder keeps its whole name before the suffix.
std::string CopyNameFor(const std::string& folder, const std::string& name, bool isDirectory);

// "フォルダ作成": typed is one name or several joined by "/", each created inside the one
// before when missing. A typed path that would leave folder ("..", "/" first) is refused with
// EINVAL; "" creates nothing (0).
int MakeFolder(const std::string& folder, const std::string& typed);

// "ファイル作成": an empty file (an existing one is emptied).
int CreateEmptyFile(const std::string& path);

// Renames within the folder; newName must stay in it, and an existing name is not replaced
// (EEXIST).
int RenameInFolder(const std::string& path, const std::string& newName);

// The modification time (local time, whole seconds). StampFile opens the file for writing,
// as a file without write permission keeps its time; StampFolder takes folders too.
// Failures are the caller's to ignore.
bool StampFile(const std::string& path, TDateTime when);
bool StampFolder(const std::string& path, TDateTime when);
std::optional<TDateTime> ReadFileStamp(const std::string& path);

// What the properties dialog shows of an item (links not followed).
struct TLocalProperties {
  std::string Name;
  std::string Folder;
  bool IsDirectory = false;
  bool IsSymlink = false;
  std::string LinkTarget;
  std::int64_t Size = 0;
  TDateTime Modified = 0;
  TDateTime Accessed = 0;
  TDateTime Changed = 0;  // the status change
  unsigned Mode = 0;      // permission bits
  std::string Owner;
  std::string Group;
};
std::optional<TLocalProperties> ReadLocalProperties(const std::string& path);
// "rwxr-xr-x" of the permission bits.
std::string PermissionText(unsigned mode);

}  // namespace kaminex
