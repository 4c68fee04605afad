#pragma once

#include <cstdint>
#include <string>

#include "listing/TremoteFileData.h"
#include "session/TIds.h"

namespace kaminex {

// The sessions of the program.
enum class TSessionRole : std::uint8_t {
  Main,  // drives the remote pane and runs reservations
  Sub,   // runs reservations beside the main session
};

enum class TSessionEventKind : std::uint8_t {
  StatusLine,
  LogLine,
  LoggedIn,
  Disconnected,
  ConnectAttempt,
  PasswordLearned,
  HomeDir,
  DirChanged,
  ListDone,
  Progress,
  DownloadDone,
  UploadDone,
  DeleteDone,
  MkdDone,
  RenameDone,
  QuoteDone,
  QueueIdle,
  ConnectionLost,
};

// One session event as a value: what the session said, copied at the moment it said it, so
// that it can be delivered later through the event loop, when the session has moved on.
struct TSessionEvent {
  TSessionRole Role = TSessionRole::Main;
  TSessionEventKind Kind = TSessionEventKind::StatusLine;
  int Error = 0;
  std::string Text;              // status and log lines, the host of a connect attempt, a path
  std::string RemoteDir;         // the session's directory when it said it
  std::string RemoteName;        // the entry the event is about
  std::string LocalName;         // a rename's new name, a raw command's text, a local file
  std::string LocalDir;          // the local folder of the action (a file transfer, a listing)
  std::string RemoteDate;        // DownloadDone, UploadDone: the listed date of the file
  std::string Reply;             // errors: the server's last reply
  std::string ActionText;        // the words of the action the event reports
  int Attempt = 0;               // ConnectAttempt
  bool NotFetched = false;       // ListDone: answered without a new listing
  bool Aborted = false;          // DownloadDone, UploadDone: the user aborted the transfer
  TremoteFileList Listing;       // ListDone: the entries, copied
  std::int64_t Count = 0;        // Progress: bytes
  int Percent = 0;               // Progress
  std::int64_t SecondsLeft = 0;  // Progress
  double BytesPerSecond = 0;     // Progress
  TReservationId Reservation;    // the reservation of the action the event reports
  TRequestId Request;            // the owner's request of that action
};

const char* SessionEventName(TSessionEventKind kind);

}  // namespace kaminex
