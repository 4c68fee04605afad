/*
 * Turns download and upload requests into queue reservations and continues directory jobs once
 * their sessions report back. Download and Upload plan with the layout's rules and the chosen
 * session's side; Apply logs the plan's lines and inserts its reservations consecutively from the
 * placement. The constructor subscribes to the session hub, so Handle sees each published event. A
 * finished listing of a GetDir or PutDir job completes that job and plans its contents where it
 * stood. A finished download gets its text conversion, time stamp and opening.
 */
#include "transfer/TTransferPlanner.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "session/TActFlags.h"
#include "textconv/DateText.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TempName.h"

namespace kaminex {
namespace {

// The completion code given to a directory job whose contents are planned in its place.
constexpr int kSpawned = -4;
constexpr unsigned kRed = clLogRed;

// The record of a directory job: the listing that carries its folders and date.
const TActRec* DirectoryRecord(const TBookListItemData& item, TActWord word) {
  // The first list record whose action words carry the word; null when no record does.
  for (const TActRecPtr& rec : item.Records)
    if (rec->Kind == akList && TActFlags::Parse(rec->ActionText).Has(word)) return rec.get();
  return nullptr;
}

std::string LastRemoteComponent(const std::string& dir) {
  const std::string normal = NormalizeRemotePath(dir);
  // The root has no last component, so it yields "" and the contents go straight into the local
  // folder.
  return normal == "/" ? "" : RemoteNamePart(normal);
}

}  // namespace

TTransferPlanner::TTransferPlanner(const TTransferPlannerContext& context,
                                   TTransferPlannerServices services)
    : c_(context), services_(std::move(services)) {
  // The token is kept as a member, so the handler stops being called once the planner is
  // destroyed.
  sessionEvents_ =
      c_.Sessions.Events().Subscribe([this](const TSessionEvent& event) { Handle(event); });
}

TTransferPlanner::~TTransferPlanner() = default;

void TTransferPlanner::SetUpToolbarFromFileCode(int fileCode) {
  // 1 is EUC, 2 is JIS, and any other code means no conversion.
  upToolbar_ = fileCode == 1   ? TUpToolbar::Euc
               : fileCode == 2 ? TUpToolbar::Jis
                               : TUpToolbar::NoConversion;
}

TTransferRules TTransferPlanner::Rules() const {
  TTransferRules rules{c_.Options};
  const int mode = c_.Layout.tlAutoTextBinary;
  rules.Mode = mode == 1   ? TTransferMode::Text
               : mode == 2 ? TTransferMode::Binary
                           : TTransferMode::Auto;
  rules.DownConvert = c_.Layout.tlDownSjisDown;
  rules.Up = upToolbar_;
  // Small wins over LargeUpName when both are set.
  rules.NameCase = c_.Layout.Small         ? TUpNameCase::Lower
                   : c_.Layout.LargeUpName ? TUpNameCase::Upper
                                           : TUpNameCase::Unchanged;
  rules.HideDot = c_.Options.Disp;
  rules.RemoteFilter = c_.Flags.RemoteFilter;
  return rules;
}

TPlanSide TTransferPlanner::SideOf(TSessionRole role) {
  TActFTP& session = c_.Sessions.Session(role);
  TPlanSide side{session.PlanContext(), TNameCodec(NameCodeOfIndex(session.NameCode()))};
  // The attribute command is replaced only when the session's settings name one.
  if (!session.Settings().AttribCmd.empty()) side.AttribCmd = session.Settings().AttribCmd;
  return side;
}

int TTransferPlanner::Apply(TPlannedTransfers planned, const TPlacement& placement) {
  for (const std::string& line : planned.LogLines)
    c_.Logs.MainMessage(line);
  int position = placement.Position;
  const TConnectionId row = c_.Sessions.ConnectionOf(placement.Connection);
  for (TNewReservation& reservation : planned.Reservations) {
    const int at = c_.Queue.AddReservation(std::move(reservation), true, position, row);
    // With a fixed position each reservation goes right after the previous one: from position 3,
    // if AddReservation returns 3, the next goes at 4. A negative position stays negative for all
    // of them.
    if (position >= 0) position = at + 1;
  }
  c_.Queue.Planned(planned.Counted, placement.Start);
  return planned.Counted;
}

int TTransferPlanner::Download(const TDownloadRequest& request, const TPlacement& placement) {
  const std::int32_t id = IdFor(placement);
  return Apply(PlanDownload(request, Rules(), SideOf(placement.Connection), id), placement);
}

int TTransferPlanner::DirectoryDownload(const std::string& remoteDir, const std::string& localDir,
                                        bool mainOnly, bool queueOnly) {
  TPlacement placement;
  // A main-only job goes to position 0; other jobs use -1. queueOnly leaves the queue unstarted.
  placement.Position = mainOnly ? 0 : -1;
  placement.Start = !queueOnly;
  TPlannedTransfers planned;
  planned.Reservations.push_back(PlanDirectoryDownload(
      remoteDir, localDir, mainOnly, SideOf(TSessionRole::Main), c_.Queue.NextId()));
  planned.Counted = 1;
  return Apply(std::move(planned), placement);
}

int TTransferPlanner::Upload(const TUploadRequest& request, const TPlacement& placement) {
  const std::int32_t id = IdFor(placement);
  return Apply(PlanUpload(request, Rules(), SideOf(placement.Connection), id), placement);
}

// ---- directory jobs and finished downloads ----

void TTransferPlanner::Handle(const TSessionEvent& e) {
  // Failed events and those without a reservation are ignored.
  if (e.Error != 0 || !e.Reservation) return;
  if (e.Kind == TSessionEventKind::ListDone) {
    const TActFlags flags = TActFlags::Parse(e.ActionText);
    // GetDir is checked before PutDir, so a record with both continues as a download.
    if (flags.Has(TActWord::GetDir))
      ContinueDownload(e);
    else if (flags.Has(TActWord::PutDir))
      ContinueUpload(e);
  } else if (e.Kind == TSessionEventKind::DownloadDone && !e.Aborted) {
    AfterDownload(e);
  }
}

// The directory job is done; its contents go where it stood, with its id, on its session.
TPlacement TTransferPlanner::FinishDirectoryJob(const TSessionEvent& e, std::int32_t id) {
  TPlacement placement;
  placement.Id = id;
  placement.Connection = e.Role;
  placement.Start = true;
  placement.Position = c_.Queue.DispatchIndex(e.Role);
  c_.Queue.CompleteReservation(e.Reservation, kSpawned);
  return placement;
}

void TTransferPlanner::ContinueDownload(const TSessionEvent& e) {
  const TBookListItemData* item = c_.Queue.Find(e.Reservation);
  // Nothing happens when the reservation is gone or has no GetDir listing record.
  const TActRec* rec = item ? DirectoryRecord(*item, TActWord::GetDir) : nullptr;
  if (rec == nullptr) return;
  TDownloadRequest request;
  request.RemoteDir = NormalizeRemotePath(rec->RemoteDir);
  request.LocalDir = rec->LocalDir;
  request.Mode = rec->ActionText.find(book::kText) != std::string::npos ? TTransferMode::Text
                                                                        : TTransferMode::Auto;
  // MainOnly is carried over only on the main session.
  request.MainOnly =
      e.Role == TSessionRole::Main && item->Description.find(book::kMainWord) != std::string::npos;
  request.Suffix = CarriedMarkers(item->Description);
  // Everything needed is copied before FinishDirectoryJob; nothing is read through item or rec
  // after it.
  const std::string remoteDate = rec->RemoteDate;
  const TPlacement placement = FinishDirectoryJob(e, item->Id);

  TActFTP& session = c_.Sessions.Session(e.Role);
  const TNameCodec names(NameCodeOfIndex(session.NameCode()));
  const std::string component = LastRemoteComponent(request.RemoteDir);
  if (!component.empty()) {
    // The remote name is converted with the session's name code; an unsafe result is logged and
    // stops, with the directory job already completed.
    const std::string local = names.ToLocal(component);
    if (!IsSafeLocalName(local)) {
      c_.Logs.MainMessage(sessiontext::kBadLocalName + names.ToDisplay(component), kRed);
      return;
    }
    request.LocalDir = JoinLocalPath(request.LocalDir, local);
  }
  // The folder is made now, so that an empty directory arrives as an empty folder.
  if (!ForceDirectories(request.LocalDir)) {
    c_.Logs.MainMessage(CannotMakeFolderText(request.LocalDir, errno), kRed);
    return;
  }
  TDateTime when = 0;
  // Folders use a time difference of 0, unlike downloaded files, which use the session's TimeDiff.
  if (session.Settings().KeepTimeStamp && !remoteDate.empty() &&
      ShiftDate(remoteDate, 0, true, 0, when))
    SetFileModTime(request.LocalDir, when);
  // The entries come from the listing the event carries.
  request.Entries = e.Listing;
  Download(request, placement);
}

void TTransferPlanner::ContinueUpload(const TSessionEvent& e) {
  const TBookListItemData* item = c_.Queue.Find(e.Reservation);
  const TActRec* rec = item ? DirectoryRecord(*item, TActWord::PutDir) : nullptr;
  if (rec == nullptr) return;
  TUploadRequest request;
  request.RemoteDir = NormalizeRemotePath(rec->RemoteDir);
  request.Convert = UploadConversionOf(rec->ActionText);
  request.Suffix = CarriedMarkers(item->Description);
  const std::string localDir = rec->LocalDir;
  const TPlacement placement = FinishDirectoryJob(e, item->Id);

  // The local folder is read only now; a read error is logged and stops, with the directory job
  // already completed.
  const TLocalDirListing listing = ListDirectory(localDir);
  if (listing.error != 0) {
    c_.Logs.MainMessage(CannotReadFolderText(localDir, listing.error), kRed);
    return;
  }
  for (const TLocalDirEntry& entry : listing.entries) {
    // Links to directories are logged and skipped; all other entries, file links included, are
    // sent.
    if (entry.isSymlink && entry.isDirectory) {
      c_.Logs.MainMessage(FolderLinkNotSentText(JoinLocalPath(localDir, entry.name)));
      continue;
    }
    request.LocalPaths.push_back(JoinLocalPath(localDir, entry.name));
  }
  Upload(request, placement);
}

void TTransferPlanner::AfterDownload(const TSessionEvent& e) {
  const std::string path = e.Text;
  const std::string& words = e.ActionText;
  TActFTP& session = c_.Sessions.Session(e.Role);
  if (words.find(book::kToSjis) != std::string::npos)
    ConvertDownloaded(path, session.Settings().FileCode == 1 ||
                                (session.Settings().FileCode == 0 &&
                                 NameCodeOfIndex(session.NameCode()) == TNameCode::Euc));
  TDateTime when = 0;
  if (session.Settings().KeepTimeStamp && !e.RemoteDate.empty() &&
      ShiftDate(e.RemoteDate, session.Settings().TimeDiff, true, 0, when))
    SetFileModTime(path, when);
  const std::size_t open = words.find("開く ");
  if (open == std::string::npos) return;
  const std::size_t first = words.find('"');
  const std::size_t last = words.rfind('"');
  // Two quotes name a program that opens the file: words holding "editor" in quotes start editor
  // with the path. With fewer than two, the file is opened by OpenFile.
  if (first != std::string::npos && last > first) {
    if (services_.StartProgram)
      services_.StartProgram(words.substr(first + 1, last - first - 1), path);
  } else if (services_.OpenFile) {
    services_.OpenFile(path);
  }
}

// Into a temporary file beside it, then over it: the downloaded file is never left half
// converted, and keeps its permissions.
void TTransferPlanner::ConvertDownloaded(const std::string& path, bool eucHost) {
  // An empty temporary name counts as a failure in the check below.
  const std::string temp = UniqueTempName(path + ".kaminex-", "");
  const int code = c_.Options.LocalTextCode;
  std::unique_ptr<TCodeConv> job = c_.Converter().NewFileJob();
  job->FromCode = kcAuto;
  // An unknown local text code falls back to the default one.
  job->ToCode = static_cast<std::uint8_t>(IsLocalTextCode(code) ? code : kDefaultLocalTextCode);
  job->SetLineEnd(kcLF);
  job->SrcFile = path;
  job->DstFile = temp;
  job->HanToZen = c_.Converter().OptionHanToZen;
  // A line that reads as Shift_JIS and as EUC-JP alike is in the code the host's files use
  // (an EUC-JP host by its file code, or by its names when the file code says nothing).
  job->OnAskSourceCode = [eucHost](TCodeConv&, const std::string&, const std::string&, bool) {
    return eucHost ? saFileEuc : saFileSjis;
  };
  struct stat st {};
  const bool converted =
      !temp.empty() && job->ConvertFile() &&
      (::stat(path.c_str(), &st) != 0 || ::chmod(temp.c_str(), st.st_mode & 07777) == 0) &&
      ReplaceFile(temp, path);
  if (!converted) {
    // The converter's file error is preferred; errno is used only when it has none.
    const int error = job->FileError != 0 ? job->FileError : errno;
    if (!temp.empty()) DeleteFile(temp);
    c_.Logs.MainMessage("変換できません： " + DisplayText(path) + " (" + std::strerror(error) + ")",
                        kRed);
    return;
  }
  c_.Logs.MainMessage(job->ConvertedLogLine(path));
  // The job's answers are handed to the converter only after a successful conversion.
  c_.Converter().KeepAnswersOf(*job);
}

}  // namespace kaminex
