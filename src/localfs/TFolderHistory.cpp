#include "localfs/TFolderHistory.h"

#include "localfs/HistoryStore.h"
#include "platform/FileSystem.h"
#include "textconv/LocalPath.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

const char* const kSection = "FolderHistory";
const char* const kKeyBase = "Folders";

}  // namespace

TFolderHistory::TFolderHistory() : TPathHistory(kLimit) {}

void TFolderHistory::Load(const TIniGT& ini) {
  std::vector<std::string> stored;
  ini.ReadStrings(kSection, kKeyBase, stored);
  Restore(stored);
}

void TFolderHistory::Save(TIniGT& ini) const {
  SaveHistoryList(ini, kSection, kKeyBase, Newest(kLimit));
}

std::string TFolderHistory::Display(const std::string& path) const {
  return DisplayText(path);
}

std::string TFolderHistory::MatchKey(const std::string& path) const {
  return TrimTrailingSlashes(path);
}

bool TFolderHistory::Keeps(const std::string& path) const {
  // A relative path would be taken from wherever the program happens to run.
  return !path.empty() && path.front() == '/' && DirectoryExists(path);
}

}  // namespace kaminex
