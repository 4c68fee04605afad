#pragma once

// The session's own texts.
namespace kaminex::sessiontext {

inline constexpr const char* kInputCaption = "入力";
inline constexpr const char* kAskFireUser = "FireWallユーザーIDを入力してください";
inline constexpr const char* kAskHostUser = "ホストユーザーIDを入力してください";
inline constexpr const char* kAskFirePass = "FireWallパスワードを入力してください";
inline constexpr const char* kAskHostPass = "ホストパスワードを入力してください";
inline constexpr const char* kAborting = "中断します";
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
