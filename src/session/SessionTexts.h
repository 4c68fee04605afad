#pragma once

// The session's own texts.
namespace kaminex::sessiontext {

inline constexpr const char* kInputCaption = "入力";
inline constexpr const char* kAskFireUser = "FireWallユーザーIDを入力してください";
inline constexpr const char* kAskHostUser = "ホストユーザーIDを入力してください";
inline constexpr const char* kAskFirePass = "FireWallパスワードを入力してください";
inline constexpr const char* kAskHostPass = "ホストパスワードを入力してください";
inline constexpr const char* kAborting = "中断します";
// Why a connection attempt failed, for the message log.
inline constexpr const char* kCannotConnect = "接続できません";
inline constexpr const char* kConnRefused = "接続が拒否されました";
inline constexpr const char* kConnTimedOut = "接続がタイムアウトしました";
inline constexpr const char* kHostUnreachable = "ホストに到達できません";
inline constexpr const char* kNetUnreachable = "ネットワークに到達できません";
inline constexpr const char* kNameNotFound = "ホスト名が見つかりません";
inline constexpr const char* kConnReset = "接続がリセットされました";
inline constexpr const char* kClosedByServer = "サーバーが接続を閉じました";
inline constexpr const char* kNoAnswer = "応答がありません";
inline constexpr const char* kLoginCancelled = "ログインを中止しました";
inline constexpr const char* kKeepFile = "削除しない";
inline constexpr const char* kGaveUp = "Akirameta ";
inline constexpr const char* kColon = "： ";
// Decision lines of a transfer that simply goes ahead.
inline constexpr const char* kNoteDownload = "↓ダウンロード：";
inline constexpr const char* kNoteUpload = "↑：";
inline constexpr const char* kArrow = " → ";

}  // namespace kaminex::sessiontext

namespace kaminex::sessiontext {
// このファイル名は使えません：  (a remote name that would leave the target folder)
inline constexpr const char* kBadLocalName = "このファイル名は使えません： ";
}  // namespace kaminex::sessiontext
