/*
 * Mirrors one remote directory and one local folder over the main session, with one run per
 * direction. Start checks the session and resets that direction's run, then queues a listing of
 * the top directory. Each listing's end, or a failed change of directory, comes back through the
 * session events to Handle, which passes it to Compare. Compare checks the listing against the
 * local folder, queues a listing for each subdirectory and turns the plan into deletions and
 * transfers in the queue. DirectoryDone counts finished directories and, at the last one, either
 * holds the queue for confirmation or starts it.
 */
#include "transfer/TMirror.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

constexpr unsigned kRed = clLogRed;
constexpr const char* kDownWord = "MirrorDown ";
constexpr const char* kUpWord = "MirrorUp ";
constexpr const char* kCurrentWord = "Current ";
constexpr const char* kRefused = "ミラーリングできません：";

// Listings are told apart by the words in their action text, so a plain substring test is enough.
bool Contains(const std::string& text, const char* word) {
  return text.find(word) != std::string::npos;
}

const char* Title(TMirrorDirection d) {
  return d == TMirrorDirection::Down ? "ミラーリングダウンロード" : "ミラーリングアップロード";
}

}  // namespace

// sessionEvents_ keeps the subscription, so every session event reaches Handle.
TMirror::TMirror(const TMirrorContext& context) : c_(context) {
  sessionEvents_ = c_.Sessions.Subscribe([this](const TSessionEvent& e) { Handle(e); });
}

TMirror::~TMirror() = default;

// The host's settings are only defaults here; each run takes its own copy of Confirm when it
// starts.
void TMirror::SetFromHost(const ThostData& host) {
  CurrentOnly = host.NotSubDir;
  Confirm = host.MirrorConfirm;
}

bool TMirror::Start(TMirrorDirection d, const std::string& remoteDir, const std::string& localDir) {
  auto refuse = [this](const std::string& why) {
    c_.Logs.MainMessage(kRefused + why, kRed);
    return false;
  };
  // Each refusal logs the reason in red and returns false, leaving both runs as they were.
  if (remoteDir.empty()) return refuse("サーバーのディレクトリが選ばれていません");
  if (localDir.empty()) return refuse("ローカルのフォルダーが選ばれていません");
  if (!c_.Sessions.Online()) return refuse("オフラインです");
  // A restart would count the first run's listings against its own.
  if (Comparing(d)) return refuse("比較中です");
  if (MainHasWork()) return refuse("主接続が使用中です");
  TRun& run = Run(d);
  // Pending starts at 1 for the top listing. Next is the queue's length now, so this run's
  // transfers go after what is already queued. A run that needs confirmation holds the queue.
  run = TRun{};
  problems_ = 0;
  run.Pending = 1;
  run.Id = c_.Queue.NextId();
  run.Next = c_.Queue.Count(TBookListKind::Queue);
  run.Confirm = Confirm;
  c_.Queue.SetGoing(!run.Confirm);
  c_.Logs.MainMessage(" ");
  c_.Logs.MainMessage(Title(d));
  ListNext(d, remoteDir, localDir, CurrentOnly);
  return true;
}

bool TMirror::MainHasWork() const {
  const TActFTP& main = c_.Sessions.Session(TSessionRole::Main);
  // Any command still queued counts, not only one in progress.
  return main.SessionState() == ssBusy || !main.Queue.empty();
}

void TMirror::Abort() {
  // Only runs still waiting are marked; the mark is acted on when their next listing arrives in
  // Compare.
  for (TRun& run : runs_)
    if (run.Pending > 0) run.Aborted = true;
}

void TMirror::ListNext(TMirrorDirection d, const std::string& remoteDir,
                       const std::string& localDir, bool currentOnly) {
  TActParams p;
  p.RemoteDir = remoteDir;
  p.LocalDir = localDir;
  // Always what the server holds now: a stored listing (the tree, a cache from an earlier day)
  // would delete what it does not know of.
  p.ActionText = std::string(d == TMirrorDirection::Down ? kDownWord : kUpWord) +
                 "NoNeedMove RefreshNodeData ";
  // currentOnly travels in the action text and is read back from the event in Compare.
  if (currentOnly) p.ActionText += kCurrentWord;
  // Queued as it is, never merged with a listing of the same directory before it: each
  // listing is one comparison the run waits for.
  TActFTP& session = c_.Sessions.Session(TSessionRole::Main);
  // The listing is planned, the session asked to connect, the records queued and then started, in
  // that order.
  const TActList records = PlanList(p, true, session.PlanContext());
  session.Connect();
  session.Enqueue(records);
  session.RunNext();
}

void TMirror::Handle(const TSessionEvent& e) {
  // A listing whose directory cannot be entered ends with the failed CWD, not a listing.
  const bool failedCwd = e.Kind == TSessionEventKind::DirChanged && e.Error != 0;
  // Only the main session's listing ends, and its failed changes of directory, go further.
  if (e.Role != TSessionRole::Main || (e.Kind != TSessionEventKind::ListDone && !failedCwd)) return;
  const bool down = Contains(e.ActionText, kDownWord);
  if (!down && !Contains(e.ActionText, kUpWord)) return;
  const TMirrorDirection d = down ? TMirrorDirection::Down : TMirrorDirection::Up;
  // Pending at zero means no run of that direction is going, so late listings of an ended run are
  // dropped.
  if (Run(d).Pending <= 0) return;
  Compare(d, e);
}

