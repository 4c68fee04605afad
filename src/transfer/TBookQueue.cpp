/*
 * Keeps the three reservation lists and runs the queue by handing each selected reservation to the
 * main or sub session. Run takes the first selected queue row, ChooseSession picks a role, and
 * Dispatch moves the row to Unprocessed and enqueues fresh record copies with the reservation id
 * on the last one. Session events come back through Handle, and CompleteReservation moves the row
 * on to Done or leaves it unprocessed. running_ remembers per role which reservation a session
 * holds, tagged with the session's serial, so Busy stays true between its records. Every list
 * change is published as a notice; runs are posted through the event loop, guarded by the alive_
 * weak pointer.
 */
#include "transfer/TBookQueue.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "session/TActPlan.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {
namespace {

// Period of the timer that lets an idle main session join in while the sub session works.
constexpr int kDoubleProcessMs = 1500;
// Completion code given to an aborted transfer; like any code other than 0 and the two below, it
// leaves the reservation where it is.
constexpr int kAbortedCode = 426;
// Negative codes are the queue's own: -1 finishes a reservation still in the queue without a
// session, -4 finishes one whose work goes on inside the session.
constexpr int kMovedToDone = -1;
constexpr int kSpawned = -4;
constexpr const char* kAdded = "予約追加：";
constexpr const char* kItems = "件";
constexpr const char* kBookedList = "BookedList";
constexpr const char* kAbortListing = "RefreshNodeData SelectIfSelected RefreshNodeDataAbort";
constexpr unsigned kRed = clLogRed;

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Used whenever an item changes list, so its records do not keep the run state of an earlier
// attempt.
void ClearRunning(TBookListItemData& item) {
  for (const TActRecPtr& rec : item.Records)
    rec->Running = 0;
}

}  // namespace

TBookQueue::TBookQueue(const TBookQueueContext& context, TBookQueueServices services)
    : c_(context), services_(std::move(services)) {
  sessionEvents_ = c_.Sessions.Subscribe([this](const TSessionEvent& e) { Handle(e); });
  EventLoop& loop = c_.Sessions.Loop();
  // The timer is enabled at once and calls DoubleProcessTick; the destructor removes it so it
  // cannot call into a destroyed queue.
  doubleProcess_ = loop.AddTimer(kDoubleProcessMs, [this] { DoubleProcessTick(); });
  loop.EnableTimer(doubleProcess_, true);
}

TBookQueue::~TBookQueue() {
  c_.Sessions.Loop().RemoveTimer(doubleProcess_);
}

// ---- the lists ----

const TBookListItemData* TBookQueue::Find(TReservationId id, TBookListKind* where, int* row) const {
  // An empty id never matches; Unprocessed is searched first, then Queue and Done, and where and
  // row are written only on a hit.
  if (!id) return nullptr;
  for (const TBookListKind list :
       {TBookListKind::Unprocessed, TBookListKind::Queue, TBookListKind::Done}) {
    const TItems& items = List(list);
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i]->Reservation != id) continue;
      if (where != nullptr) *where = list;
      if (row != nullptr) *row = static_cast<int>(i);
      return items[i].get();
    }
  }
  return nullptr;
}

std::string TBookQueue::ConnectionCaption(TConnectionId id) const {
  const TConnectionRow* row = c_.Sessions.Connection(id);
  return row != nullptr ? row->Caption : std::string();
}

void TBookQueue::Insert(TBookListKind list, int row, TItemPtr item) {
  TItems& items = List(list);
  // Out-of-range rows are clamped, e.g. row 9 in a list of 3 inserts at 3, and the notice reports
  // that actual row.
  row = std::clamp(row, 0, static_cast<int>(items.size()));
  items.insert(items.begin() + row, std::move(item));
  Notify(TBookNoticeKind::Inserted, list, row, 1);
}

TBookQueue::TItemPtr TBookQueue::Take(TBookListKind list, int row) {
  TItems& items = List(list);
  // A row out of range throws from at; the notice follows the erase, so listeners see the
  // shortened list.
  TItemPtr item = std::move(items.at(row));
  items.erase(items.begin() + row);
  Notify(TBookNoticeKind::Removed, list, row, 1);
  return item;
}

