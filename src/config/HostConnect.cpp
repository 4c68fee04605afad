/*
 * Builds a connection record, ThostData, from a registered THost and finds hosts in the tree by
 * name. CopyHostSettings is the shared field copy. FillHostData also clears the session's own
 * fields for a new connection, while ApplyHostSettings leaves them untouched on the live
 * connection. CheckConnectHost returns the first failing check's message, or an empty string.
 */
#include "config/HostConnect.h"

#include "config/IntText.h"

namespace kaminex {
namespace {

const char* const kNoHostSelected = "接続先が選択されていません";
const char* const kNoAddress = "接続先のアドレスが指定されていません";
const char* const kBadPort = "Portを決定できません";

void CopyHostSettings(ThostData& d, const THost& h, const std::string& mailAddress) {
  d.Host = h.Host;
  // Anonymous hosts connect as "anonymous", with the given mail address as password; the stored
  // user and password are ignored.
  d.User = h.Anonymous ? "anonymous" : h.User;
  d.Pass = h.Anonymous ? mailAddress : h.Pass;
  d.HostDir = h.HostDir;
  d.LocalDir = h.LocalDir;
  d.HostName = h.HostName;
  d.AttribCmd = h.AttribCmd;
  d.ListOption = h.ListOption;
  d.TimeDiff = h.TimeDiff;
  // A port that does not parse becomes 21; CheckConnectHost reports such a port before a connect
  // from the manager.
  d.Port = ParseIntText(h.Port).value_or(21);
  d.NameCode = h.NameCode;
  d.FileCode = h.FileCode;
  d.TlsMode = h.TlsMode;
  d.FireWall = h.FireWall;
  d.Pasv = h.Pasv;
  d.UseList = h.UseList;
  d.NotFullPath = h.NotFullPath;
  d.KeepTimeStamp = h.KeepTimeStamp;
  d.SavePosition = h.SavePosition;
  d.SaveLocalPosition = h.SaveLocalPosition;
  d.SaveCache = h.SaveCache;
  d.OnlyTree = h.OnlyTree;
  d.MirrorConfirm = h.MirrorConfirm;
  d.RasDisconnect = h.RasDisconnect;
  d.NotSubDir = h.NotSubDir;
  d.Reserved2 = h.Reserved2;
  d.FollowPasv = h.FollowPasv;
  d.AfterQueue = h.AfterQueue;
}

THostNode* FindChild(const THostTree::Children& nodes, const std::string& caption) {
  for (const auto& n : nodes)
    if (n->Caption() == caption) return n.get();
  return nullptr;
}

}  // namespace

std::string CheckConnectHost(const THost* host) {
  // The checks run in this order, so a missing host and an empty address are reported before a bad
  // port.
  if (!host) return kNoHostSelected;
  if (host->Host.empty()) return kNoAddress;
  if (!ParseIntText(host->Port)) return kBadPort;
  return {};
}

void FillHostData(ThostData& d, const THost& h, const std::string& mailAddress) {
  CopyHostSettings(d, h, mailAddress);
  d.HomeDir.clear();
  d.Text.clear();
  // Only a new connection resets these; ApplyHostSettings keeps them on the connection in use.
  d.Reconnect = d.Quick = d.IgnoreCase = d.Flag = false;
}

void ApplyHostSettings(ThostData& inUse, const THost& h, const std::string& mailAddress) {
  CopyHostSettings(inUse, h, mailAddress);
}

THostNode* FindHostByName(const THostTree& tree, const std::string& name) {
  // Example: "/Work/Servers/alpha" finds "Work" among the roots, then "Servers" and "alpha" among
  // the children; in "/Work//alpha" the empty part is skipped.
  if (!name.empty() && name[0] == '/') {
    std::string rest = name.substr(1);
    const std::size_t slash = rest.find('/');
    THostNode* node = FindChild(tree.Roots(), rest.substr(0, slash));
    rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    while (node && !rest.empty()) {
      const std::size_t next = rest.find('/');
      const std::string part = rest.substr(0, next);
      rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
      // A part that is not found sets node to null, which ends the loop and the search.
      if (!part.empty()) node = FindChild(node->Children, part);
    }
    // A path ending on a group yields nullptr even though the node exists.
    return node && !node->IsGroup ? node : nullptr;
  }
  // Only an exact caption match counts, and the first host in tree.Nodes() order wins.
  for (THostNode* n : tree.Nodes())
    if (!n->IsGroup && n->Caption() == name) return n;
  return nullptr;
}

}  // namespace kaminex
