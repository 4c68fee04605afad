/*
 * Gives numbered access to a record's text fields and turns a record back into planner parameters.
 * Slot maps a TActSlot number to its string member, and TActParams::Of copies the fields the
 * planners read.
 */
#include "session/TActRec.h"

#include "session/TActParams.h"

namespace kaminex {

std::string* TActRec::Slot(int index) {
  // One switch serves both overloads: the mutable one casts to const, calls the const one and
  // strips const from the result.
  return const_cast<std::string*>(static_cast<const TActRec&>(*this).Slot(index));
}

const std::string* TActRec::Slot(int index) const {
  switch (index) {
    case asHost:
      return &Host;
    case asPort:
      return &Port;
    case asUser:
      return &User;
    case asPassword:
      return &Password;
    case asSocksServer:
      return &SocksServer;
    case asSocksLevel:
      return &SocksLevel;
    case asSocksPort:
      return &SocksPort;
    case asSocksUser:
      return &SocksUser;
    case asSocksPassword:
      return &SocksPassword;
    case asCommand:
      return &Command;
    case asRemoteDir:
      return &RemoteDir;
    case asTargetDir:
      return &TargetDir;
    case asActionText:
      return &ActionText;
    case asRemoteName:
      return &RemoteName;
    case asLocalName:
      return &LocalName;
    case asLocalDir:
      return &LocalDir;
    case asRemoteSize:
      return &RemoteSize;
    case asLocalSize:
      return &LocalSize;
    case asRemoteDate:
      return &RemoteDate;
    case asLocalDate:
      return &LocalDate;
    // asSocksAuth has no case because SocksAuth is a number, so it lands here along with
    // out-of-range numbers and yields nullptr.
    default:
      return nullptr;
  }
}

}  // namespace kaminex

namespace kaminex {

TActParams TActParams::Of(const TActRec& rec) {
  TActParams p;
  p.RemoteDir = rec.RemoteDir;
  p.ActionText = rec.ActionText;
  p.RemoteName = rec.RemoteName;
  p.LocalName = rec.LocalName;
  p.LocalDir = rec.LocalDir;
  p.RemoteSize = rec.RemoteSize;
  p.LocalSize = rec.LocalSize;
  p.RemoteDate = rec.RemoteDate;
  p.LocalDate = rec.LocalDate;
  p.ProposedName = rec.ProposedName;
  p.Resume = rec.Resume;
  // Any nonzero Binary reads as true. Kind, JobId, Flags and the host and login fields are not
  // carried over.
  p.Binary = rec.Binary != 0;
  p.Request = rec.Request;
  p.Reservation = rec.Reservation;
  return p;
}

}  // namespace kaminex
