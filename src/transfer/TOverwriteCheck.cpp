/*
 * Decides, just before each transfer, whether the file goes and in what form. Check builds a TJob
 * from the session and the record, and Prepare reads the sizes and dates afresh, making an
 * upload's converted copy if needed. Then either Finish decides at once, or Ask hands a question
 * to question_, whose reply reaches Answered, then TakeName, then Finish or Skip. The job's
 * Answered flag keeps a second or late reply from calling Decide again. A waiting job is kept
 * alive by the reply callback; asking_ only watches it weakly, and alive_ tells late replies
 * whether this object still exists.
 */
#include "transfer/TOverwriteCheck.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "session/TActFTP.h"
#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"
#include "textconv/TNameCodec.h"

namespace kaminex {
namespace {

// An upload whose copy could not be made is not sent at all: the user's own bytes would reach
// the server in the wrong code.
constexpr const char* kConvertFailed = "↑×変換できません：";

// The code an upload's action string asks for, 0 for none. "SJISで " holds "JISで ".
std::uint8_t UploadCodeOf(std::string_view actionText) {
  // The "SJISで " test must come before the "JISで " one, or a Shift_JIS upload would be taken for
  // JIS.
  if (actionText.find("SJISで ") != std::string_view::npos) return kcSjis;
  if (actionText.find("EUCで ") != std::string_view::npos) return kcEuc;
  if (actionText.find("JISで ") != std::string_view::npos) return kcJis;
  return 0;
}

// Empty when the file's modification time cannot be read, so a missing date shows as no date.
std::string LocalDateText(const std::string& path) {
  const std::optional<TDateTime> when = GetFileModTime(path);
  return when ? FormatDateTime("yyyy/m/d hh:nn:ss", *when) : std::string();
}

// Directory "/pub" with date text D gives "/pub (D)"; an empty date leaves "/pub" alone.
std::string WithDate(const std::string& dir, const std::string& date) {
  return date.empty() ? dir : dir + " (" + date + ")";
}

struct TSplitPath {
  std::string Dir, Name;
};

// Splits at the last slash: "/a/b.txt" gives "/a" and "b.txt", "/b.txt" keeps the root as "/", and
// a name without a slash gets an empty directory.
TSplitPath SplitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The shared record the session holds, so that it outlives a question even when the session
// drops its queue meanwhile.
TActRecPtr SharedRecord(TActFTP& session, TActRec& transfer) {
  // The session's own pointer shares ownership, so the record stays alive while a question waits
  // even if the session clears Queue.
  for (const TActRecPtr& rec : session.Queue)
    if (rec.get() == &transfer) return rec;
  // Not in the session's queue: the aliasing constructor with an empty owner gives a pointer that
  // owns nothing, so the record lives only as long as its owner elsewhere.
  return TActRecPtr(TActRecPtr(), &transfer);
}

// Stands for the open question in the session: the session counts as busy while it shows.
class TQuestionForm : public TConfirmForm {
 public:
  bool Visible() const override { return open_; }
  void Close() { open_ = false; }

 private:
  bool open_ = true;
};

}  // namespace

// One check of one transfer, shared between Check and the question's reply callback; it holds what
// the answer needs after the session may have moved on.
struct TOverwriteCheck::TJob {
  TActFTP* Session = nullptr;
  // Taken from session.Lifetime(); once it expires, LiveSession returns null instead of Session.
  std::weak_ptr<bool> SessionAlive;
  TActRecPtr Rec;
  TDecide Decide;
  TTransferDirection Direction = TTransferDirection::Download;
  TReservationId Reservation;
  std::string Description;  // the reservation's, with the markers this check added
  TNameCodec Names;
  int TimeDiff = 0;
  std::string HostAddress;
  // A copy of the session's listing of the transfer's directory, taken when the question
  // opens (the session may list elsewhere before the answer); null until then.
  std::shared_ptr<const TremoteFileList> Listing;
  bool RemoteFound = false;
  std::string UserFile;  // upload: the user's file
  std::string SentFile;  // upload: what goes out, the copy when converted
  bool Converted = false;
  bool HandedOver = false;  // the session sends (and then deletes) the copy
  bool Answered = false;
  TTransferFacts Facts;
  TQuestionForm Form;

