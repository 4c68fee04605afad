// Builders: the parameters of one file or directory turned into action records.
#include <algorithm>

#include "session/TActFTP.h"

namespace kaminex {

TActRec& TActFTP::AddRec(TActKind kind) {
  // InsertAt is clamped into the staging range first, so an out-of-range cursor still lands at a
  // valid spot; the cursor then moves past the new record so that successive calls keep their
  // order. Example: with two staged records and InsertAt 5, the record goes in at 2 and InsertAt
  // becomes 3.
  const int at = std::clamp(InsertAt, 0, static_cast<int>(Staging.size()));
  TActRec& rec = NewRecAt(kind, at);
  InsertAt = at + 1;
  return rec;
}

TActRec& TActFTP::AddParamsRec(TActKind kind, const TActParams& p) {
  TActRec& rec = AddRec(kind);
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.RemoteName = p.RemoteName;
  rec.LocalDir = p.LocalDir;
  rec.LocalName = p.LocalName;
  rec.RemoteSize = p.RemoteSize;
  rec.LocalSize = p.LocalSize;
  rec.RemoteDate = p.RemoteDate;
  rec.LocalDate = p.LocalDate;
  rec.Resume = p.Resume;
  rec.ProposedName = p.ProposedName;
  rec.Binary = p.Binary ? 1 : 0;
  return rec;
}

// An empty RemoteDir falls back to CurrentDir. With NotFullPath the record is a PWD check, which
// plans CDUP and CWD steps from the reply. Otherwise it is one CWD, and only that kind needs
// TargetDir, since ExecuteCwd reads it.
void TActFTP::BuildCwd(const TActParams& p, bool newJob) {
  if (newJob) BeginJob();
  const std::string dir = p.RemoteDir.empty() ? CurrentDir : p.RemoteDir;
  TActRec& rec = AddRec(NotFullPath ? akPwdCheck : akCwd);
  rec.RemoteDir = dir;
  if (!NotFullPath) rec.TargetDir = dir;
  rec.ActionText = p.ActionText;
}

void TActFTP::AddTypeAction(bool binary) {
  AddRec(binary ? akTypeBinary : akTypeAscii);
}

void TActFTP::BuildGet(const TActParams& p) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  // A directory word turns the download into a listing job, and an action with neither word builds
  // nothing.
  if (words.Has(TActWord::GetDir)) return BuildList(p, true);
  if (!words.Has(TActWord::GetFile)) return;
  BuildCwd(p, true);
  // The TYPE record must sit directly before the transfer, because ExecuteType runs the transfer
  // check only when the next queued record is a GET or PUT.
  AddTypeAction(p.Binary);
  AddParamsRec(akGet, p);
}

void TActFTP::BuildPut(const TActParams& p) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  if (words.Has(TActWord::PutDir)) return BuildList(p, true);
  if (!words.Has(TActWord::PutFile)) return;
  // A file upload starts its job with a listing of the target directory rather than a bare
  // directory change.
  BuildList(p, true);
  AddTypeAction(p.Binary);
  AddParamsRec(akPut, p);
}

void TActFTP::BuildDelete(const TActParams& p) {
  const TActFlags words = TActFlags::Parse(p.ActionText);
  if (words.Has(TActWord::DeleDir)) return BuildList(p, true);
  if (!words.Has(TActWord::DeleFile)) return;
  BuildCwd(p, true);
  TActRec& rec = AddRec(akDele);
  rec.RemoteName = p.RemoteName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.LocalName = p.LocalName;
  rec.RemoteSize = p.RemoteSize;
}

void TActFTP::BuildMkd(const TActParams& p) {
  BuildCwd(p, true);
  TActRec& rec = AddRec(akMkd);
  rec.RemoteName = p.RemoteName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
}

void TActFTP::BuildRename(const TActParams& p) {
  BuildCwd(p, true);
  TActRec& rec = AddRec(akRename);
  rec.RemoteName = p.RemoteName;
  rec.LocalName = p.LocalName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
  rec.ProposedName = p.ProposedName;
}

// The command travels in LocalName, which ExecuteAction hands to the engine before StartQuote;
// without withCwd no directory step is staged.
void TActFTP::BuildQuote(const TActParams& p, bool withCwd) {
  if (withCwd) BuildCwd(p, true);
  TActRec& rec = AddRec(akQuote);
  rec.LocalName = p.LocalName;
  rec.ActionText = p.ActionText;
  rec.RemoteDir = p.RemoteDir;
}

void TActFTP::QueueQuote(const TActParams& p, bool withCwd) {
  BuildQuote(p, withCwd);
  CommitStaged();
  RunNext();
}

void TActFTP::QueueKeepAlive(const std::string& command) {
  // No directory and no action words: the reply reaches the owner as a plain raw command's.
  TActParams p;
  p.LocalName = command;
  QueueQuote(p, false);
}

// Committed without RunNext, so it waits until the queue next runs.
void TActFTP::BuildLocalDelete(const std::string& localDir) {
  AddRec(akLocalDelete).LocalDir = localDir;
  CommitStaged();
}

void TActFTP::BuildList(const TActParams& p, bool newJob) {
  if (newJob) BeginJob();
  // The CWD joins the listing's job (newJob false) unless NoNeedMove is present.
  if (!TActFlags::Parse(p.ActionText).Has(TActWord::NoNeedMove)) BuildCwd(p, false);
  TActRec& rec = AddRec(akList);
  rec.RemoteDir = p.RemoteDir;
  rec.ActionText = p.ActionText;
  rec.LocalDir = p.LocalDir;
  rec.LocalName = p.LocalName;
  rec.RemoteDate = p.RemoteDate;
}

void TActFTP::QueueList(const TActParams& p, bool newJob) {
  // Only the last queued record is compared: two refreshes of /pub with the same action text queue
  // one listing.
  if (!Queue.empty()) {
    const TActRec& last = *Queue.back();
    if (last.Kind == akList && last.RemoteDir == p.RemoteDir && last.ActionText == p.ActionText)
      return;
  }
  MarkStaging();
  BuildList(p, newJob);
  RestoreStaging();
  CommitStaged();
  RunNext();
}

void TActFTP::QueuePwd() {
  // Its successful completion reaches the owner through OnHomeDir.
  NewRec(akPwd);
  CommitStaged();
  RunNext();
}

}  // namespace kaminex