int TBookQueue::Move(TBookListKind from, int row, TBookListKind to) {
  TItemPtr item = Take(from, row);
  ClearRunning(*item);
  // The item always goes to the end of the target list; the returned row is where it landed.
  const int at = Count(to);
  Insert(to, at, std::move(item));
  return at;
}

// ---- making reservations ----

int TBookQueue::AddReservation(TNewReservation planned, bool select, int position,
                               TConnectionId connection) {
  // With no connection given, the reservation joins the last connection row; with no rows at all
  // it keeps the empty id, which Dispatch sends to SwitchHost.
  if (!connection) {
    const std::vector<const TConnectionRow*> rows = c_.Sessions.Connections();
    if (!rows.empty()) connection = rows.back()->Id;
  }
  auto item = std::make_unique<TBookListItemData>();
  item->Reservation = reservations_.Next();
  item->Connection = connection;
  // An Id of 0 in the plan starts a new group; a nonzero Id joins that group, which
  // DeleteSameIdAfterAbort acts on.
  item->Id = planned.Id != 0 ? planned.Id : NextId();
  item->Description = std::move(planned.Description);
  item->Content = item->Description;
  item->Kind = planned.Kind;
  item->Columns = std::move(planned.Columns);
  item->Records = std::move(planned.Records);
  // The session reports a reservation by the record that carries it; the queue hands that
  // out when it dispatches.
  for (const TActRecPtr& rec : item->Records)
    rec->Reservation = {};
  item->Selected = select;
  const int count = Count(TBookListKind::Queue);
  // A negative position or one past the end appends: position 7 in a queue of 5 gives row 5.
  const int row = position < 0 || position > count ? count : position;
  Insert(TBookListKind::Queue, row, std::move(item));
  return row;
}

int TBookQueue::AddSubReservation(TNewReservation planned, bool select, int position) {
  return AddReservation(std::move(planned), select, position,
                        c_.Sessions.ConnectionOf(TSessionRole::Sub));
}

TConnectionId TBookQueue::AddConnection(const ThostData& host) {
  const TConnectionId id = c_.Sessions.AddConnection(host);
  // Happens once per queue, on the first row made; a sub host already set is left unchanged.
  if (!firstRowMade_) {
    firstRowMade_ = true;
    // Only makes the sub session eligible: its first reservation moves it to a real host.
    ThostData& sub = c_.Sessions.Host(TSessionRole::Sub);
    if (sub.Host.empty()) sub.Host = kSubPlaceholderHost;
  }
  if (!c_.Layout.UseSubConnect) {
    // Reservations of the previous host must not start on the new one.
    for (const TItemPtr& item : List(TBookListKind::Queue))
      item->Selected = false;
    Notify(TBookNoticeKind::Selection, TBookListKind::Queue);
  }
  Notify(TBookNoticeKind::Connections);
  return id;
}

void TBookQueue::Planned(int added, bool start) {
  // Not final: adding work never triggers the after-queue action, it only trims Done and refreshes
  // the counts.
  AfterQueueCheck(false);
  if (added > 0) Log(kAdded + std::to_string(added) + kItems);
  // Starting also needs the main session online; otherwise the new reservations wait in the queue.
  if (start && c_.Sessions.Online()) {
    SetGoing(true);
    PostRun();
  }
}

void TBookQueue::RestoreUnprocessed(const ThostData& host, std::vector<TBookListItemData> items) {
  if (items.empty()) return;
  // Every restored item is tied to one new connection row made from host.
  const TConnectionId row = c_.Sessions.AddConnection(host);
  for (TBookListItemData& data : items) {
    auto item = std::make_unique<TBookListItemData>(std::move(data));
    // Restored items get new reservation ids and lose selection and run state; their group Id is
    // kept, and idCounter_ is raised to at least the largest one.
    item->Reservation = reservations_.Next();
    item->Connection = row;
    item->Selected = false;
    item->Content = item->Description;
    for (const TActRecPtr& rec : item->Records) {
      rec->Reservation = {};
      rec->Running = 0;
    }
    idCounter_ = std::max(idCounter_, item->Id);
    List(TBookListKind::Unprocessed).push_back(std::move(item));
  }
  Notify(TBookNoticeKind::Reset, TBookListKind::Unprocessed);
  Notify(TBookNoticeKind::Connections);
  ShowCounts();
}

