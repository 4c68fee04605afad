#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/StatusTexts.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"
#include "transfer/TBookListItemData.h"
#include "transfer/TEventHub.h"
#include "transfer/TSessionHub.h"

namespace kaminex {

// What the queue reads and writes beside its own lists.
struct TBookQueueContext {
  const TAppOptionsRec& Options;  // DoneItemLimit, DeleteQueueSameIDAtAbort, UpAfterStamp
  const TAppFlagsRec& Flags;      // AlsoUseMain
  const TMainLayoutRec& Layout;   // UseSubConnect
  TLogs& Logs;
  TStatusBarModel& StatusBar;
  TSessionHub& Sessions;
};

// What the holder of the queue does for it; each may be empty (kaminex-cli has no panes and no
// window to close).
struct TBookQueueServices {
  // The main session moves to the row's host: disconnected now, recreated from the loop.
  std::function<void(TConnectionId row)> SwitchMainHost;
  // Every dial-up connection hung up (nothing where there is none).
  std::function<void()> HangUp;
  // The program is asked to close (posted: never inside the caller).
  std::function<void()> CloseProgram;
  // A cache refresh for a host other than the session's: that host's cache is marked stale.
  std::function<void(const ThostData& host, const std::string& dir)> MarkCacheStale;
};

// What changed in the queue, for the windows that show it.
enum class TBookNoticeKind : std::uint8_t {
  Reset,        // List: rebuilt (many rows moved)
  Inserted,     // List: Row .. Row+Count-1 are new
  Removed,      // List: Row .. Row+Count-1 are gone
  Changed,      // List: Row shows other text
  Selection,    // List: the selection flags changed
  Connections,  // the connection rows changed
  Go,           // the go button went down or up
  AfterQueue,   // the after-queue choice changed
};

struct TBookNotice {
  TBookNoticeKind Kind = TBookNoticeKind::Reset;
  TBookListKind List = TBookListKind::Queue;
  int Row = 0;
  int Count = 0;
};

// What a planner hands to AddReservation.
struct TNewReservation {
  TBookKind Kind = bkGetFile;
  TActList Records;
  std::string Description;
  TBookColumns Columns;
  std::int32_t Id = 0;  // 0: a new id from the counter
};

// The after-queue choices, by the combo's index.
enum class TAfterQueue : std::uint8_t { Continue, Disconnect, HangUp, Close, HangUpAndClose };

// The reservation queue and its runner: every transfer and multi-step job of the window waits
// here as a reservation, runs on the main or the sub session, and ends in "実行済み" or stays
// in "未処理". A peer beside the remote pane: it hears the session hub's events itself and tells
// its watchers through notices; the program and kaminex-cli run the same object.
class TBookQueue {
 public:
  TBookQueue(const TBookQueueContext& context, TBookQueueServices services);
  ~TBookQueue();
  TBookQueue(const TBookQueue&) = delete;
  TBookQueue& operator=(const TBookQueue&) = delete;

  // ---- the lists ----
  int Count(TBookListKind list) const { return static_cast<int>(List(list).size()); }
  const TBookListItemData& Item(TBookListKind list, int row) const { return *List(list).at(row); }
  // The reservation wherever it sits; nullptr once it has been deleted or trimmed away.
  const TBookListItemData* Find(TReservationId id, TBookListKind* where = nullptr,
                                int* row = nullptr) const;
  // The caption of a connection row ("n.name").
  std::string ConnectionCaption(TConnectionId id) const;

  // ---- making reservations ----
  // A new group id from the program-wide counter (the first is 1).
  std::int32_t NextId() { return ++idCounter_; }
  // One reservation at position (< 0 or past the end appends) for the connection row (none:
  // the main session's current row). Returns its index in "予約".
  int AddReservation(TNewReservation planned, bool select, int position = -1,
                     TConnectionId connection = {});
  // For the sub session's current row (a directory job the sub session continues).
  int AddSubReservation(TNewReservation planned, bool select, int position = -1);
  // A connection row for host (the main window connects to it); returns the row.
  TConnectionId AddConnection(const ThostData& host);
  // After a planner: the counts, "予約追加：n件", and with start (no Ctrl) and online mode the
  // go button pressed and the runner posted.
  void Planned(int added, bool start);

  // ---- the runner ----
  bool Going() const { return going_; }
  void SetGoing(bool down);
  // Some session can take the first selected reservation now.
  bool RunnerEnabled() const;
  // One pass: at most one reservation started on each session.
  void Run();
  // The runner from the loop (never inside the caller); several posts run it once.
  void PostRun();
  // Moves a reservation by its completion code: 0 and -4 from "未処理" to "実行済み", -1 from
  // "予約" to "実行済み"; any other code leaves it in "未処理". Returns the reservation for -4.
  TReservationId CompleteReservation(TReservationId id, int code);
  void AfterQueueCheck(bool final);
  TAfterQueue AfterQueue() const { return afterQueue_; }
  void SetAfterQueue(TAfterQueue choice);
  // The queue position of the reservation a session runs (reservations it spawns go there).
  int DispatchIndex(TSessionRole role) const { return dispatchIndex_[Index(role)]; }

