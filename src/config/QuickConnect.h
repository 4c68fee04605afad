#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/TIniGT.h"
#include "config/ThostData.h"

namespace kaminex {

// An address of the quick-connect box: [ftp://|ftps://][user[:password]@]host[:port][/path].
struct TQuickTarget {
  std::string Host;
  std::string User;
  std::string Pass;
  std::string HostDir;      // the path, or its folder when it names a file; "" without a path
  std::string SelectFile;   // the file the remote list selects once the listing arrives
  std::string HostName;     // the address up to its first "/", without the password
  std::optional<int> Port;  // a port in the address wins over the port box
  bool Ftps = false;        // "ftps://": implicit TLS, whatever the TLS box says
};

// userBox and passBox are used when the address holds no user.
TQuickTarget ParseQuickAddress(const std::string& address, const std::string& userBox,
                               const std::string& passBox);

// The warning for an address that names no server ("" when it can be connected): without this
// check an address such as "http://h" or "/pub" would start a connection to nowhere.
std::string CheckQuickTarget(const TQuickTarget& target);

// The address with its password (":password" before the "@") left out; others unchanged.
std::string WithoutPassword(const std::string& address);

// The history rule: an empty address or the first item changes nothing; otherwise equal items
// go, the list is held to 14, and the address goes in front (at most 15 items). No history
// keeps a password: the address goes in without it, and loading or saving drops any.
void AddQuickHistory(std::vector<std::string>& history, const std::string& address);
std::vector<std::string> LoadQuickHistory(const TIniGT& ini);
void SaveQuickHistory(TIniGT& ini, const std::vector<std::string>& history);

// The prepared record for a quick connection; portBox is read as a number (21 when it is
// none, 990 for implicit TLS when it holds none or 21). tlsMode is the TLS box's index of
// kTlsModeCaptions; an "ftps://" address makes it implicit. The queue entry is carried.
void FillQuickHostData(ThostData& data, const TQuickTarget& target, const std::string& portBox,
                       bool fireWall, bool pasv, int afterQueue, int tlsMode = 0);
// The TLS box's index once the address box shows address: "ftps://" chooses implicit TLS and
// "ftp://" leaves implicit TLS for none; without a scheme the box keeps shown.
int QuickTlsModeOf(const std::string& address, int shown);

// The dialog's boxes for an "ftp://" address of the command line (without "ftp://"): a user
// and password before "@" go to their boxes, the address box keeps the rest.
struct TQuickBoxes {
  std::string Address;
  std::string User;
  std::string Pass;
};
TQuickBoxes QuickBoxesFromUrl(const std::string& url, const std::string& userBox,
                              const std::string& mailAddress);

}  // namespace kaminex