// ---- the runner ----

bool TBookQueue::Assigned(TSessionRole role) const {
  // A role counts as assigned while its host name is non-empty; SwitchHost clears the name to keep
  // the runner off a session being reconnected.
  return !c_.Sessions.Host(role).Host.empty();
}

// Busy: executing, or holding a reservation whose completion has not been heard yet (between
// two of its records a session looks idle).
bool TBookQueue::Busy(TSessionRole role) const {
  return c_.Sessions.State(role) == ssBusy || Holds(role);
}

bool TBookQueue::Holds(TSessionRole role) const {
  const TRunning& running = running_[Index(role)];
  // Only a reservation recorded under the session's current serial counts, so an id held from
  // before a reconnect is ignored.
  if (!running.Reservation || running.Session != c_.Sessions.SessionSerial(role)) return false;
  // Cut without a word (a disconnection while logging in): its records went with the cut.
  const TActFTP& session = c_.Sessions.Session(role);
  return !(session.SessionState() == ssDisconnected && session.Queue.empty());
}

void TBookQueue::ForgetRunning(TReservationId id) {
  // Both roles are cleared if both hold the id.
  for (TRunning& running : running_)
    if (running.Reservation == id) running = {};
}

bool TBookQueue::Available(TSessionRole role) const {
  if (!Assigned(role) || Busy(role)) return false;
  // The main session must also be online; the sub session needs only to be assigned and not busy.
  return role != TSessionRole::Main || c_.Sessions.Online();
}

bool TBookQueue::AnyModal() const {
  // While any session shows a modal dialog, Run dispatches nothing.
  return std::ranges::any_of(TSessionHub::kRoles, [this](TSessionRole role) {
    return c_.Sessions.Session(role).ModalShown;
  });
}

int TBookQueue::FirstSelected() const {
  const TItems& queue = List(TBookListKind::Queue);
  const auto it = std::ranges::find_if(queue, [](const TItemPtr& item) { return item->Selected; });
  // -1 when nothing in the queue is selected.
  return it == queue.end() ? -1 : static_cast<int>(it - queue.begin());
}

void TBookQueue::SetGoing(bool down) {
  // Setting the same value again sends no notice.
  if (going_ == down) return;
  going_ = down;
  Notify(TBookNoticeKind::Go);
}

bool TBookQueue::RunnerEnabled() const {
  const bool useSub = c_.Layout.UseSubConnect;
  const int first = FirstSelected();
  // A first selected item marked for the main session needs the main; otherwise, with sub
  // connections, the sub will do, or the main when AlsoUseMain is set; without them, only the
  // main.
  if (useSub && first >= 0 && Item(TBookListKind::Queue, first).ContentHas(book::kMainWord))
    return Available(TSessionRole::Main);
  if (useSub)
    return Available(TSessionRole::Sub) || (c_.Flags.AlsoUseMain && Available(TSessionRole::Main));
  return Available(TSessionRole::Main);
}

void TBookQueue::PostRun() {
  // At most one Run is pending; further posts before it runs fold into it.
  if (runPosted_) return;
  runPosted_ = true;
  const std::weak_ptr<bool> alive = alive_;
  c_.Sessions.Loop().Post([this, alive] {
    // alive_ dies with the queue, so a call posted before destruction does nothing.
    if (alive.expired()) return;
    runPosted_ = false;
    Run();
  });
}

