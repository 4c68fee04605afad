#include "config/QuickConnect.h"

#include <algorithm>
#include <cctype>

#include "config/IntText.h"
#include "config/TFtpAddress.h"
#include "config/TlsChoice.h"
#include "textconv/MbString.h"

namespace kaminex {
namespace {

constexpr std::size_t kHistoryItems = 15;

}  // namespace

// The address is read as every "ftp://" address is (percent-escapes, the last "@", a port,
// an IPv6 host in brackets); the path follows the quick-connect rule: from the server's root,
// and a last part with a "." names the file to select.
TQuickTarget ParseQuickAddress(const std::string& address, const std::string& userBox,
                               const std::string& passBox) {
  TQuickTarget t;
  const std::optional<TFtpAddress> a = ParseFtpAddress(address, nullptr, true);
  if (!a) return t;  // no host: the connect check says so

  std::string path = a->Path;
  const std::size_t lastSlash = path.rfind('/');
  if (!path.empty() && path.find('.', lastSlash) != std::string::npos) {
    t.SelectFile = path.substr(lastSlash + 1);
    path = lastSlash == 0 ? "/" : path.substr(0, lastSlash);
  }
  t.HostDir = path;

  t.Host = a->Host;
  t.Ftps = a->Ftps;
  if (a->HasPort) t.Port = a->Port;
  std::string hostText = a->Bracketed ? "[" + a->Host + "]" : a->Host;
  if (a->HasPort) hostText += ":" + std::to_string(a->Port);
  if (a->HasUser) {
    t.User = a->User;
    t.Pass = a->Password;
    // The name is shown in titles and written to the message log: never with the password.
    t.HostName = a->User + "@" + hostText;
  } else {
    t.User = userBox;
    t.Pass = passBox;
    t.HostName = hostText;
  }
  return t;
}

std::string CheckQuickTarget(const TQuickTarget& target) {
  return target.Host.empty() ? "接続先のアドレスが指定されていません" : "";
}

std::string WithoutPassword(const std::string& address) {
  const std::size_t scheme = address.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  // The user part as the address parser reads it: up to the last "@" before the path.
  const std::size_t slash = address.find('/', start);
  const std::size_t end = slash == std::string::npos ? address.size() : slash;
  const std::size_t at = address.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start || at >= end) return address;
  const std::size_t colon = address.find(':', start);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon) + address.substr(at);
}

void AddQuickHistory(std::vector<std::string>& history, const std::string& typed) {
  const std::string address = WithoutPassword(typed);
  if (address.empty() || (!history.empty() && history.front() == address)) return;
  history.erase(std::remove(history.begin(), history.end(), address), history.end());
  if (history.size() >= kHistoryItems) history.resize(kHistoryItems - 1);
  history.insert(history.begin(), address);
}

std::vector<std::string> LoadQuickHistory(const TIniGT& ini) {
  std::vector<std::string> stored;
  ini.ReadStrings("QuickHosts", "Items", stored);
  // Older files kept the password in the address; it is neither shown nor written back.
  std::vector<std::string> history;
  for (const std::string& item : stored) {
    const std::string address = WithoutPassword(item);
    if (std::find(history.begin(), history.end(), address) == history.end())
      history.push_back(address);
  }
  return history;
}

void SaveQuickHistory(TIniGT& ini, const std::vector<std::string>& history) {
  std::vector<std::string> items;
  for (const std::string& item : history) {
    const std::string address = WithoutPassword(item);
    if (std::find(items.begin(), items.end(), address) == items.end()) items.push_back(address);
  }
  ini.EraseSection("QuickHosts");
  ini.WriteStrings("QuickHosts", "Items", items);
}

void FillQuickHostData(ThostData& d, const TQuickTarget& t, const std::string& portBox,
                       bool fireWall, bool pasv, int afterQueue, int tlsMode) {
  d = ThostData{};
  d.Host = t.Host;
  d.User = t.User;
  d.Pass = t.Pass;
  d.HostDir = t.HostDir;
  d.HostName = t.HostName;
  d.TlsMode = t.Ftps ? kTlsModeImplicit : std::clamp(tlsMode, kTlsModeNone, kTlsModeImplicit);
  const std::string port =
      d.TlsMode == kTlsModeImplicit ? ProposedTlsPort(portBox, kTlsModeNone, d.TlsMode) : portBox;
  d.Port = t.Port ? *t.Port : ParseIntText(port).value_or(kFtpPort);
  d.FireWall = fireWall;
  d.Pasv = pasv;
  d.UseList = true;
  d.Quick = true;
  d.SaveCache = d.OnlyTree = d.MirrorConfirm = true;
  d.AfterQueue = afterQueue;
}

int QuickTlsModeOf(const std::string& address, int shown) {
  std::string scheme;
  for (const char c :
       address.substr(0, address.find("://") == std::string::npos ? 0 : address.find("://")))
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "ftps") return kTlsModeImplicit;
  if (scheme == "ftp" && shown == kTlsModeImplicit) return kTlsModeNone;
  return shown;
}

TQuickBoxes QuickBoxesFromUrl(const std::string& url, const std::string& userBox,
                              const std::string& mailAddress) {
  TQuickBoxes b{url, userBox, mailAddress};
  const std::optional<TFtpAddress> address = ParseFtpAddress(url, nullptr, true);
  if (!address || !address->HasUser) return b;
  b.User = address->User;
  if (address->HasPassword) b.Pass = address->Password;
  // The address box keeps the rest as written, from behind the "@" that ends the user part.
  b.Address = url.substr(url.rfind('@', url.find('/')) + 1);
  return b;
}

}  // namespace kaminex
