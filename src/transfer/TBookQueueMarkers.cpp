// What the answers of the overwrite question do to the reservations.
#include "transfer/TBookQueue.h"

namespace kaminex {
namespace {

// Returns false when Description already holds the marker, so callers send no change notice.
// Content is appended to only when ContentHas does not find the marker, so the two texts are kept
// separately.
bool AppendMarker(TBookListItemData& item, std::string_view marker) {
  if (item.Description.find(marker) != std::string::npos) return false;
  item.Description += marker;
  if (!item.ContentHas(marker)) item.Content += marker;
  return true;
}

}  // namespace

// A writable view of what Find returns; Find also fills in the list and row that hold the
// reservation.
TBookListItemData* TBookQueue::Locate(TReservationId id, TBookListKind& where, int& row) {
  return const_cast<TBookListItemData*>(Find(id, &where, &row));
}

// True whenever the reservation exists, even when the marker was already there; a Changed notice
// goes out only when the text actually grew.
bool TBookQueue::AddMarker(TReservationId id, std::string_view marker) {
  TBookListKind where = TBookListKind::Queue;
  int row = 0;
  TBookListItemData* item = Locate(id, where, row);
  if (item == nullptr) return false;
  if (AppendMarker(*item, marker)) Notify(TBookNoticeKind::Changed, where, row);
  return true;
}

// The group is every selected "Queue" row with the same Id. The reservation itself is marked
// through AddMarker in whatever list holds it, and the loop then skips it.
void TBookQueue::AddMarkerToGroup(TReservationId id, std::string_view marker) {
  const TBookListItemData* item = Find(id);
  if (item == nullptr) return;
  const std::int32_t group = item->Id;
  AddMarker(id, marker);
  TItems& queue = List(TBookListKind::Queue);
  for (std::size_t row = 0; row < queue.size(); ++row) {
    TBookListItemData& other = *queue[row];
    if (!other.Selected || other.Id != group || other.Reservation == id) continue;
    if (AppendMarker(other, marker))
      Notify(TBookNoticeKind::Changed, TBookListKind::Queue, static_cast<int>(row));
  }
}

// Removes the other selected "Queue" rows of the same Id but keeps the reservation itself; a Reset
// notice and the after-queue check follow only when at least one row was removed.
void TBookQueue::DeleteSelectedOfGroup(TReservationId id) {
  const TBookListItemData* item = Find(id);
  if (item == nullptr) return;
  const std::int32_t group = item->Id;
  const std::size_t removed =
      std::erase_if(List(TBookListKind::Queue), [group, id](const TItemPtr& other) {
        return other->Selected && other->Id == group && other->Reservation != id;
      });
  if (removed == 0) return;
  Notify(TBookNoticeKind::Reset, TBookListKind::Queue);
  AfterQueueCheck(false);
}

// The session that ran it still counts as holding it until its queue runs dry, so that nothing
// new is handed to it before it has dropped the rest of this reservation's records. The
// after-queue action may cut that session: it runs from the loop, never inside the session.
void TBookQueue::DropUnprocessed(TReservationId id) {
  TBookListKind where = TBookListKind::Queue;
  int row = 0;
  // Nothing happens unless the reservation is in "未処理".
  if (Locate(id, where, row) == nullptr || where != TBookListKind::Unprocessed) return;
  Take(where, row);
  ShowCounts();
  // The posted check holds only a weak copy of alive_, so it is skipped if the queue is destroyed
  // before the loop runs it.
  const std::weak_ptr<bool> alive = alive_;
  c_.Sessions.Loop().Post([this, alive] {
    if (!alive.expired()) AfterQueueCheck(true);
  });
}

// A reservation found in "未処理" goes back to row 0 of "Queue", selected, with every record's
// Running reset to 0 and its decision markers removed, and Content rebuilt from Description. The
// queue is stopped and checked again even when the reservation was not found.
void TBookQueue::PutBackAtHead(TReservationId id) {
  TBookListKind where = TBookListKind::Queue;
  int row = 0;
  if (Locate(id, where, row) != nullptr && where == TBookListKind::Unprocessed) {
    TItemPtr item = Take(where, row);
    for (const TActRecPtr& rec : item->Records)
      rec->Running = 0;
    item->Description = ClearDecisionMarkers(item->Description);
    item->Content = item->Description;
    item->Selected = true;
    Insert(TBookListKind::Queue, 0, std::move(item));
    Notify(TBookNoticeKind::Selection, TBookListKind::Queue);
  }
  SetGoing(false);
  AfterQueueCheck(false);
}

void TBookQueue::SetPlaceColumns(TReservationId id, const std::string& remote,
                                 const std::string& local) {
  TBookListKind where = TBookListKind::Queue;
  int row = 0;
  TBookListItemData* item = Locate(id, where, row);
  // An unchanged pair of columns sends no notice.
  if (item == nullptr || (item->Columns.Remote == remote && item->Columns.Local == local)) return;
  item->Columns.Remote = remote;
  item->Columns.Local = local;
  Notify(TBookNoticeKind::Changed, where, row);
}

}  // namespace kaminex