void TBookQueue::Run() {
  const bool enabled = RunnerEnabled();
  // taken marks roles already used or tried in this pass, so each role gets at most one
  // reservation per Run; turns counts those attempts.
  std::array<bool, 2> taken{};
  int turns = 0;
  while (turns < 2 && !AnyModal()) {
    const int row = FirstSelected();
    if (row < 0) {
      SetGoing(false);
      return;
    }
    // An empty selection clears going_ even when stopped, but a stopped runner dispatches nothing.
    if (!going_) return;
    const TBookListItemData& item = Item(TBookListKind::Queue, row);
    // Local deletions need no session: they run before the enabled and online checks and cost no
    // turn, and continue moves on because the row has left the queue.
    if (!item.Records.empty() && item.Records.front()->Kind == akLocalDelete) {
      RunLocalDeletion(row);
      continue;
    }
    // enabled was computed once before the loop, so it ignores roles taken earlier in this pass;
    // ChooseSession checks those.
    if (!enabled) return;
    if (!c_.Sessions.Online()) {
      SetGoing(false);
      return;
    }
    TSessionRole role = TSessionRole::Main;
    // A role that is not free still costs a turn, so with neither role free the loop ends after
    // two tries.
    if (!ChooseSession(item, taken, role)) {
      ++turns;
      continue;
    }
    if (Contains(item.Columns.Caption, book::kCacheRefreshCaption) &&
        item.Connection != c_.Sessions.ConnectionOf(role)) {
      // Another host's listing: its cache is marked stale instead of fetching it now.
      const TConnectionRow* conn = c_.Sessions.Connection(item.Connection);
      if (conn != nullptr && services_.MarkCacheStale && !item.Records.empty())
        services_.MarkCacheStale(conn->Host, item.Records.back()->RemoteDir);
      // Finished from the queue with code -1; no session takes part.
      CompleteReservation(item.Reservation, kMovedToDone);
      continue;
    }
    Dispatch(row, role);
    ++turns;
  }
}

// Rule 1 is tried first for every reservation: with the sub session busy and AlsoUseMain, the
// main session joins in.
bool TBookQueue::ChooseSession(const TBookListItemData& item, std::array<bool, 2>& taken,
                               TSessionRole& chosen) const {
  constexpr std::size_t main = Index(TSessionRole::Main);
  constexpr std::size_t sub = Index(TSessionRole::Sub);
  const bool useSub = c_.Layout.UseSubConnect;
  // E.g. sub connections on, sub busy, AlsoUseMain set, the item neither a cache refresh nor
  // marked for the sub, and the main available: the main takes an item that would otherwise wait
  // for the sub.
  if (useSub && Assigned(TSessionRole::Sub) && Busy(TSessionRole::Sub) && c_.Flags.AlsoUseMain &&
      !Contains(item.Columns.Caption, book::kCacheRefreshCaption) &&
      !item.ContentHas(book::kSubWord) && Available(TSessionRole::Main) && !taken[main]) {
    taken[main] = true;
    chosen = TSessionRole::Main;
    return true;
  }
  // Without sub connections, or for an item marked for the main, only the main can take it; the
  // role is marked taken even when not free, so it is not tried again this pass.
  if (!useSub || item.ContentHas(book::kMainWord)) {
    const bool free = Available(TSessionRole::Main) && !taken[main];
    taken[main] = true;
    chosen = TSessionRole::Main;
    return free;
  }
  const bool free = Available(TSessionRole::Sub) && !taken[sub];
  taken[sub] = true;
  chosen = TSessionRole::Sub;
  return free;
}

void TBookQueue::Dispatch(int row, TSessionRole role) {
  TBookListItemData& item = *List(TBookListKind::Queue)[row];
  // The marker is added once per role, so running again on the same session does not repeat it;
  // running on the other role adds the second marker.
  const std::string_view marker = role == TSessionRole::Main ? book::kRanOnMain : book::kRanOnSub;
  if (!item.ContentHas(marker)) {
    item.Content += marker;
    Notify(TBookNoticeKind::Changed, TBookListKind::Queue, row);
  }
  dispatchIndex_[Index(role)] = row;
  // A reservation of another connection row, or of none, first switches the session's host; the
  // row stays selected in the queue, and a later Run, such as the one LoggedIn posts, dispatches
  // it.
  if (!item.Connection || item.Connection != c_.Sessions.ConnectionOf(role)) {
    SwitchHost(role, item.Connection);
    return;
  }
  // With no records nothing is sent; the reservation is finished in place.
  if (item.Records.empty()) {
    CompleteReservation(item.Reservation, kMovedToDone);
    return;
  }
  TActFTP& session = c_.Sessions.Session(role);
  // A disconnected session is told to connect before the records are queued on it.
  if (session.SessionState() == ssDisconnected) session.Connect();
  // Fresh copies with job numbers of their own: a run again after a failure is a new job.
  TActList copies = CopyRecords(item.Records);
  // Records that shared an old job id share one new id: old ids 5, 5, 7 map to two new ids.
  std::map<std::int32_t, std::int32_t> jobs;
  for (const TActRecPtr& rec : copies) {
    auto [it, fresh] = jobs.try_emplace(rec->JobId, 0);
    if (fresh) it->second = c_.Sessions.Jobs().Begin();
    rec->JobId = it->second;
    rec->Reservation = {};
  }
  // Only the last copy carries the reservation id; an empty list returned above, so back() is
  // valid.
  copies.back()->Reservation = item.Reservation;
  running_[Index(role)] = TRunning{item.Reservation, c_.Sessions.SessionSerial(role)};
  // The row sits in Unprocessed while its records run; success moves it on to Done, failure leaves
  // it there.
  Move(TBookListKind::Queue, row, TBookListKind::Unprocessed);
  AfterQueueCheck(false);
  session.Enqueue(copies);
  session.RunNext();
}

