#pragma once

#include <ostream>

#include "config/THost.h"

namespace kaminex {

// Readable failure output for host comparisons.
inline void PrintTo(const THost& h, std::ostream* os) {
  *os << "{" << h.HostName << "|" << h.Host << "|" << h.Port << "|" << h.User << "|" << h.Pass
      << "|" << h.HostDir << "|" << h.LocalDir << "| flags " << h.Anonymous << h.Reserved1
      << h.FireWall << h.Pasv << h.UseList << h.KeepTimeStamp << h.SavePosition
      << h.SaveLocalPosition << h.NotFullPath << h.SavePass << h.SaveCache << h.MirrorConfirm
      << h.OnlyTree << h.RasDisconnect << h.NotSubDir << h.Reserved2 << " aq " << h.AfterQueue
      << " td " << h.TimeDiff << " nc " << h.NameCode << " fc " << h.FileCode << "|" << h.AttribCmd
      << "|" << h.ListOption << "}";
}

}  // namespace kaminex
