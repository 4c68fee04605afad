#pragma once

#include <string>

namespace kaminex {

// One registered host as the host manager keeps it; a group carries one too, of which only
// HostName (its caption) counts. Texts are Shift_JIS; Pass is clear text in memory.
struct THost {
  std::string HostName;  // registration name, also the tree caption
  std::string Host;
  std::string Port;  // as typed
  std::string User;
  std::string Pass;
  std::string HostDir;
  std::string LocalDir;
  bool Anonymous = false;
  bool Reserved1 = false;
  bool FireWall = false;
  bool Pasv = false;
  bool UseList = false;
  bool KeepTimeStamp = false;
  bool SavePosition = false;
  bool SaveLocalPosition = false;
  bool NotFullPath = false;
  bool SavePass = false;
  bool SaveCache = false;
  bool MirrorConfirm = false;
  bool OnlyTree = false;
  bool RasDisconnect = false;  // older form of AfterQueue 2
  bool NotSubDir = false;
  bool Reserved2 = false;
  int AfterQueue = 0;  // 0 continue, 1 disconnect, 2 hang up, 3 quit, 4 hang up and quit
  int TimeDiff = 0;    // minutes, -1440 to 1440
  int NameCode = 0;    // 0 none, 1 EUC, 2 JIS, 3 SAMBA
  int FileCode = 0;    // 0 none, 1 EUC, 2 JIS
  std::string AttribCmd;
  std::string ListOption;

  bool operator==(const THost&) const = default;
};

}  // namespace kaminex
