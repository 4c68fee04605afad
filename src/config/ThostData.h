#pragma once

#include <string>

namespace kaminex {

// The connection record a session works from, filled from a registered host or from a
// quick-connect address (HostConnect.h, QuickConnect.h).
struct ThostData {
  std::string Host;
  std::string User;
  std::string Pass;
  std::string HostDir;
  std::string LocalDir;
  std::string HostName;
  std::string AttribCmd = "SITE CHMOD";
  std::string ListOption = "-alL";
  std::string HomeDir;  // the server's home, recorded after the login
  int TimeDiff = 0;
  int Port = 21;
  int NameCode = 5;  // THost::NameCode; quick connect leaves it automatic
  int FileCode = 0;
  int TlsMode = 0;  // THost::TlsMode
  bool FireWall = false;
  bool Pasv = false;
  bool UseList = false;
  bool NotFullPath = false;
  bool KeepTimeStamp = false;
  bool SavePosition = false;
  bool SaveLocalPosition = false;
  bool Reconnect = false;  // re-opens the host already shown: the panes keep their view
  bool Quick = false;      // came from quick connect
  bool SaveCache = false;
  bool OnlyTree = false;
  bool MirrorConfirm = false;
  bool RasDisconnect = false;
  bool NotSubDir = false;
  bool Reserved2 = false;
  bool FollowPasv = false;
  int AfterQueue = 0;
  std::string Text;         // copied with the record; nothing reads it
  bool IgnoreCase = false;  // set by the session
  bool Flag = false;        // copied with the record; nothing reads it

  bool operator==(const ThostData&) const = default;
};

}  // namespace kaminex
