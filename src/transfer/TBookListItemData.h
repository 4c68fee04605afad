#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/TActRec.h"
#include "session/TIds.h"

namespace kaminex {

// What a reservation does; the numbers are those of the action kinds it stands for, and they
// are what the queue file stores.
enum TBookKind : std::uint8_t {
  bkConnection = 1,
  bkCacheRefresh = 14,
  bkDeleteDir = 16,
  bkDeleteFile = 17,
  bkGetDir = 19,
  bkGetFile = 20,
  bkMirrorGetFile = 21,
  bkPutDir = 24,
  bkPutFile = 25,
  bkMirrorPutFile = 26,
  bkMakeDir = 27,
  bkLocalDelete = 28,
  bkQuote = 31,
};

// A kind number read from outside (the queue file): false for numbers no reservation has.
bool IsBookKind(int value);

// The state icon of a reservation, in the order of the icon strip.
enum class TBookIcon : std::uint8_t {
  Host,
  Down,
  Up,
  Explore,
  NewFolder,
  Delete,
  MirrorDown,
  MirrorUp,
  AttribChange,
};

TBookIcon BookIconOf(TBookKind kind);
// Kinds shown with a folder icon (a directory job, a cache refresh, a new folder).
bool IsFolderKind(TBookKind kind);

// The three lists of reservations.
enum class TBookListKind : std::uint8_t {
  Queue,        // 予約: waiting, in run order; only selected ones are eligible
  Unprocessed,  // 未処理: handed to a session and not completed, or failed
  Done,         // 実行済み
};

// The description's marker words (each followed by one blank).
namespace book {
inline constexpr std::string_view kText = "テキスト ";
inline constexpr std::string_view kBinary = "バイナリ ";
inline constexpr std::string_view kToSjis = "SJISに変換 ";
inline constexpr std::string_view kMainOnly = "主接続 ";
inline constexpr std::string_view kConfirmed = "確認済 ";
inline constexpr std::string_view kResume = "レジューム ";
inline constexpr std::string_view kUpdate = "更新 ";
// Added to the content column only, when a session takes the reservation.
inline constexpr std::string_view kRanOnMain = "主接続で処理 ";
inline constexpr std::string_view kRanOnSub = "副接続で処理 ";
// Tested as substrings of the content column.
inline constexpr std::string_view kMainWord = "主接続";
inline constexpr std::string_view kSubWord = "副接続";
inline constexpr std::string_view kCacheRefreshCaption = "キャッシュ更新";
}  // namespace book

// The columns a reservation shows, filled by whoever plans it (display text, local code).
struct TBookColumns {
  std::string Caption;  // 名前
  std::string Size;     // サイズ
  std::string Remote;   // リモート
  std::string Local;    // ローカル
};

// One reservation: the records it runs, in order, kept as the queue's own copies so that it
// can run again after a failure; its group id (every reservation of one command, and every
// one that a running reservation spawns, share it); its description of marker words; the
// connection row it belongs to; what it shows.
struct TBookListItemData {
  TReservationId Reservation;  // this reservation, wherever it sits
  TConnectionId Connection;
  TActList Records;
  std::int32_t Id = 0;
  std::string Description;
  TBookKind Kind = bkGetFile;
  TBookColumns Columns;
  // 内容: the description and the processing markers a session added.
  std::string Content;
  bool Selected = false;

  bool ContentHas(std::string_view word) const { return Content.find(word) != std::string::npos; }
};

// The description without the resume, update and confirmed markers (every occurrence),
// trimmed and ended by one blank: what a reservation carries back into the queue.
std::string ClearDecisionMarkers(const std::string& description);

// Copies of the records for a session (fresh objects: the session may change them).
TActList CopyRecords(const TActList& records);

}  // namespace kaminex
