/*
 * Turns each session event kind into its enumerator's name as a fixed string. A value outside the
 * listed kinds gives "?".
 */
#include "transfer/TSessionEvent.h"

namespace kaminex {

const char* SessionEventName(TSessionEventKind kind) {
  // There is no default case, so a newly added kind left out here can be flagged by the compiler's
  // switch warnings.
  switch (kind) {
    case TSessionEventKind::StatusLine:
      return "StatusLine";
    case TSessionEventKind::LogLine:
      return "LogLine";
    case TSessionEventKind::LoggedIn:
      return "LoggedIn";
    case TSessionEventKind::Disconnected:
      return "Disconnected";
    case TSessionEventKind::ConnectAttempt:
      return "ConnectAttempt";
    case TSessionEventKind::PasswordLearned:
      return "PasswordLearned";
    case TSessionEventKind::HomeDir:
      return "HomeDir";
    case TSessionEventKind::DirChanged:
      return "DirChanged";
    case TSessionEventKind::ListDone:
      return "ListDone";
    case TSessionEventKind::Progress:
      return "Progress";
    case TSessionEventKind::DownloadDone:
      return "DownloadDone";
    case TSessionEventKind::UploadDone:
      return "UploadDone";
    case TSessionEventKind::DeleteDone:
      return "DeleteDone";
    case TSessionEventKind::MkdDone:
      return "MkdDone";
    case TSessionEventKind::RenameDone:
      return "RenameDone";
    case TSessionEventKind::QuoteDone:
      return "QuoteDone";
    case TSessionEventKind::QueueIdle:
      return "QueueIdle";
    case TSessionEventKind::ConnectionLost:
      return "ConnectionLost";
  }
  // This is reached only for a value that is not one of the enumerators, such as one cast from an
  // integer.
  return "?";
}

}  // namespace kaminex