  // ---- the window's commands ----
  // The selection of a list as the window shows it (rows in any order).
  void SetSelection(TBookListKind list, const std::vector<int>& rows);
  void SelectAll(TBookListKind list);
  // 再予約: the selected items of "未処理" or "実行済み" back to the head of the queue.
  void Requeue(TBookListKind list);
  // 削除 and 全削除: false (with a message) when refused because a session is busy.
  bool DeleteSelected(TBookListKind list);
  bool DeleteAll(TBookListKind list);
  void RunAll();
  // The selected items re-inserted before row (counted with them in place; -1 or past the end
  // appends); nothing when row is itself selected.
  void MoveSelected(TBookListKind list, int row);
  // 中断 of the reservation window: the sub session's action aborted.
  void AbortSub();
  // 切断 of the reservation window, and when it may be used.
  void DisconnectSub();
  bool CanDisconnectSub() const;

  // ---- the overwrite question's answers (TBookQueueMarkers.cpp) ----
  // Appends the marker (a word with its blank) to the description and the content unless the
  // description holds it already; false when the reservation is gone.
  bool AddMarker(TReservationId id, std::string_view marker);
  // The same onto the reservation and every selected reservation in "予約" of its group id.
  void AddMarkerToGroup(TReservationId id, std::string_view marker);
  // Deletes every selected reservation in "予約" of the reservation's group id.
  void DeleteSelectedOfGroup(TReservationId id);
  // A skipped transfer: the reservation leaves "未処理", neither done nor failed.
  void DropUnprocessed(TReservationId id);
  // "停止": the reservation from "未処理" back to the head of "予約", selected, without its
  // decision markers, and the go button released.
  void PutBackAtHead(TReservationId id);
  // The remote and local columns as the transfer found the files.
  void SetPlaceColumns(TReservationId id, const std::string& remote, const std::string& local);

  // ---- the queue file ----
  // Reservations of an earlier run into "未処理", under a new connection row for host (made
  // for them; the sessions keep theirs).
  void RestoreUnprocessed(const ThostData& host, std::vector<TBookListItemData> items);

  [[nodiscard]] TSubscription Subscribe(TEventHub<TBookNotice>::THandler handler) {
    return notices_.Subscribe(std::move(handler));
  }

  static constexpr const char* kSubPlaceholderHost = "(sub-connection)";

 private:
  using TItemPtr = std::unique_ptr<TBookListItemData>;
  using TItems = std::vector<TItemPtr>;
  static constexpr std::size_t Index(TSessionRole role) { return static_cast<std::size_t>(role); }
  static constexpr std::size_t Index(TBookListKind list) { return static_cast<std::size_t>(list); }
  TItems& List(TBookListKind list) { return lists_[Index(list)]; }
  const TItems& List(TBookListKind list) const { return lists_[Index(list)]; }

  TBookListItemData* Locate(TReservationId id, TBookListKind& where, int& row);
  void Handle(const TSessionEvent& event);
  void TransferDone(const TSessionEvent& event);
  void ListDone(const TSessionEvent& event);
  void LoggedIn(TSessionRole role);
  void Unfinished(TSessionRole role, const char* why);
  void DeleteSameIdAfterAbort(TReservationId aborted);

  bool Assigned(TSessionRole role) const;
  bool Busy(TSessionRole role) const;
  bool Available(TSessionRole role) const;
  bool AnyBusy() const { return Busy(TSessionRole::Main) || Busy(TSessionRole::Sub); }
  bool AnyModal() const;
  int FirstSelected() const;
  bool RunOneTurn(std::array<bool, 2>& taken, int& turns);
  bool ChooseSession(const TBookListItemData& item, std::array<bool, 2>& taken,
                     TSessionRole& chosen) const;
  void Dispatch(int row, TSessionRole role);
  void SwitchHost(TSessionRole role, TConnectionId row);
  void RunLocalDeletion(int row);
  // Moves the item at row of from to the end of to; returns its new row.
  int Move(TBookListKind from, int row, TBookListKind to);
  void Insert(TBookListKind list, int row, TItemPtr item);
  TItemPtr Take(TBookListKind list, int row);
  void DoubleProcessTick();
  void ShowCounts();
  void Notify(TBookNoticeKind kind, TBookListKind list = TBookListKind::Queue, int row = 0,
              int count = 0);
  void Log(const std::string& line, unsigned color = clLogBlack);

  TBookQueueContext c_;
  TBookQueueServices services_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::array<TItems, 3> lists_;
  TIdCounter<TReservationId> reservations_;
  std::int32_t idCounter_ = 0;
  bool going_ = false;
  bool runPosted_ = false;
  bool firstRowMade_ = false;
  TAfterQueue afterQueue_ = TAfterQueue::Continue;
  std::array<int, 2> dispatchIndex_{};
  // A session runs work a finished reservation left it (a tree's deletions).
  std::array<bool, 2> spawnedWork_{};
  // The reservation each session runs, until its completion is heard, and the session it was
  // given to (a replaced session's records are gone with it).
  struct TRunning {
    TReservationId Reservation;
    std::uint64_t Session = 0;
  };
  std::array<TRunning, 2> running_{};
  bool Holds(TSessionRole role) const;
  void ForgetRunning(TReservationId id);
  EventLoop::TimerId doubleProcess_ = 0;
  TEventHub<TBookNotice> notices_;
  TSubscription sessionEvents_;
};

}  // namespace kaminex
