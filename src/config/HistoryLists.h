#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/TIniGT.h"

namespace kaminex {

// The history lists the INI file keeps: the stored form of a path history (the local folder
// history's through its storage) and the go-to dialog's list.

// Whether a history item comes back from the INI file as it went in: a value cannot hold a line
// break or NUL, and one longer than the file's value limit would come back cut, naming another
// folder. Such items are left out of the stored list rather than stored wrong or stopping the
// write of the others.
bool IsStorableHistoryItem(const std::string& item);

// The list's items as stored (section, count key and numbered item keys of keyBase).
std::vector<std::string> LoadHistoryList(const TIniGT& ini, const std::string& section,
                                         const std::string& keyBase);
// Erases the list's section and writes the storable items (EConfigError when the file cannot be
// written).
void SaveHistoryList(TIniGT& ini, const std::string& section, const std::string& keyBase,
                     const std::vector<std::string>& items);

// The go-to-path dialog "カレントの変更" keeps the paths typed into it, newest first, in the
// list Gotos/Histories.
constexpr std::size_t kGotoHistoryItems = 15;
// An empty path or the newest item changes nothing; otherwise equal items go, the list is held
// to 14, and the path goes in front.
void AddGotoHistory(std::vector<std::string>& history, const std::string& path);
std::vector<std::string> LoadGotoHistory(const TIniGT& ini);
void SaveGotoHistory(TIniGT& ini, const std::vector<std::string>& history);
// Where the remote pane goes for a typed path: a path not beginning with "/" is joined to the
// current remote folder (".." climbs); both in the server's code.
std::string GotoTarget(const std::string& currentDir, const std::string& typed);

}  // namespace kaminex
