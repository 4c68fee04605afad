// The action executor: runs the queue head by head, maps each record to one engine request and
// reports its end to the owner.
#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <ctime>

#include "engine/TFtpClient.h"
#include "platform/FileSystem.h"
#include "platform/SteadyClock.h"
#include "session/PwdReply.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TNameCodec.h"

namespace kaminex {
namespace {

constexpr int kNameNotAllowed = 553;

// The replies to MKD that mean the directory exists.
bool IsMkdThereAlready(int error) {
  return error == 550 || error == 521;
}

// A size text as a number; unknown for "" and anything that is not a plain number.
std::int64_t SizeOf(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0)
    return kUnknownTransferSize;
  return value;
}

std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t begin = path.empty() || path[0] != '/' ? 0 : 1;
  while (begin < path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

std::string PathOf(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i)
    path += "/" + parts[i];
  return path.empty() ? "/" : path;
}

}  // namespace

// ---- running the queue ----

TActRecPtr TActFTP::Head() const {
  return Queue.empty() ? nullptr : Queue.front();
}

void TActFTP::RunNext() {
  if (inRunNext_) {
    // Called from inside an action that completed at once: the loop below takes the next
    // head, so a long run of such actions never deepens the stack.
    runAgain_ = true;
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  {
    // Reset even when an owner's handler throws, or the session would never run again.
    struct Running {
      TActFTP* self;
      std::weak_ptr<bool> alive;
      ~Running() {
        if (!alive.expired()) self->inRunNext_ = false;
      }
    } running{this, alive};
    inRunNext_ = true;
    do {
      runAgain_ = false;
      RunNextOnce();
      if (alive.expired()) return;
    } while (runAgain_);
  }
  if (clearCheck_) {
    clearCheck_ = false;
    if (!MayUseNetwork()) ClearAll();
  }
}

void TActFTP::RunNextOnce() {
  if (!Queue.empty()) {
    if (!Queue.front()->Running) ExecuteHead();
  } else if (SessionState() == ssIdle && OnQueueIdle) {
    OnQueueIdle(this);
  }
}

// Removes the record wherever it is now (the owner may have reordered the queue inside an
// event) and starts the next one.
void TActFTP::FinishRecord(const TActRecPtr& rec) {
  if (const int at = PositionOf(rec); at >= 0) RemoveAt(at);
  RunNext();
}

bool TActFTP::MayUseNetwork() const {
  return engine_->Connected() && Online;
}

void TActFTP::StartRequest(TFtpClient::StartOperation op) {
  if (Blocking)
    engine_->RunAndWait(op);
  else
    (engine_.get()->*op)();
}

void TActFTP::Expect(TDoneHandler handler, const TActRecPtr& rec) {
  doneHandler_ = handler;
  pending_ = rec;
}

void TActFTP::RequestDone(TFtpRequest, int error) {
  const TDoneHandler handler = doneHandler_;
  TActRecPtr rec = std::move(pending_);
  doneHandler_ = TDoneHandler::None;
  if (!rec) return;
  switch (handler) {
    case TDoneHandler::Login:
      return LoginStepDone(rec, error);
    case TDoneHandler::Directory:
      return DirectoryDone(rec, error);
    case TDoneHandler::Pwd:
      return PwdDone(rec, error);
    case TDoneHandler::Listing:
      return ListingDone(rec, error, TListEnd::Fetched);
    case TDoneHandler::Type:
      knownType_ = error != 0     ? TKnownType::Unknown
                   : done_.Binary ? TKnownType::Binary
                                  : TKnownType::Ascii;
      DropJobOf(rec, error);
      return FinishRecord(rec);
    case TDoneHandler::Delete:
      return DeleteDone(rec, error);
    case TDoneHandler::Mkd:
      return MkdDone(rec, error);
    case TDoneHandler::Rename:
      return RenameDone(rec, error);
    case TDoneHandler::Quote:
      return QuoteDone(rec, error);
    case TDoneHandler::Download:
      return DownloadDone(rec, error);
    case TDoneHandler::Upload:
      return UploadDone(rec, error);
    case TDoneHandler::Feat:
      return FeatDone(rec, error);
    case TDoneHandler::Mfmt:
      return MfmtDone(rec, error);
    case TDoneHandler::None:
    case TDoneHandler::Ignore:
      return;
  }
}

void TActFTP::ExecuteHead() {
  TActRecPtr rec = Head();
  if (!rec) return;
  rec->Running = 1;
  if ((rec->Kind >= akOpen && rec->Kind <= akLoginQuote) || rec->Kind == akFeat)
    return ExecuteLoginAction(rec);
  if (rec->Kind != akList) {
    bool skip = false;
    if (OnBeforeAction) OnBeforeAction(this, *rec, skip);
    if (PositionOf(rec) < 0) return;  // the owner cleared the queue
    if (skip) return FinishRecord(rec);
  }
  switch (rec->Kind) {
    case akCwd:
    case akCwdStep:
      ExecuteCwd(rec);
      break;
    case akPwdCheck:
      ExecutePwdCheck(rec);
      break;
    case akList:
      ExecuteList(rec);
      break;
    default:
      if (!MayUseNetwork()) return ClearAll();
      return ExecuteAction(rec);
  }
  // A disconnected or offline session ends everything, also after these four kinds.
  if (inRunNext_)
    clearCheck_ = true;
  else if (!MayUseNetwork())
    ClearAll();
}

void TActFTP::ExecuteAction(const TActRecPtr& rec) {
  TFtpClient& e = *engine_;
  switch (rec->Kind) {
    case akLoggedIn:
      loop_.EnableTimer(retryTimer_, false);
      if (OnLoggedIn) OnLoggedIn(this);
      Phase = TSessionPhase::LoggedIn;
      return FinishRecord(rec);
    case akQuit:
      Expect(TDoneHandler::Ignore, rec);
      return StartRequest(&TCustomFtpCli::StartQuit);
    case akCdup:
      Expect(TDoneHandler::Directory, rec);
      return StartRequest(&TCustomFtpCli::StartCdup);
    case akPwd:
      Expect(TDoneHandler::Pwd, rec);
      return StartRequest(&TCustomFtpCli::StartPwd);
    case akListFetch:
      return ExecuteListFetch(rec);
    case akDele:
    case akRmd:
      e.SetHostFileName(rec->RemoteName);
      Expect(TDoneHandler::Delete, rec);
      return StartRequest(rec->Kind == akDele ? &TCustomFtpCli::StartDele
                                              : &TCustomFtpCli::StartRmd);
    case akGet:
      return ExecuteGet(rec);
    case akTypeBinary:
    case akTypeAscii:
      return ExecuteType(rec);
    case akPut:
      return ExecutePut(rec);
    case akMkd:
      e.SetHostFileName(rec->RemoteName);
      Expect(TDoneHandler::Mkd, rec);
      return StartRequest(&TCustomFtpCli::StartMkd);
    case akRename:
      e.SetHostFileName(rec->RemoteName);
      e.SetLocalFileName(rec->LocalName);
      Expect(TDoneHandler::Rename, rec);
      return StartRequest(&TCustomFtpCli::StartRename);
    case akQuote:
      // A raw command may change anything the session knows of the server, the type too.
      knownType_ = TKnownType::Unknown;
      e.SetLocalFileName(rec->LocalName);
      Expect(TDoneHandler::Quote, rec);
      return StartRequest(&TCustomFtpCli::StartQuote);
    default:
      // Local deletions belong to the queue runner; nothing else is known here. Neither may
      // block the queue.
      return FinishRecord(rec);
  }
}

// ---- directories ----

void TActFTP::ExecuteCwd(const TActRecPtr& rec) {
  engine_->SetHostDirName(rec->TargetDir);
  if (CurrentDir == rec->TargetDir) return DirectoryDone(rec, 0);
  if (!MayUseNetwork()) return ClearAll();
  Expect(TDoneHandler::Directory, rec);
  StartRequest(&TCustomFtpCli::StartCwd);
}

void TActFTP::ExecutePwdCheck(const TActRecPtr& rec) {
  if (CurrentDir == rec->RemoteDir) return DirectoryDone(rec, 0);
  if (!MayUseNetwork()) return ClearAll();
  Expect(TDoneHandler::Pwd, rec);
  StartRequest(&TCustomFtpCli::StartPwd);
}

void TActFTP::DirectoryDone(const TActRecPtr& rec, int error) {
  DropJobOf(rec, error);
  if (rec->Kind == akCwdStep) {
    // Silent, but the server has moved: later steps and checks must know where it is.
    if (error == 0 && !CurrentDir.empty()) CurrentDir = JoinRemotePath(CurrentDir, rec->TargetDir);
  } else {
    SetRemoteDir(rec->RemoteDir);
    if (error == 0) CurrentDir = done_.RemoteDir;
    if (OnDirChanged) {
      done_.ActionText = rec->ActionText;
      ReportIds(*rec);
      OnDirChanged(this, error);
    }
  }
  FinishRecord(rec);
}

void TActFTP::PwdDone(const TActRecPtr& rec, int error) {
  if (error == 0) {
    const std::string here =
        RemoteDirOfPwdReply(engine_->LastReply(), TextCodeOfNameCode(NameCodeOfIndex(nameCode_)));
    done_.RemoteDir = here;
    CurrentDir = here;
    if (rec->Kind == akPwdCheck && !PlanDirectorySteps(rec, here)) return DirectoryDone(rec, 0);
  } else if (rec->Kind == akPwdCheck) {
    return DirectoryDone(rec, error);
  }
  DropJobOf(rec, error);
  if (error == 0 && rec->Kind == akPwd && OnHomeDir) {
    ReportIds(*rec);
    OnHomeDir(this, 0);
  }
  FinishRecord(rec);
}

// Queues the way from the server's directory to the wanted one right behind the checked PWD,
// in its job. False when the server is there already.
bool TActFTP::PlanDirectorySteps(const TActRecPtr& rec, const std::string& here) {
  const std::vector<std::string> from = PathComponents(here);
  const std::vector<std::string> to = PathComponents(rec->RemoteDir);
  std::size_t same = 0;
  while (same < from.size() && same < to.size() && from[same] == to[same])
    ++same;
  if (same == from.size() && same == to.size()) return false;

  TActList steps;
  auto add = [&](TActKind kind) -> TActRec& {
    auto step = std::make_shared<TActRec>();
    step->JobId = rec->JobId;
    step->Kind = kind;
    step->ActionText = rec->ActionText;
    step->Request = rec->Request;
    steps.push_back(step);
    return *step;
  };
  // Each CDUP names the directory it leads to, so that CurrentDir stays true after it.
  for (std::size_t n = from.size(); n > same; --n)
    add(akCdup).RemoteDir = PathOf(from, n - 1);
  for (std::size_t i = same; i < to.size(); ++i) {
    TActRec& step = add(i + 1 < to.size() ? akCwdStep : akCwd);
    step.RemoteDir = rec->RemoteDir;
    step.TargetDir = to[i];
  }
  const int at = PositionOf(rec);
  Enqueue(steps, at < 0 ? 0 : at + 1);
  return true;
}

// ---- transfers ----

void TActFTP::ExecuteType(const TActRecPtr& rec) {
  const int at = PositionOf(rec);
  if (at >= 0 && at + 1 < static_cast<int>(Queue.size())) {
    TActRecPtr next = Queue[at + 1];
    if (next->Kind == akGet || next->Kind == akPut) {
      TTransferCheck& check = TransferCheck ? *TransferCheck : defaultCheck_;
      const std::weak_ptr<bool> alive = alive_;
      EventLoop& loop = loop_;
      check.Check(*this, *next, [this, alive, &loop, rec](const TTransferDecision& decision) {
        loop.Post([this, alive, rec, decision] {
          if (!alive.expired()) TypeStepDecided(rec, decision);
        });
      });
      return;
    }
  }
  SendType(rec);
}

void TActFTP::TypeStepDecided(const TActRecPtr& rec, const TTransferDecision& decision) {
  if (!decision.Line.empty() && OnLogLine) {
    std::string line = decision.Line;
    OnLogLine(this, line);
  }
  if (!decision.Go) {
    ClearAll();
    return RunNext();
  }
  if (PositionOf(rec) < 0) return;  // cleared while the dialog was open
  SendType(rec);
}

void TActFTP::SendType(const TActRecPtr& rec) {
  done_.Binary = rec->Kind == akTypeBinary;
  // The server keeps the type for the connection: a second TYPE for the same would only cost
  // a round trip per file.
  if (knownType_ == (done_.Binary ? TKnownType::Binary : TKnownType::Ascii))
    return FinishRecord(rec);
  Expect(TDoneHandler::Type, rec);
  StartRequest(done_.Binary ? &TCustomFtpCli::StartTypeBinary : &TCustomFtpCli::StartTypeAscii);
}

void TActFTP::ExecuteGet(const TActRecPtr& rec) {
  if (!IsSafeLocalName(rec->LocalName)) {
    if (OnLogLine) {
      std::string line = sessiontext::kBadLocalName + DisplayText(rec->LocalName);
      OnLogLine(this, line);
    }
    return DownloadDone(rec, kNameNotAllowed);
  }
  TFtpClient& e = *engine_;
  e.SetResumeAt(0);
  e.SetPassive(Passive());
  e.SetHostFileName(rec->RemoteName);
  ForceDirectories(rec->LocalDir);
  e.SetLocalFileName(JoinLocalPath(rec->LocalDir, rec->LocalName));
  ExpectedSize = SizeOf(rec->RemoteSize);
  // A size from the listing lets the engine see a server that ignores REST; otherwise it asks.
  e.SetExpectedSize(ExpectedSize == kUnknownTransferSize ? -1 : ExpectedSize);
  TransferStartTick = NowMs();
  TransferStartBytes = 0;
  Aborted = false;
  Expect(TDoneHandler::Download, rec);
  if (rec->Resume < 1) return StartRequest(&TCustomFtpCli::StartPortRetr);
  if (const std::int64_t size = SizeOf(rec->LocalSize); size != kUnknownTransferSize)
    TransferStartBytes = size;
  StartRequest(&TCustomFtpCli::StartPortRestRetr);
}

void TActFTP::ExecutePut(const TActRecPtr& rec) {
  TFtpClient& e = *engine_;
  e.SetPassive(Passive());
  e.SetHostFileName(rec->RemoteName);
  e.SetLocalFileName(JoinLocalPath(rec->LocalDir, rec->LocalName));
  ExpectedSize = rec->LocalSize.empty() ? kUnknownTransferSize : SizeOf(rec->LocalSize);
  TransferStartTick = NowMs();
  TransferStartBytes = 0;
  Aborted = false;
  Expect(TDoneHandler::Upload, rec);
  const std::int64_t remoteSize = SizeOf(rec->RemoteSize);
  if (rec->Resume != 0 && !rec->RemoteSize.empty() && remoteSize != kUnknownTransferSize) {
    e.SetResumeAt(remoteSize);
    TransferStartBytes = remoteSize;
    return StartRequest(&TCustomFtpCli::StartPortAppe);
  }
  e.SetResumeAt(0);
  StartRequest(&TCustomFtpCli::StartPortStor);
}

// ---- completion handlers ----

void TActFTP::ReportIds(const TActRec& rec) {
  done_.Request = rec.Request;
  done_.Reservation = rec.Reservation;
}

void TActFTP::DeleteDone(const TActRecPtr& rec, int error) {
  DropJobOf(rec, error);
  if (error == 0) {
    done_.RemoteDir = rec->RemoteDir;
    done_.ActionText = rec->ActionText;
    done_.RemoteName = rec->RemoteName;
  }
  ReportIds(*rec);
  if (OnDeleteDone) OnDeleteDone(this, error);
  FinishRecord(rec);
}

void TActFTP::MkdDone(const TActRecPtr& rec, int error) {
  // Servers answer an existing directory with 550 (some with 521), in words of their own, so
  // those count as "there already"; a refused permission looks the same, and the next step
  // into the folder finds out. Every other refusal (a bad name, a busy server, no MKD at all)
  // is a failure.
  const int code = IsMkdThereAlready(error) ? 0 : error;
  DropJobOf(rec, code);
  done_.RemoteName = rec->RemoteName;
  if (code == 0) {
    done_.RemoteDir = rec->RemoteDir;
    done_.ActionText = rec->ActionText;
  }
  ReportIds(*rec);
  if (OnMkdDone) OnMkdDone(this, code);
  FinishRecord(rec);
}

void TActFTP::RenameDone(const TActRecPtr& rec, int error) {
  DropJobOf(rec, error);
  if (error == 0) {
    done_.RemoteDir = rec->RemoteDir;
    done_.ActionText = rec->ActionText;
    done_.RemoteName = rec->RemoteName;
    done_.LocalName = rec->LocalName;
    done_.ProposedName = rec->ProposedName;
  }
  ReportIds(*rec);
  if (OnRenameDone) OnRenameDone(this, error);
  FinishRecord(rec);
}

void TActFTP::QuoteDone(const TActRecPtr& rec, int error) {
  DropJobOf(rec, error);
  if (error == 0) {
    done_.RemoteDir = rec->RemoteDir;
    done_.ActionText = rec->ActionText;
    done_.LocalName = rec->LocalName;
    done_.ProposedName = rec->ProposedName;
  }
  ReportIds(*rec);
  if (OnQuoteDone) OnQuoteDone(this, error);
  FinishRecord(rec);
}

void TActFTP::DownloadDone(const TActRecPtr& rec, int error) {
  DropJobOf(rec, error);
  done_.ActionText = rec->ActionText;
  done_.RemoteDir = rec->RemoteDir;
  done_.RemoteName = rec->RemoteName;
  done_.LocalName = rec->LocalName;
  done_.LocalDir = rec->LocalDir;
  done_.RemoteDate = rec->RemoteDate;
  done_.LocalDate = rec->LocalDate;
  ReportIds(*rec);
  if (OnDownloadDone) {
    OnDownloadDone(this, JoinLocalPath(done_.LocalDir, done_.LocalName), error);
  }
  FinishRecord(rec);
}

// An upload to a host that keeps time stamps gives the file the local file's time when the
// server offers MFMT; a refusal is noted and changes nothing else.
bool TActFTP::SendMfmt(const TActRecPtr& rec) {
  if (!settings_.KeepTimeStamp || mfmtFor_ == rec || !engine_->Features().Has("MFMT")) return false;
  const std::string sent = JoinLocalPath(rec->LocalDir, rec->LocalName);
  const std::string userFile = rec->UserFilePath.empty() ? sent : rec->UserFilePath;
  struct stat st {};
  if (::stat(userFile.c_str(), &st) != 0) return false;
  std::tm utc{};
  if (gmtime_r(&st.st_mtime, &utc) == nullptr) return false;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
  mfmtFor_ = rec;
  engine_->SetLocalFileName(std::string("MFMT ") + stamp + " " + rec->RemoteName);
  Expect(TDoneHandler::Mfmt, rec);
  StartRequest(&TCustomFtpCli::StartQuote);
  return true;
}

void TActFTP::MfmtDone(const TActRecPtr& rec, int error) {
  if (error != 0) LogLine("MFMT でタイムスタンプを設定できませんでした: " + engine_->LastReply());
  UploadDone(rec, 0);
}

void TActFTP::UploadDone(const TActRecPtr& rec, int error) {
  if (error == 0 && SendMfmt(rec)) return;
  mfmtFor_.reset();
  DropJobOf(rec, error);
  const std::string sent = JoinLocalPath(rec->LocalDir, rec->LocalName);
  if (rec->Has(TActWord::KeepFile)) {
    rec->Flags.Clear(TActWord::KeepFile);
  } else if (!rec->UserFilePath.empty() && rec->UserFilePath != sent) {
    // Only a converted copy is ever deleted, never the user's own file.
    DeleteFile(sent);
  }
  done_.ActionText = rec->ActionText;
  done_.RemoteDir = rec->RemoteDir;
  done_.RemoteName = rec->RemoteName;
  const std::string userFile = rec->UserFilePath.empty() ? sent : rec->UserFilePath;
  const std::size_t slash = userFile.rfind('/');
  done_.LocalName = slash == std::string::npos ? userFile : userFile.substr(slash + 1);
  done_.LocalDir = slash == std::string::npos ? "" : slash == 0 ? "/" : userFile.substr(0, slash);
  done_.LocalDate = rec->LocalDate;
  done_.RemoteDate = rec->RemoteDate;
  ReportIds(*rec);
  if (OnUploadDone) {
    OnUploadDone(this, done_.RemoteDir, error);
  }
  FinishRecord(rec);
}

// ---- abort ----

std::string TActFTP::AbortSession() {
  if (!Queue.empty()) ShowStatus(sessiontext::kAborting);
  if (doneHandler_ == TDoneHandler::Upload) {
    engine_->StartAbort();
    Aborted = true;
    return pending_ ? pending_->RemoteDir : std::string();
  }
  if (doneHandler_ == TDoneHandler::Download) {
    // The engine interrupts the server and ends the download once the server has answered, so
    // the next request cannot take a reply meant for the abort.
    engine_->StartAbort();
    Aborted = true;
    return "";
  }
  doneHandler_ = TDoneHandler::None;
  pending_.reset();
  engine_->Abort();
  ClearAll();
  return "";
}

}  // namespace kaminex
