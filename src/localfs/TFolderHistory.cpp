/*
 * Adapts TPathHistory to local folders. Storage lines pass through Restore on load, the newest
 * kLimit entries are written back on save, and Keeps decides which paths are kept.
 */
#include "localfs/TFolderHistory.h"

#include "platform/FileSystem.h"
#include "textconv/LocalPath.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
TFolderHistory::TFolderHistory() : TPathHistory(kLimit) {}

void TFolderHistory::Load(const THistoryStorage& storage) {
  Restore(storage.ReadLines());
}

void TFolderHistory::Save(THistoryStorage& storage) const {
  storage.WriteLines(Newest(kLimit));
}

std::string TFolderHistory::Display(const std::string& path) const {
  return DisplayText(path);
}

std::string TFolderHistory::MatchKey(const std::string& path) const {
  // With the trailing slashes trimmed, "/a" and "/a/" match as one entry.
  return TrimTrailingSlashes(path);
}

bool TFolderHistory::Keeps(const std::string& path) const {
  // A relative path would be taken from wherever the program happens to run.
  return !path.empty() && path.front() == '/' && DirectoryExists(path);
}

}  // namespace kaminex
