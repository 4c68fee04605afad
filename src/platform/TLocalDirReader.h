#pragma once

#include <dirent.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace kaminex {

// Reads a local folder a slice at a time, so that a caller on the event loop can show a folder
// of 100,000 entries while it is still being read. Entries are described as ListDirectory
// describes them (links followed; a dangling link is a file of size 0); "." and ".." are left
// out, and an entry that vanishes between reading its name and examining it is skipped.
class TLocalDirReader {
 public:
  // Opens the folder; Error() tells why it could not be.
  explicit TLocalDirReader(const std::string& localPath);
  ~TLocalDirReader();
  TLocalDirReader(const TLocalDirReader&) = delete;
  TLocalDirReader& operator=(const TLocalDirReader&) = delete;

  // errno of opening or reading the folder, 0 while all is well.
  int Error() const { return error_; }
  // True once every entry has been read, or after an error.
  bool AtEnd() const { return dir_ == nullptr; }

  // Appends up to maxCount entries to out; returns how many were appended.
  std::size_t ReadSome(std::size_t maxCount, std::vector<TLocalDirEntry>& out);
  // Appends the names of up to maxCount entries that are folders (links followed) to out,
  // without examining the others; returns how many names were looked at.
  std::size_t ReadFolderNames(std::size_t maxCount, std::vector<std::string>& out);

 private:
  // The next name, or nullptr at the end (the folder is then closed).
  const dirent* Next();
  void Close();

  DIR* dir_ = nullptr;
  int error_ = 0;
};

// Describes the entries of folder with the given names as TLocalDirReader does: those that
// exist go to found, the others (and names that cannot be entries: "", ".", "..", with "/")
// to missing. A folder that cannot be opened has none of them.
void DescribeLocalEntries(const std::string& folder, const std::vector<std::string>& names,
                          std::vector<TLocalDirEntry>& found, std::vector<std::string>& missing);

}  // namespace kaminex