void TBookQueue::SwitchHost(TSessionRole role, TConnectionId row) {
  const TConnectionRow* conn = c_.Sessions.Connection(row);
  if (conn == nullptr) {
    // A row that is gone cannot be connected to: the reservation stays for the user.
    Log("接続データがないため実行できません", kRed);
    SetGoing(false);
    return;
  }
  c_.Sessions.NextHost(role) = conn->Host;
  // For the main session a given SwitchMainHost service takes over the whole switch.
  if (role == TSessionRole::Main && services_.SwitchMainHost) {
    services_.SwitchMainHost(row);
    return;
  }
  if (role == TSessionRole::Sub)
    DisconnectSub();
  else
    c_.Sessions.Disconnect(role);
  // Unassigned until it has been made again: the runner does not pick it meanwhile.
  c_.Sessions.Host(role).Host.clear();
  const std::weak_ptr<bool> alive = alive_;
  // The reconnect is posted to run after the disconnect; a destroyed queue skips it.
  c_.Sessions.Loop().Post([this, alive, role, row] {
    if (!alive.expired()) c_.Sessions.ConnectRow(role, row);
  });
}

void TBookQueue::RunLocalDeletion(int row) {
  const TBookListItemData& item = Item(TBookListKind::Queue, row);
  const std::string path = item.Records.front()->LocalDir;
  std::error_code ec;
  // A link is removed itself, never what it points to.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (!path.empty() && !ec && status.type() != std::filesystem::file_type::not_found) {
    if (status.type() == std::filesystem::file_type::directory)
      std::filesystem::remove_all(path, ec);
    else
      std::filesystem::remove(path, ec);
  }
  // Success, or a path already gone, finishes the reservation; e.g. a folder already removed by
  // hand still completes.
  if (!ec || ec == std::errc::no_such_file_or_directory) {
    CompleteReservation(item.Reservation, kMovedToDone);
    return;
  }
  // Not done: it waits in "未処理" like any failed reservation.
  Log("削除できません： " + path + " (" + ec.message() + ")", kRed);
  Move(TBookListKind::Queue, row, TBookListKind::Unprocessed);
  AfterQueueCheck(true);
  PostRun();
}

TReservationId TBookQueue::CompleteReservation(TReservationId id, int code) {
  TBookListKind where = TBookListKind::Queue;
  int row = 0;
  // Unknown ids, e.g. one the user has deleted, are ignored and give an empty id.
  if (Find(id, &where, &row) == nullptr) return {};
  ForgetRunning(id);
  TReservationId spawned;
  // Code 0 or -4 moves only a row in Unprocessed to Done; -1 moves only a row still in the queue;
  // any other code, e.g. 426, leaves the row where it is and only forgets that a session holds it.
  if ((code == 0 || code == kSpawned) && where == TBookListKind::Unprocessed) {
    Move(where, row, TBookListKind::Done);
    // The id is returned only for -4.
    if (code == kSpawned) spawned = id;
  } else if (code == kMovedToDone && where == TBookListKind::Queue) {
    Move(where, row, TBookListKind::Done);
  }
  // A spawned completion is not final: the final check waits for that session's idle event, which
  // spawnedWork_ brings about.
  AfterQueueCheck(code != kSpawned);
  PostRun();
  return spawned;
}

