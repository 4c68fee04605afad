#pragma once

#include <string>
#include <vector>

#include "config/TIniGT.h"
#include "localfs/THistoryStorage.h"

namespace kaminex {

// A history's lines as one list of the INI file (a count key and numbered items in their own
// section, erased before each write). Lines the file cannot give back unchanged are left out;
// EConfigError when the file cannot be written.
class TIniHistoryStorage : public THistoryStorage {
 public:
  TIniHistoryStorage(TIniGT& ini, std::string section, std::string keyBase);

  // The local path box's folder history: FolderHistory/Folders.
  static TIniHistoryStorage FolderHistory(TIniGT& ini);

  std::vector<std::string> ReadLines() const override;
  void WriteLines(const std::vector<std::string>& lines) override;

 private:
  TIniGT& ini_;
  std::string section_;
  std::string keyBase_;
};

}  // namespace kaminex
