/*
 * Small stateless helpers over reservations: checking a kind number read from outside, mapping a
 * kind to its icon and folder look, stripping decision markers from a description, and copying a
 * record list for a session. Each works only from its arguments.
 */
#include "transfer/TBookListItemData.h"

#include <array>

namespace kaminex {

// Every enumerator of TBookKind is listed, so a stored number such as 20 passes while a gap such
// as 15 or 22 is refused.
bool IsBookKind(int value) {
  switch (value) {
    case bkConnection:
    case bkCacheRefresh:
    case bkDeleteDir:
    case bkDeleteFile:
    case bkGetDir:
    case bkGetFile:
    case bkMirrorGetFile:
    case bkPutDir:
    case bkPutFile:
    case bkMirrorPutFile:
    case bkMakeDir:
    case bkLocalDelete:
    case bkQuote:
      return true;
    default:
      return false;
  }
}

TBookIcon BookIconOf(TBookKind kind) {
  switch (kind) {
    case bkConnection:
      return TBookIcon::Host;
    case bkCacheRefresh:
      return TBookIcon::Explore;
    case bkDeleteDir:
    case bkDeleteFile:
    case bkLocalDelete:
      return TBookIcon::Delete;
    case bkGetDir:
    case bkGetFile:
      return TBookIcon::Down;
    case bkMirrorGetFile:
      return TBookIcon::MirrorDown;
    case bkPutDir:
    case bkPutFile:
      return TBookIcon::Up;
    case bkMirrorPutFile:
      return TBookIcon::MirrorUp;
    case bkMakeDir:
      return TBookIcon::NewFolder;
    case bkQuote:
      return TBookIcon::AttribChange;
  }
  // Reached only by a value outside the enumerators, e.g. one cast from an unchecked number; such
  // a value shows as a download.
  return TBookIcon::Down;
}

bool IsFolderKind(TBookKind kind) {
  return kind == bkCacheRefresh || kind == bkGetDir || kind == bkPutDir || kind == bkMakeDir;
}

std::string ClearDecisionMarkers(const std::string& description) {
  std::string text = description;
  for (const std::string_view marker : {book::kResume, book::kUpdate, book::kConfirmed}) {
    // The search restarts at the erase point rather than past it, so occurrences that follow
    // directly are caught too: "確認済 確認済 " loses both.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at))
      text.erase(at, marker.size());
  }
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(' ');
  // Trimmed of blanks at both ends with one blank appended: " 更新 テキスト " becomes "テキスト "; a
  // description of only markers and blanks gives "" with no blank.
  return text.substr(first, last - first + 1) + " ";
}

TActList CopyRecords(const TActList& records) {
  TActList copies;
  for (const TActRecPtr& rec : records) {
    auto copy = std::make_shared<TActRec>(*rec);
    // Each copy starts as not running, whatever the queue's own record held.
    copy->Running = 0;
    copies.push_back(std::move(copy));
  }
  return copies;
}

}  // namespace kaminex