void TBookQueue::AfterQueueCheck(bool final) {
  // The after-queue action needs a final check with both lists empty; the Continue choice disables
  // it.
  if (final && Count(TBookListKind::Queue) == 0 && Count(TBookListKind::Unprocessed) == 0 &&
      afterQueue_ != TAfterQueue::Continue) {
    c_.Sessions.Disconnect(TSessionRole::Main);
    DisconnectSub();
    const bool hangUp =
        afterQueue_ == TAfterQueue::HangUp || afterQueue_ == TAfterQueue::HangUpAndClose;
    const bool close =
        afterQueue_ == TAfterQueue::Close || afterQueue_ == TAfterQueue::HangUpAndClose;
    if (hangUp && services_.HangUp) services_.HangUp();
    if (close && services_.CloseProgram) services_.CloseProgram();
  }
  TItems& done = List(TBookListKind::Done);
  // Done keeps its newest entries: with a limit of 100 and 103 items, the first 3, the oldest
  // since items are appended, are dropped; a negative limit counts as 0.
  const int limit = std::max(0, c_.Options.DoneItemLimit);
  if (static_cast<int>(done.size()) > limit) {
    const int excess = static_cast<int>(done.size()) - limit;
    done.erase(done.begin(), done.begin() + excess);
    Notify(TBookNoticeKind::Removed, TBookListKind::Done, 0, excess);
  }
  ShowCounts();
}

void TBookQueue::ShowCounts() {
  c_.StatusBar.SetPanelText(
      2, QueueCountsText(Count(TBookListKind::Queue), Count(TBookListKind::Unprocessed)));
}

void TBookQueue::SetAfterQueue(TAfterQueue choice) {
  if (afterQueue_ == choice) return;
  afterQueue_ = choice;
  Notify(TBookNoticeKind::AfterQueue);
}

void TBookQueue::DoubleProcessTick() {
  // While the sub works and the main is idle and holds nothing, a run is posted so ChooseSession's
  // first rule can hand the main the next reservation.
  if (c_.Flags.AlsoUseMain && Busy(TSessionRole::Sub) && !Busy(TSessionRole::Main) &&
      c_.Sessions.State(TSessionRole::Main) == ssIdle)
    PostRun();
}

// ---- the window's commands ----

void TBookQueue::SetSelection(TBookListKind list, const std::vector<int>& rows) {
  // Rows out of range are skipped; unlike SelectAll, no notice is sent.
  TItems& items = List(list);
  for (const TItemPtr& item : items)
    item->Selected = false;
  for (const int row : rows)
    if (row >= 0 && row < static_cast<int>(items.size())) items[row]->Selected = true;
}

void TBookQueue::SelectAll(TBookListKind list) {
  for (const TItemPtr& item : List(list))
    item->Selected = true;
  Notify(TBookNoticeKind::Selection, list);
}

void TBookQueue::Requeue(TBookListKind list) {
  // Only Unprocessed and Done items can be put back.
  if (list == TBookListKind::Queue) return;
  TItems& items = List(list);
  TItems moved;
  for (std::size_t i = 0; i < items.size();) {
    TBookListItemData& item = *items[i];
    if (!item.Selected) {
      ++i;
      continue;
    }
    // Both words also match the 主接続で処理 and 副接続で処理 markers, so an item that ran on a session counts
    // as that session's.
    const bool sub = item.ContentHas(book::kSubWord);
    const bool main = item.ContentHas(book::kMainWord);
    // It may still be in that session's hands.
    if ((sub && Busy(TSessionRole::Sub)) || (main && !sub && Busy(TSessionRole::Main))) {
      item.Selected = false;
      ++i;
      continue;
    }
    TItemPtr taken = std::move(items[i]);
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    ClearRunning(*taken);
    // Content is rebuilt from the cleaned description, dropping the markers a session added.
    taken->Description = ClearDecisionMarkers(taken->Description);
    taken->Content = taken->Description;
    taken->Selected = true;
    ForgetRunning(taken->Reservation);
    moved.push_back(std::move(taken));
  }
  TItems& queue = List(TBookListKind::Queue);
  // Moved items go to the front of the queue in their old order and selected, so they run first.
  queue.insert(queue.begin(), std::make_move_iterator(moved.begin()),
               std::make_move_iterator(moved.end()));
  Notify(TBookNoticeKind::Reset, list);
  Notify(TBookNoticeKind::Reset, TBookListKind::Queue);
  AfterQueueCheck(false);
  PostRun();
}