void TMirror::Compare(TMirrorDirection d, const TSessionEvent& e) {
  TRun& run = Run(d);
  TActFTP& session = c_.Sessions.Session(TSessionRole::Main);
  const TPlanSide side = c_.Planner.SideOf(TSessionRole::Main);
  // A listing that failed, or was given up without a connection, says nothing about what the
  // directory holds: nothing is planned there, least of all deletions.
  if (e.Error != 0 || Contains(e.ActionText, sessiontext::kGaveUp) || e.LocalDir.empty()) {
    c_.Logs.MainMessage("リストを取得できません： " + side.Names.ToDisplay(e.RemoteDir), kRed);
    // problems_ counts every directory that could not be compared during the run.
    ++problems_;
    return DirectoryDone(d);
  }
  if (run.Aborted) {
    // An aborted run still counts each listing down; AbortLogged keeps the message to one per run.
    if (!run.AbortLogged) c_.Logs.MainMessage("中断します");
    run.AbortLogged = true;
    return DirectoryDone(d);
  }
  const TTransferRules transfer = c_.Planner.Rules();
  TMirrorRules rules{transfer};
  rules.TimeDiff = session.Settings().TimeDiff;
  rules.CurrentOnly = Contains(e.ActionText, kCurrentWord);
  rules.NoDelete = NoDelete;
  // The comparison can look at run.Aborted while it works, so an abort can stop it midway.
  rules.Aborted = [&run] { return run.Aborted; };
  const TLocalDirListing local = ListDirectory(e.LocalDir);
  const TMirrorPlan plan =
      d == TMirrorDirection::Down
          ? CompareDownload(e.Listing, e.RemoteDir, e.LocalDir, local, rules, side.Names)
          : CompareUpload(e.Listing, e.RemoteDir, e.LocalDir, local, rules, side.Names);
  for (const std::string& line : plan.LogLines)
    c_.Logs.MainMessage(line, plan.Unreadable ? kRed : clLogBlack);
  if (plan.Unreadable) ++problems_;
  if (plan.Aborted || plan.Unreadable) return DirectoryDone(d);
  // An empty directory arrives as an empty folder.
  if (d == TMirrorDirection::Down && !DryRun && local.error == ENOENT &&
      !ForceDirectories(e.LocalDir))
    c_.Logs.MainMessage(CannotMakeFolderText(e.LocalDir, errno), kRed);
  // Pending rises before each subdirectory's listing is queued, so the run cannot end early: a top
  // directory with two subdirectories goes from 1 to 3, then DirectoryDone below brings it to 2.
  for (const TMirrorSubdir& sub : plan.Subdirs) {
    ++run.Pending;
    ListNext(d, sub.RemoteDir, sub.LocalDir, rules.CurrentOnly);
  }
  PlanTransfers(d, plan, e.RemoteDir, e.LocalDir);
  DirectoryDone(d);
}

std::string TMirror::Marker(const TRun& run) const {
  // When no confirmation is wanted, the confirmed marker goes on every reservation of the run.
  return run.Confirm ? std::string() : std::string(book::kConfirmed);
}

void TMirror::PlanTransfers(TMirrorDirection d, const TMirrorPlan& plan,
                            const std::string& remoteDir, const std::string& localDir) {
  TRun& run = Run(d);
  const TConnectionId row = c_.Sessions.ConnectionOf(TSessionRole::Main);
  int added = 0;
  // Deletions go in first, each tied to the main connection's row, and are reported to the queue
  // once as a single batch.
  for (TNewReservation& r : PlanMirrorDeletions(
           plan, remoteDir, localDir, c_.Planner.SideOf(TSessionRole::Main), Marker(run), run.Id)) {
    c_.Queue.AddReservation(std::move(r), true, -1, row);
    ++added;
  }
  if (added > 0) c_.Queue.Planned(added, false);
  TPlacement placement;
  placement.Position = run.Next;
  placement.Id = run.Id;
  if (d == TMirrorDirection::Down) {
    if (plan.Downloads.empty()) return;
    TDownloadRequest request;
    request.Entries = plan.Downloads;
    request.RemoteDir = remoteDir;
    request.LocalDir = localDir;
    request.Suffix = Marker(run);
    request.Mirror = true;
    // Later directories' transfers follow this one's.
    const int before = c_.Queue.Count(TBookListKind::Queue);
    c_.Planner.Download(request, placement);
    // Next moves past what this download added: with Next at 5 and three reservations added it
    // becomes 8, so the next directory's downloads follow these.
    run.Next += c_.Queue.Count(TBookListKind::Queue) - before;
  } else {
    if (plan.UploadPaths.empty()) return;
    TUploadRequest request;
    request.LocalPaths = plan.UploadPaths;
    request.RemoteDates = plan.UploadDates;
    request.RemoteDir = remoteDir;
    request.Suffix = Marker(run);
    c_.Planner.Upload(request, placement);
  }
}

void TMirror::DirectoryDone(TMirrorDirection d) {
  TRun& run = Run(d);
  // Only the last directory of the run ends it.
  if (--run.Pending > 0) return;
  c_.Logs.MainMessage(std::string(Title(d)) + "：比較終了");
  const TMirrorEnd end = run.Aborted ? TMirrorEnd::Aborted : TMirrorEnd::Compared;
  // A run waiting for confirmation, or aborted, leaves the queue stopped and shows it. Otherwise
  // the queue is set going, run, and checked for what comes after it.
  if (run.Confirm || run.Aborted) {
    c_.Queue.SetGoing(false);
    if (ShowQueue) ShowQueue();
  } else {
    c_.Queue.SetGoing(true);
    c_.Queue.PostRun();
    c_.Queue.AfterQueueCheck(true);
  }
  if (OnFinished) OnFinished(d, end);
}

}  // namespace kaminex