  // A converted copy that never went to the session is deleted here, whether the check was
  // refused, skipped or abandoned.
  ~TJob() {
    if (Converted && !HandedOver) DeleteFile(SentFile);
  }
  bool Down() const { return Direction == TTransferDirection::Download; }
  TActFTP* LiveSession() const { return SessionAlive.expired() ? nullptr : Session; }
  // Prefers the copy taken at Ask. Before that, it uses the live session's listing only when it
  // lists the record's own directory (compared after normalizing); otherwise it returns null and
  // the sizes stay as the record holds them.
  const TremoteFileList* RemoteEntries() const {
    if (Listing) return Listing.get();
    const TActFTP* s = LiveSession();
    if (s == nullptr || NormalizeRemotePath(s->ListingDir) != NormalizeRemotePath(Rec->RemoteDir))
      return nullptr;
    return &s->Listing;
  }
  // ConfirmForm is cleared only if it still points at this job's form, so a form set later by
  // another question stays.
  void Release() {
    Form.Close();
    if (TActFTP* s = LiveSession()) {
      if (s->ConfirmForm == &Form) s->ConfirmForm = nullptr;
      s->ModalShown = false;
    }
  }
  // For an upload the local side is the user's file, not the record's LocalDir and LocalName,
  // which Finish points at the file sent.
  std::string LocalDir() const { return Down() ? Rec->LocalDir : SplitPath(UserFile).Dir; }
  std::string LocalName() const { return Down() ? Rec->LocalName : SplitPath(UserFile).Name; }
};

TOverwriteCheck::TOverwriteCheck(TOverwriteContext context) : c_(std::move(context)) {}

TOverwriteCheck::~TOverwriteCheck() {
  // alive_ goes first, so a reply arriving later sees the object gone and refuses its job itself
  // instead of calling into this one.
  alive_.reset();
  // A session must not wait for an answer that can no longer come.
  for (const std::weak_ptr<TJob>& weak : asking_) {
    const TJobPtr job = weak.lock();
    if (!job || job->Answered) continue;
    job->Answered = true;
    job->Release();
    job->Decide({false, ""});
  }
}

int TOverwriteCheck::OpenQuestions() const {
  // Expired and answered jobs are not counted; asking_ may hold both until the next Ask prunes it.
  return static_cast<int>(std::ranges::count_if(asking_, [](const std::weak_ptr<TJob>& weak) {
    const TJobPtr job = weak.lock();
    return job && !job->Answered;
  }));
}

void TOverwriteCheck::Check(TActFTP& session, TActRec& transfer, TDecide decide) {
  auto job = std::make_shared<TJob>();
  job->Session = &session;
  job->SessionAlive = session.Lifetime();
  job->Rec = SharedRecord(session, transfer);
  job->Decide = std::move(decide);
  job->Direction =
      transfer.Kind == akPut ? TTransferDirection::Upload : TTransferDirection::Download;
  job->Reservation = transfer.Reservation;
  if (const TBookListItemData* item = c_.Queue.Find(transfer.Reservation))
    job->Description = item->Description;
  job->Names = TNameCodec(NameCodeOfIndex(session.NameCode()));
  job->TimeDiff = session.Settings().TimeDiff;
  job->HostAddress = session.Settings().HostAddress;
  // Prepare fails only when an upload's copy cannot be made; the transfer is then refused with the
  // file's name in the note.
  if (!Prepare(*job)) {
    job->Decide({false, kConvertFailed + job->Facts.LocalName});
    return;
  }
  // A question comes only when the reservation has no decision marker yet and the target exists.
  // With this direction's flag set, the overwrite counts as confirmed without asking. After Ask,
  // Finish waits for the reply.
  if (!TDecisionMarkers::Of(job->Description).Any() && job->Facts.TargetExists) {
    const bool noQuestion = job->Down() ? c_.Flags.GetNotOverConf : c_.Flags.PutNotOverConf;
    if (!noQuestion) return Ask(job);
    AddMarker(*job, book::kConfirmed, false);
  }
  Finish(*job);
}

// The sizes and dates as they are now, and for an upload the file that will go out.
bool TOverwriteCheck::Prepare(TJob& job) {
  TActRec& rec = *job.Rec;
  // Resume starts at 0 on each check; only Finish sets an offset, from the verdict.
  rec.Resume = 0;
  if (job.Down()) {
    const TremoteFileList* entries = job.RemoteEntries();
    const TremoteFileData* entry = entries ? FindRemoteEntry(*entries, rec.RemoteName) : nullptr;
    job.RemoteFound = entry != nullptr;
    // The remote size and date are replaced only by known values from a listed entry; otherwise
    // the record keeps what it had.
    if (entry != nullptr && entry->Size() != UnknownSize) rec.RemoteSize = entry->Size();
    if (entry != nullptr && !entry->Date().empty()) rec.RemoteDate = entry->Date();
  } else {
    job.UserFile =
        rec.UserFilePath.empty() ? JoinLocalPath(rec.LocalDir, rec.LocalName) : rec.UserFilePath;
    // Written back because Finish turns LocalDir and LocalName into the path of the file sent; a
    // later check of the same record, after it is put back, still starts from the user's file.
    rec.UserFilePath = job.UserFile;
    job.Facts.LocalName = DisplayText(SplitPath(job.UserFile).Name);
    if (!ConvertUpload(job)) return false;
  }
  RefreshTarget(job);
  RefreshColumns(job);
  return true;
}

bool TOverwriteCheck::ConvertUpload(TJob& job) {
  // Without a code in the action text, the user's file itself goes out and KeepFile is set. With a
  // code, c_.Convert must make the copy: a missing Convert or an empty path refuses the upload.
  job.SentFile = job.UserFile;
  const std::uint8_t code = UploadCodeOf(job.Rec->ActionText);
  if (code == 0) {
    job.Rec->Flags.Set(TActWord::KeepFile);
    return true;
  }
  const std::string copy = c_.Convert ? c_.Convert(job.UserFile, code) : std::string();
  if (copy.empty()) {
    if (c_.LogError) c_.LogError(kConvertFailed + DisplayText(job.UserFile));
    return false;
  }
  job.SentFile = copy;
  job.Converted = true;
  return true;
}

// The target's side afresh (after a new name too); the source's side for an upload.
void TOverwriteCheck::RefreshTarget(TJob& job) {
  TActRec& rec = *job.Rec;
  TTransferFacts& f = job.Facts;
  f.Direction = job.Direction;
  f.Binary = rec.Binary != 0;
  // Download: the target is the local file; an absent file gives size -1 here and then empty size
  // and date texts.
  if (job.Down()) {
    const std::string path = JoinLocalPath(rec.LocalDir, rec.LocalName);
    f.TargetExists = FileExists(path);
    const std::int64_t size = f.TargetExists ? FileSizeOf(path) : -1;
    rec.LocalSize = size >= 0 ? std::to_string(size) : std::string();
    rec.LocalDate = f.TargetExists ? LocalDateText(path) : std::string();
    f.LocalName = DisplayText(rec.LocalName);
    f.TargetDir = DisplayText(rec.LocalDir);
  } else {
    const TremoteFileList* entries = job.RemoteEntries();
    const TremoteFileData* entry = entries ? FindRemoteEntry(*entries, rec.RemoteName) : nullptr;
    job.RemoteFound = entry != nullptr;
    f.TargetExists = entry != nullptr;
    // Upload: the remote entry decides whether the target exists. Size and date are overwritten
    // only when a listing is at hand, so without one the record's earlier values remain.
    if (entries != nullptr) {
      rec.RemoteSize = entry && entry->Size() != UnknownSize ? std::string(entry->Size()) : "";
      rec.RemoteDate = entry ? std::string(entry->Date()) : "";
    }
    // The size is that of the file that goes out (the copy when converted); the date is the user's
    // file's.
    const std::int64_t size = FileSizeOf(job.SentFile);
    rec.LocalSize = size >= 0 ? std::to_string(size) : std::string();
    // The user's file: a copy made just now would always look new.
    rec.LocalDate = LocalDateText(job.UserFile);
    f.TargetDir = job.Names.ToDisplay(rec.RemoteDir);
  }
  f.LocalSize = rec.LocalSize;
  f.RemoteSize = rec.RemoteSize == UnknownSize ? std::string() : rec.RemoteSize;
  f.LocalDate = rec.LocalDate;
  f.RemoteDate = rec.RemoteDate;
}

// Nothing is updated when the reservation has left the queue. When the remote entry was not found,
// the remote column keeps its old text.
void TOverwriteCheck::RefreshColumns(const TJob& job) {
  const TBookListItemData* item = c_.Queue.Find(job.Reservation);
  if (item == nullptr) return;
  const TActRec& rec = *job.Rec;
  const std::string local = WithDate(DisplayText(job.LocalDir()), rec.LocalDate);
  const std::string remote = job.RemoteFound ? WithDate(job.Names.ToDisplay(rec.RemoteDir),
                                                        DisplayDate(rec.RemoteDate, job.TimeDiff))
                                             : item->Columns.Remote;
  c_.Queue.SetPlaceColumns(job.Reservation, remote, local);
}

void TOverwriteCheck::AddMarker(TJob& job, std::string_view marker, bool group) {
  // The marker goes into Description at most once, because Finish reads the decisions from it;
  // group marks the reservation's whole group in the queue as well.
  if (job.Description.find(marker) == std::string::npos) job.Description += marker;
  if (group)
    c_.Queue.AddMarkerToGroup(job.Reservation, marker);
  else
    c_.Queue.AddMarker(job.Reservation, marker);
}

// ---- the question ----

void TOverwriteCheck::Ask(const TJobPtr& job) {
  // Copied now because the session may list another directory before the answer; FreeName and
  // later refreshes use this copy.
  if (const TremoteFileList* entries = job->RemoteEntries())
    job->Listing = std::make_shared<const TremoteFileList>(*entries);
  if (TActFTP* s = job->LiveSession()) {
    s->ModalShown = true;
    s->ConfirmForm = &job->Form;
  }
  // Expired entries are dropped before adding, so asking_ grows only with jobs still alive.
  std::erase_if(asking_, [](const std::weak_ptr<TJob>& weak) { return weak.expired(); });
  asking_.push_back(job);
  // With no one to ask, the answer is Stop at once: the file goes back to the head of the queue.
  if (question_ == nullptr) return Answered(job, TOverwriteAnswer::Stop, {});
  const std::weak_ptr<bool> alive = alive_;
  question_->Ask(QuestionOf(*job),
                 [this, alive, job](TOverwriteAnswer answer, const std::string& name) {
                   if (!alive.expired()) return Answered(job, answer, name);
                   if (job->Answered) return;
                   job->Answered = true;
                   job->Release();
                   job->Decide({false, ""});
                 });
}

TOverwriteQuestionData TOverwriteCheck::QuestionOf(const TJob& job) const {
  const TActRec& rec = *job.Rec;
  const TTransferFacts& f = job.Facts;
  TOverwriteQuestionData q;
  q.Direction = job.Direction;
  q.HostAddress = job.HostAddress;
  q.RemoteDir = job.Names.ToDisplay(rec.RemoteDir);
  q.RemoteName = job.Names.ToDisplay(rec.RemoteName);
  q.LocalDir = DisplayText(job.LocalDir());
  q.LocalName = DisplayText(job.LocalName());
  q.RemoteSize = f.RemoteSize;
  q.LocalSize = f.LocalSize;
  q.RemoteDate = DisplayDate(f.RemoteDate, job.TimeDiff);
  q.LocalDate = f.LocalDate;
  const std::int64_t local = SizeOfText(f.LocalSize);
  const std::int64_t remote = SizeOfText(f.RemoteSize);
  // Resume is offered only when both sizes parse and the target is smaller: a download with local
  // 100 and remote 250 enables it, while an upload needs remote smaller than local.
  q.ResumeEnabled = local >= 0 && remote >= 0 && (job.Down() ? local < remote : remote < local);
  // The return value is unused here; only UpdateEnabled is taken from the call.
  SourceIsNewer(f, TDateRules{job.TimeDiff, c_.Options.UpdateLimit}, &q.UpdateEnabled);
  if (job.Down()) {
    q.FreeName = [dir = rec.LocalDir](const std::string& name) { return FreeLocalName(dir, name); };
  } else {
    // An upload's free name is searched in the copied listing, in the server's code (the typed
    // text itself when it cannot be converted), then turned back into display text. Without a
    // listing, the name comes back unchanged.
    q.FreeName = [listing = job.Listing, names = job.Names](const std::string& name) {
      if (!listing) return name;
      const std::string server = names.ToServer(name).value_or(name);
      return names.ToDisplay(FreeRemoteName(*listing, server));
    };
  }
  return q;
}

void TOverwriteCheck::Answered(const TJobPtr& job, TOverwriteAnswer answer,
                               const std::string& name) {
  // A second reply is ignored. Release comes first, so the session stops counting as busy whatever
  // the answer is.
  if (job->Answered) return;
  job->Answered = true;
  job->Release();
  // A name the host's code cannot carry turns any answer into Stop, putting the file back rather
  // than sending it.
  if (!TakeName(*job, name)) answer = TOverwriteAnswer::Stop;
  switch (answer) {
    case TOverwriteAnswer::Yes:
      AddMarker(*job, book::kConfirmed, false);
      break;
    case TOverwriteAnswer::Update:
      AddMarker(*job, book::kUpdate, false);
      break;
    // The All answers mark the whole group, so its other waiting files are decided without asking.
    // NoAll instead deletes the group's selected items and drops this one.
    case TOverwriteAnswer::YesAll:
      AddMarker(*job, book::kConfirmed, true);
      break;
    case TOverwriteAnswer::UpdateAll:
      AddMarker(*job, book::kUpdate, true);
      break;
    case TOverwriteAnswer::Resume:
      AddMarker(*job, book::kResume, false);
      break;
    case TOverwriteAnswer::NoAll:
      c_.Queue.DeleteSelectedOfGroup(job->Reservation);
      return Skip(*job, false);
    case TOverwriteAnswer::No:
      return Skip(*job, false);
    case TOverwriteAnswer::Stop:
      return Skip(*job, true);
  }
  Finish(*job);
}

// The edited name into the record: the local name of a download, the remote name of an
// upload (in the host's code). False when the host's code cannot carry the name.
bool TOverwriteCheck::TakeName(TJob& job, const std::string& name) {
  TActRec& rec = *job.Rec;
  if (job.Down()) {
    // Unchanged, the name keeps its own bytes (the shown text may stand for invalid ones).
    if (name.empty() || name == DisplayText(rec.LocalName)) return true;
    // The typed display text becomes the local name as it stands.
    rec.LocalName = name;
  } else {
    if (name.empty() || name == job.Names.ToDisplay(rec.RemoteName)) return true;
    std::string character;
    const std::optional<std::string> server = job.Names.ToServer(name, &character);
    if (!server) {
      if (c_.LogError) c_.LogError(UnmappableNameText(name, character));
      return false;
    }
    rec.RemoteName = *server;
  }
  // The target changed with the name, so its existence, size, date and columns are read again
  // before Finish decides.
  RefreshTarget(job);
  RefreshColumns(job);
  return true;
}

// ---- the end of the check ----

void TOverwriteCheck::Finish(TJob& job) {
  // The verdict comes from the markers in Description and the refreshed facts; a refusal drops the
  // reservation from the queue with the verdict's note.
  const TTransferVerdict v = DecideTransfer(TDecisionMarkers::Of(job.Description), job.Facts,
                                            TDateRules{job.TimeDiff, c_.Options.UpdateLimit});
  TActRec& rec = *job.Rec;
  if (!v.Go) {
    c_.Queue.DropUnprocessed(job.Reservation);
    return job.Decide({false, v.Note});
  }
  rec.Resume = v.ResumeOffset;
  const std::string offset = std::to_string(v.ResumeOffset);
  if (!job.Down()) {
    // Resuming an upload sets RemoteSize to the offset. The record's local path then names the
    // file sent, and HandedOver keeps the destructor from deleting the copy the session now sends.
    if (v.Resume) rec.RemoteSize = offset;
    const TSplitPath sent = SplitPath(job.SentFile);
    rec.LocalDir = sent.Dir;
    rec.LocalName = sent.Name;
    job.HandedOver = true;
  } else if (v.Resume) {
    // A resumed download carries its offset in LocalSize.
    rec.LocalSize = offset;
  }
  job.Decide({true, v.Note});
}

void TOverwriteCheck::Skip(TJob& job, bool putBack) {
  // putBack is the Stop path: the reservation returns to the head of the queue and the queue
  // window is shown. Otherwise the reservation is dropped. Either way the transfer does not run
  // now.
  if (putBack) {
    c_.Queue.PutBackAtHead(job.Reservation);
    if (question_ != nullptr) question_->ShowQueue();
  } else {
    c_.Queue.DropUnprocessed(job.Reservation);
  }
  job.Decide({false, ""});
}

}  // namespace kaminex
