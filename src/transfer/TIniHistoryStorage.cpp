/*
 * Hands the history storage interface's reads and writes straight to LoadHistoryList and
 * SaveHistoryList, always with the section and key base fixed at construction, so each instance
 * stands for one list in the INI file.
 */
#include "transfer/TIniHistoryStorage.h"

#include <utility>

#include "config/HistoryLists.h"

namespace kaminex {

TIniHistoryStorage::TIniHistoryStorage(TIniGT& ini, std::string section, std::string keyBase)
    : ini_(ini), section_(std::move(section)), keyBase_(std::move(keyBase)) {}

// The local path box's history is kept as section "FolderHistory" with key base "Folders".
TIniHistoryStorage TIniHistoryStorage::FolderHistory(TIniGT& ini) {
  return TIniHistoryStorage(ini, "FolderHistory", "Folders");
}

std::vector<std::string> TIniHistoryStorage::ReadLines() const {
  return LoadHistoryList(ini_, section_, keyBase_);
}

void TIniHistoryStorage::WriteLines(const std::vector<std::string>& lines) {
  SaveHistoryList(ini_, section_, keyBase_, lines);
}

}  // namespace kaminex
