#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "session/TActFlags.h"
#include "session/TIds.h"

namespace kaminex {

// What an action record asks the session to do; the values are stored with reservations.
enum TActKind : std::uint8_t {
  akNone = 0,
  akOpen = 2,
  akOpenSocks = 3,
  akUser = 4,
  akPass = 5,
  akLoginQuote = 6,
  akLoggedIn = 7,
  akQuit = 8,
  akCwd = 9,
  akCwdStep = 10,
  akCdup = 11,
  akPwdCheck = 12,
  akPwd = 13,
  akList = 14,
  akListFetch = 15,
  akDele = 17,
  akRmd = 18,
  akGet = 20,
  akTypeBinary = 22,
  akTypeAscii = 23,
  akPut = 25,
  akMkd = 27,
  akLocalDelete = 28,
  akRename = 29,
  akQuote = 30,
  // After the log-in: FEAT, and for a host whose name code is "自動" OPTS UTF8 ON when the
  // server lists UTF8.
  akFeat = 31,
};

// Numbers of the record's text slots, in field order; slot 9 holds SocksAuth.
enum TActSlot : int {
  asHost,
  asPort,
  asUser,
  asPassword,
  asSocksServer,
  asSocksLevel,
  asSocksPort,
  asSocksUser,
  asSocksPassword,
  asSocksAuth,
  asCommand,
  asRemoteDir,
  asTargetDir,
  asActionText,
  asRemoteName,
  asLocalName,
  asLocalDir,
  asRemoteSize,
  asLocalSize,
  asRemoteDate,
  asLocalDate,
  asSlotCount
};

// One action of a session: the vocabulary between the main window and a session.
struct TActRec {
  std::int32_t JobId = 0;
  TActKind Kind = akNone;
  std::string Host, Port, User, Password;
  std::string SocksServer, SocksLevel, SocksPort, SocksUser, SocksPassword;
  std::uint32_t SocksAuth = 0;  // 1 = user/password authentication
  std::string Command;          // raw command of a login-time quote
  std::string RemoteDir;
  std::string TargetDir;  // argument of CWD
  std::string ActionText;
  TActFlags Flags;  // the words of ActionText, parsed when the record enters a session
  std::string RemoteName, LocalName, LocalDir;
  std::string RemoteSize, LocalSize, RemoteDate, LocalDate;  // "" = unknown
  std::int64_t Resume = 0;                                   // request (>= 1) or position
  std::string ProposedName;
  std::uint32_t Binary = 0;
  std::string UserFilePath;  // the user's file before an upload conversion
  std::uint32_t Running = 0;
  TReservationId Reservation;  // the reservation the record belongs to, if any
  TRequestId Request;          // the owner's request the record serves, if any
  // A folder of a tree deletion: levels below the folder it began with, and fingerprints of the
  // listings of the folders above it, its parent last (a folder that lists like one of them is
  // a loop).
  std::int32_t TreeDepth = 0;
  std::vector<std::uint64_t> AboveListings;
  // Every record a tree deletion queued carries the job of the listing that began it (0: none),
  // so that a stop ends the whole deletion, not only the job of the folder where it stopped.
  std::int32_t TreeDeletion = 0;

  bool Has(TActWord word) const { return Flags.Has(word); }

  // The text slot with that number; nullptr for asSocksAuth and numbers out of range.
  std::string* Slot(int index);
  const std::string* Slot(int index) const;
};

// Records are shared so that a handler keeps its record alive while the owner, inside an
// event, clears or reorders the lists. A deque: the head leaves and new steps go in right
// behind it, at any queue length.
using TActRecPtr = std::shared_ptr<TActRec>;
using TActList = std::deque<TActRecPtr>;

}  // namespace kaminex
