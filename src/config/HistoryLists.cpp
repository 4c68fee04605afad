/*
 * Stores history lists in the INI file as a section of numbered items, dropping items that would
 * not read back unchanged. The go-to dialog's list uses the same storage under Gotos/Histories,
 * applies the quick-connect rule when adding, and trims empty or surplus items when loading.
 * GotoTarget turns a typed path into the remote folder to visit.
 */
#include "config/HistoryLists.h"

#include "config/QuickConnect.h"
#include "platform/PrivateProfile.h"
#include "textconv/RemotePath.h"

namespace kaminex {
namespace {

// The brackets "｢" and "｣" that TIniGT puts around every string.
constexpr std::size_t kBracketBytes = 6;

}  // namespace

bool IsStorableHistoryItem(const std::string& item) {
  // The stored value is the item plus the 6 bytes of brackets, and the sum must fit in
  // kMaxProfileValue.
  if (item.size() + kBracketBytes > kMaxProfileValue) return false;
  // The explicit length 3 puts NUL into the character set; a plain literal would end at it.
  return item.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::vector<std::string> LoadHistoryList(const TIniGT& ini, const std::string& section,
                                         const std::string& keyBase) {
  std::vector<std::string> items;
  ini.ReadStrings(section, keyBase, items);
  return items;
}

void SaveHistoryList(TIniGT& ini, const std::string& section, const std::string& keyBase,
                     const std::vector<std::string>& items) {
  std::vector<std::string> stored;
  stored.reserve(items.size());
  for (const std::string& item : items)
    if (IsStorableHistoryItem(item)) stored.push_back(item);
  // Erasing first removes numbered keys left over from an earlier, longer list.
  ini.EraseSection(section);
  ini.WriteStrings(section, keyBase, stored);
}

void AddGotoHistory(std::vector<std::string>& history, const std::string& path) {
  // The quick-connect box keeps its addresses by the same rule.
  AddQuickHistory(history, path);
}

std::vector<std::string> LoadGotoHistory(const TIniGT& ini) {
  std::vector<std::string> read = LoadHistoryList(ini, "Gotos", "Histories");
  // A damaged file may hold empty items and more than the dialog ever keeps.
  std::vector<std::string> history;
  for (std::string& item : read) {
    // At most kGotoHistoryItems (15) non-empty items are kept; empty items are dropped and do not
    // count toward the limit.
    if (history.size() == kGotoHistoryItems) break;
    if (!item.empty()) history.push_back(std::move(item));
  }
  return history;
}

void SaveGotoHistory(TIniGT& ini, const std::vector<std::string>& history) {
  SaveHistoryList(ini, "Gotos", "Histories", history);
}

std::string GotoTarget(const std::string& currentDir, const std::string& typed) {
  // A typed absolute path is used as is; an empty text goes to JoinRemotePath along with relative
  // ones.
  if (!typed.empty() && typed.front() == '/') return typed;
  return JoinRemotePath(currentDir, typed);
}

}  // namespace kaminex