bool TBookQueue::DeleteSelected(TBookListKind list) {
  // Refused while any session is busy, since an unprocessed item may be the one it is running.
  if (list == TBookListKind::Unprocessed && AnyBusy()) {
    Log("通信中は未処理の予約を削除できません", kRed);
    return false;
  }
  const std::size_t removed =
      std::erase_if(List(list), [](const TItemPtr& item) { return item->Selected; });
  if (removed > 0) Notify(TBookNoticeKind::Reset, list);
  AfterQueueCheck(false);
  return true;
}

bool TBookQueue::DeleteAll(TBookListKind list) {
  if (list == TBookListKind::Unprocessed && AnyBusy()) {
    Log("通信中は未処理の予約を削除できません", kRed);
    return false;
  }
  List(list).clear();
  Notify(TBookNoticeKind::Reset, list);
  AfterQueueCheck(false);
  return true;
}

void TBookQueue::RunAll() {
  SelectAll(TBookListKind::Queue);
  SetGoing(true);
  // Run is called directly, not posted, so it starts at once.
  Run();
}

void TBookQueue::MoveSelected(TBookListKind list, int row) {
  TItems& items = List(list);
  const int count = static_cast<int>(items.size());
  // Moving onto a selected row does nothing; selected items go, in order, in front of the target,
  // or to the end for a row out of range: rows A B* C D* with row 0 give B D A C.
  if (row >= 0 && row < count && items[row]->Selected) return;
  const TBookListItemData* target = row >= 0 && row < count ? items[row].get() : nullptr;
  TItems moved;
  TItems rest;
  for (TItemPtr& item : items)
    (item->Selected ? moved : rest).push_back(std::move(item));
  if (moved.empty()) {
    // Nothing selected: the list is restored unchanged and no notice is sent.
    items = std::move(rest);
    return;
  }
  auto at =
      target == nullptr ? rest.end() : std::ranges::find_if(rest, [target](const TItemPtr& item) {
        return item.get() == target;
      });
  rest.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  items = std::move(rest);
  Notify(TBookNoticeKind::Reset, list);
}

void TBookQueue::AbortSub() {
  TActFTP& session = c_.Sessions.Session(TSessionRole::Sub);
  const std::string dir = session.AbortSession();
  // Nothing follows when the abort gives no folder or the option is off.
  if (dir.empty() || !c_.Options.DeleteQueueSameIDAtAbort) return;
  // Runs once the interrupted upload has ended, so the tree shows what arrived.
  TActParams p;
  p.RemoteDir = dir;
  p.ActionText = kAbortListing;
  session.Enqueue(PlanList(p, true, session.PlanContext()));
}

void TBookQueue::DisconnectSub() {
  c_.Sessions.Disconnect(TSessionRole::Sub);
}

bool TBookQueue::CanDisconnectSub() const {
  // Only the sub session is considered: assigned and not disconnected.
  return Assigned(TSessionRole::Sub) && c_.Sessions.State(TSessionRole::Sub) != ssDisconnected;
}

// ---- session events ----

void TBookQueue::Handle(const TSessionEvent& e) {
  switch (e.Kind) {
    case TSessionEventKind::LoggedIn:
      LoggedIn(e.Role);
      break;
    case TSessionEventKind::QueueIdle:
      // The session ran out of work: a reservation it still held is reported unfinished, and
      // pending spawned work now makes the final after-queue check.
      Unfinished(e.Role, "処理が終わりませんでした");
      if (std::exchange(spawnedWork_[Index(e.Role)], false)) AfterQueueCheck(true);
      PostRun();
      break;
    case TSessionEventKind::Disconnected:
      Unfinished(e.Role, "接続が切れました");
      break;
    case TSessionEventKind::DownloadDone:
    case TSessionEventKind::UploadDone:
      TransferDone(e);
      break;
    case TSessionEventKind::ListDone:
      ListDone(e);
      break;
    case TSessionEventKind::DeleteDone:
    case TSessionEventKind::MkdDone:
    case TSessionEventKind::QuoteDone:
      if (e.Error == 0) CompleteReservation(e.Reservation, 0);
      break;
    default:
      break;
  }
}

