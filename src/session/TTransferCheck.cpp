/*
 * Implements the default transfer check, which never refuses and only writes the log line. For
 * uploads it also records the user's file, sets the keep word and may fill a resume size.
 */
#include "session/TTransferCheck.h"

#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TNameCodec.h"

namespace kaminex {

void TAlwaysTransfer::Check(TActFTP& session, TActRec& transfer, TDecide decide) {
  TTransferDecision decision;
  if (transfer.Kind == akGet) {
    decision.Line = std::string(sessiontext::kNoteDownload) + DisplayText(transfer.LocalName) +
                    sessiontext::kArrow + DisplayText(transfer.LocalDir);
    return decide(decision);
  }
  if (transfer.UserFilePath.empty())
    transfer.UserFilePath = JoinLocalPath(transfer.LocalDir, transfer.LocalName);
  transfer.Flags.Set(TActWord::KeepFile);
  // A resume takes the listed size only when no size is set yet and the session's listing shows
  // the target's directory, compared after normalizing both paths.
  if (transfer.Resume != 0 && transfer.RemoteSize.empty() &&
      NormalizeRemotePath(session.ListingDir) == NormalizeRemotePath(transfer.RemoteDir)) {
    const TremoteFileData* entry = FindRemoteEntry(session.Listing, transfer.RemoteName);
    if (entry && entry->Size() != UnknownSize) transfer.RemoteSize = std::string(entry->Size());
  }
  const TNameCodec names(NameCodeOfIndex(session.NameCode()));
  decision.Line = std::string(sessiontext::kNoteUpload) + DisplayText(transfer.LocalName) +
                  sessiontext::kArrow + names.ToDisplay(transfer.RemoteDir);
  decide(decision);
}

}  // namespace kaminex
