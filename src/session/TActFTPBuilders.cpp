// Builders: the owner's action parameters and action string turned into action records.
#include <algorithm>

#include "session/ActionText.h"
#include "session/TActFTP.h"

namespace kaminex {
namespace {}  // namespace

TActRec& TActFTP::AddRec(TActKind kind) {
  const int at = std::clamp(InsertAt, 0, static_cast<int>(Staging.size()));
  TActRec& rec = NewRecAt(kind, at);
  InsertAt = at + 1;
  return rec;
}

void TActFTP::CopyTransferParams(TActRec& rec) const {
  rec.ActionText = ActionText;
  rec.RemoteDir = RemoteDir;
  rec.RemoteName = RemoteName;
  rec.LocalDir = LocalDir;
  rec.LocalName = LocalName;
  rec.RemoteSize = RemoteSize;
  rec.LocalSize = LocalSize;
  rec.RemoteDate = RemoteDate;
  rec.LocalDate = LocalDate;
  rec.Resume = Resume;
  rec.ProposedName = ProposedName;
  rec.Binary = Binary ? 1 : 0;
}

void TActFTP::BuildCwd(bool newJob) {
  if (newJob) BeginJob();
  const std::string dir = RemoteDir.empty() ? CurrentDir : RemoteDir;
  TActRec& rec = AddRec(NotFullPath ? akPwdCheck : akCwd);
  rec.RemoteDir = dir;
  if (!NotFullPath) rec.TargetDir = dir;
  rec.ActionText = ActionText;
}

void TActFTP::AddTypeAction() {
  AddRec(Binary ? akTypeBinary : akTypeAscii);
}

void TActFTP::BuildGet() {
  if (Contains(ActionText, "GetDir")) return BuildList(true);
  if (!Contains(ActionText, "GetFile")) return;
  BuildCwd(true);
  AddTypeAction();
  CopyTransferParams(AddRec(akGet));
}

void TActFTP::BuildPut() {
  if (Contains(ActionText, "PutDir")) return BuildList(true);
  if (!Contains(ActionText, "PutFile")) return;
  BuildList(true);
  AddTypeAction();
  CopyTransferParams(AddRec(akPut));
}

void TActFTP::BuildDelete() {
  if (Contains(ActionText, "DeleDir")) return BuildList(true);
  if (!Contains(ActionText, "DeleFile")) return;
  BuildCwd(true);
  TActRec& rec = AddRec(akDele);
  rec.RemoteName = RemoteName;
  rec.ActionText = ActionText;
  rec.RemoteDir = RemoteDir;
  rec.LocalName = LocalName;
  rec.RemoteSize = RemoteSize;
}

void TActFTP::BuildMkd() {
  BuildCwd(true);
  TActRec& rec = AddRec(akMkd);
  rec.RemoteName = RemoteName;
  rec.ActionText = ActionText;
  rec.RemoteDir = RemoteDir;
}

void TActFTP::BuildRename() {
  BuildCwd(true);
  TActRec& rec = AddRec(akRename);
  rec.RemoteName = RemoteName;
  rec.LocalName = LocalName;
  rec.ActionText = ActionText;
  rec.RemoteDir = RemoteDir;
  rec.ProposedName = ProposedName;
}

void TActFTP::BuildQuote(bool withCwd) {
  if (withCwd) BuildCwd(true);
  TActRec& rec = AddRec(akQuote);
  rec.LocalName = LocalName;
  rec.ActionText = ActionText;
  rec.RemoteDir = RemoteDir;
}

void TActFTP::QueueQuote(bool withCwd) {
  BuildQuote(withCwd);
  CommitStaged();
  RunNext();
}

void TActFTP::QueueKeepAlive(const std::string& command) {
  // No directory and no action words: the reply reaches the owner as a plain raw command's.
  RemoteDir.clear();
  ActionText.clear();
  LocalName = command;
  QueueQuote(false);
}

void TActFTP::BuildLocalDelete() {
  AddRec(akLocalDelete).LocalDir = LocalDir;
  CommitStaged();
}

void TActFTP::BuildList(bool newJob) {
  if (newJob) BeginJob();
  if (!Contains(ActionText, "NoNeedMove")) BuildCwd(false);
  TActRec& rec = AddRec(akList);
  rec.RemoteDir = RemoteDir;
  rec.ActionText = ActionText;
  rec.LocalDir = LocalDir;
  rec.LocalName = LocalName;
  rec.RemoteDate = RemoteDate;
}

void TActFTP::QueueList(bool newJob) {
  if (!Queue.empty()) {
    const TActRec& last = *Queue.back();
    if (last.Kind == akList && last.RemoteDir == RemoteDir && last.ActionText == ActionText) return;
  }
  MarkStaging();
  BuildList(newJob);
  RestoreStaging();
  CommitStaged();
  RunNext();
}

void TActFTP::QueuePwd() {
  NewRec(akPwd);
  CommitStaged();
  RunNext();
}

}  // namespace kaminex
