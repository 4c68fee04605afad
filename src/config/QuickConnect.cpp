#include "config/QuickConnect.h"

#include <algorithm>

#include "config/IntText.h"
#include "textconv/MbString.h"

namespace kaminex {
namespace {

constexpr std::size_t kHistoryItems = 15;

std::string WithoutScheme(const std::string& address) {
  if (LowerAscii(address.substr(0, 6)) == "ftp://") return address.substr(6);
  return address;
}

}  // namespace

TQuickTarget ParseQuickAddress(const std::string& address, const std::string& userBox,
                               const std::string& passBox) {
  TQuickTarget t;
  const std::string rest = WithoutScheme(address);
  const std::size_t slash = rest.find('/');
  std::string hostPart = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);

  const std::size_t lastSlash = path.rfind('/');
  if (!path.empty() && path.find('.', lastSlash) != std::string::npos) {
    t.SelectFile = path.substr(lastSlash + 1);
    path = lastSlash == 0 ? "/" : path.substr(0, lastSlash);
  }
  t.HostDir = path;

  t.HostName = hostPart;
  const std::size_t at = hostPart.find('@');
  if (at != std::string::npos) {
    const std::string userPart = hostPart.substr(0, at);
    t.Host = hostPart.substr(at + 1);
    const std::size_t colon = userPart.find(':');
    t.User = userPart.substr(0, colon);
    t.Pass = colon == std::string::npos ? std::string() : userPart.substr(colon + 1);
    // The name is shown in titles and written to the message log: never with the password.
    if (colon != std::string::npos) t.HostName = t.User + "@" + t.Host;
  } else {
    t.Host = hostPart;
    t.User = userBox;
    t.Pass = passBox;
  }
  return t;
}

void AddQuickHistory(std::vector<std::string>& history, const std::string& address) {
  if (address.empty() || (!history.empty() && history.front() == address)) return;
  history.erase(std::remove(history.begin(), history.end(), address), history.end());
  if (history.size() >= kHistoryItems) history.resize(kHistoryItems - 1);
  history.insert(history.begin(), address);
}

std::vector<std::string> LoadQuickHistory(const TIniGT& ini) {
  std::vector<std::string> history;
  ini.ReadStrings("QuickHosts", "Items", history);
  return history;
}

void SaveQuickHistory(TIniGT& ini, const std::vector<std::string>& history) {
  ini.EraseSection("QuickHosts");
  ini.WriteStrings("QuickHosts", "Items", history);
}

void FillQuickHostData(ThostData& d, const TQuickTarget& t, const std::string& portBox,
                       bool fireWall, bool pasv, int afterQueue) {
  TBookListItemData* queueItem = d.QueueItem;
  d = ThostData{};
  d.QueueItem = queueItem;
  d.Host = t.Host;
  d.User = t.User;
  d.Pass = t.Pass;
  d.HostDir = t.HostDir;
  d.HostName = t.HostName;
  d.Port = ParseIntText(portBox).value_or(21);
  d.FireWall = fireWall;
  d.Pasv = pasv;
  d.UseList = true;
  d.Quick = true;
  d.SaveCache = d.OnlyTree = d.MirrorConfirm = true;
  d.AfterQueue = afterQueue;
}

TQuickBoxes QuickBoxesFromUrl(const std::string& url, const std::string& userBox,
                              const std::string& mailAddress) {
  TQuickBoxes b{url, userBox, mailAddress};
  const std::size_t slash = url.find('/');
  const std::size_t at = url.find('@');
  if (at == std::string::npos || (slash != std::string::npos && at > slash)) return b;
  const std::string userPart = url.substr(0, at);
  const std::size_t colon = userPart.find(':');
  b.User = userPart.substr(0, colon);
  if (colon != std::string::npos) b.Pass = userPart.substr(colon + 1);
  b.Address = url.substr(at + 1);
  return b;
}

}  // namespace kaminex
