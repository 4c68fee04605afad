#pragma once

#include <cstddef>

#include "localfs/THistoryStorage.h"
#include "localfs/TPathHistory.h"

namespace kaminex {

// The local pane's folder history (path box cbLocalPath): folder paths as the file system's
// bytes, shown through DisplayText. A path matches only itself (Linux file systems tell "A"
// from "a"), trailing "/" aside. Kept between runs in a storage, newest first (the program's
// is the list FolderHistory/Folders of the INI file).
class TFolderHistory : public TPathHistory {
 public:
  static constexpr std::size_t kLimit = 24;

  TFolderHistory();

  // Reads the stored list (newest first); items that name no existing folder by an absolute
  // path (gone since, empty, damaged) are skipped.
  void Load(const THistoryStorage& storage);
  // Replaces the stored list by the newest existing folders; the storage's error when it
  // cannot be written.
  void Save(THistoryStorage& storage) const;

  std::string Display(const std::string& path) const override;

 protected:
  std::string MatchKey(const std::string& path) const override;
  // Only existing folders are offered in the menus and stored.
  bool Keeps(const std::string& path) const override;
};

}  // namespace kaminex