void TBookQueue::LoggedIn(TSessionRole role) {
  // A password typed at the prompt serves the row's later reservations.
  if (TConnectionRow* row = c_.Sessions.Connection(c_.Sessions.ConnectionOf(role))) {
    const std::string& pass = c_.Sessions.Host(role).Pass;
    if (!pass.empty()) row->Host.Pass = pass;
  }
  PostRun();
}

// A reservation its session gave up on (a step failed, the connection went) stays in "未処理";
// the user learns which one.
void TBookQueue::Unfinished(TSessionRole role, const char* why) {
  const TReservationId id = running_[Index(role)].Reservation;
  // The role's record is cleared even when the item has since left Unprocessed; only an item still
  // there is logged.
  if (!id) return;
  running_[Index(role)] = {};
  TBookListKind where = TBookListKind::Queue;
  const TBookListItemData* item = Find(id, &where);
  if (item == nullptr || where != TBookListKind::Unprocessed) return;
  Log("未処理： " + item->Columns.Caption + " (" + why + ")", kRed);
  AfterQueueCheck(false);
}

void TBookQueue::TransferDone(const TSessionEvent& e) {
  int code = e.Error;
  // An abort turns any code into 426, so the reservation stays in Unprocessed.
  if (e.Aborted) {
    code = kAbortedCode;
    if (c_.Options.DeleteQueueSameIDAtAbort) DeleteSameIdAfterAbort(e.Reservation);
  }
  // After a good upload with UpAfterStamp, the local file's modification time is set to now; an
  // error there is ignored.
  if (code == 0 && e.Kind == TSessionEventKind::UploadDone && c_.Options.UpAfterStamp &&
      !e.LocalDir.empty()) {
    std::error_code ec;
    std::filesystem::last_write_time(e.LocalDir + "/" + e.LocalName,
                                     std::filesystem::file_time_type::clock::now(), ec);
  }
  if (code != 0) {
    if (const TBookListItemData* item = Find(e.Reservation))
      Log("未処理： " + item->Columns.Caption, kRed);
  }
  CompleteReservation(e.Reservation, code);
  // The server reply is logged after completion with trailing CR and LF removed: "550 denied\r\n"
  // becomes "550 denied".
  if (code != 0 && !e.Reply.empty()) {
    std::string reply = e.Reply;
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
      reply.pop_back();
    Log(reply, kRed);
  }
}

void TBookQueue::ListDone(const TSessionEvent& e) {
  if (!e.Reservation) return;
  const TActFlags flags = TActFlags::Parse(e.ActionText);
  // A listing made for a reservation finishes it with its own error code; one that starts tree
  // deletions finishes it as spawned (-4); any other listing leaves it.
  if (Contains(e.ActionText, kBookedList)) {
    CompleteReservation(e.Reservation, e.Error);
  } else if (flags.Has(TActWord::DeleDir) ||
             (e.Role == TSessionRole::Sub && flags.Has(TActWord::DeleRmd))) {
    // The tree's deletions run in the session without a reservation: the queue has ended only
    // once they have.
    spawnedWork_[Index(e.Role)] = true;
    CompleteReservation(e.Reservation, kSpawned);
  }
}

void TBookQueue::DeleteSameIdAfterAbort(TReservationId aborted) {
  const TBookListItemData* item = Find(aborted);
  if (item == nullptr) return;
  // Removes the still-selected queue items of the aborted reservation's group, e.g. the rest of
  // one command; unselected ones stay.
  const std::int32_t group = item->Id;
  const std::size_t removed =
      std::erase_if(List(TBookListKind::Queue), [group, aborted](const TItemPtr& other) {
        return other->Selected && other->Id == group && other->Reservation != aborted;
      });
  if (removed > 0) Notify(TBookNoticeKind::Reset, TBookListKind::Queue);
}

// ---- notices ----

void TBookQueue::Notify(TBookNoticeKind kind, TBookListKind list, int row, int count) {
  notices_.Publish(TBookNotice{kind, list, row, count});
}

void TBookQueue::Log(const std::string& line, unsigned color) {
  c_.Logs.MainMessage(line, color);
}

}  // namespace kaminex
