#pragma once

// The session's own texts, in Shift_JIS.
namespace kaminex::sessiontext {

inline constexpr const char* kInputCaption = "\x93\xfc\x97\xcd";  // 入力
// FireWallユーザーIDを入力してください
inline constexpr const char* kAskFireUser =
    "FireWall\x83\x86\x81\x5b\x83\x55\x81\x5b"
    "ID\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82\xad"
    "\x82\xbe\x82\xb3\x82\xa2";
// ホストユーザーIDを入力してください
inline constexpr const char* kAskHostUser =
    "\x83\x7a\x83\x58\x83\x67\x83\x86\x81\x5b\x83\x55\x81\x5b"
    "ID\x82\xf0\x93\xfc\x97\xcd\x82\xb5"
    "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
// FireWallパスワードを入力してください
inline constexpr const char* kAskFirePass =
    "FireWall\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4\x82"
    "\xad"
    "\x82\xbe\x82\xb3\x82\xa2";
// ホストパスワードを入力してください
inline constexpr const char* kAskHostPass =
    "\x83\x7a\x83\x58\x83\x67\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68\x82\xf0\x93\xfc\x97\xcd\x82"
    "\xb5"
    "\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2";
inline constexpr const char* kAborting = "\x92\x86\x92\x66\x82\xb5\x82\xdc\x82\xb7";  // 中断します
inline constexpr const char* kKeepFile = "\x8d\xed\x8f\x9c\x82\xb5\x82\xc8\x82\xa2";  // 削除しない
inline constexpr const char* kGaveUp = "Akirameta ";
inline constexpr const char* kColon = "\x81\x46 ";  // "： "
// Decision lines of a transfer that simply goes ahead.
inline constexpr const char* kNoteDownload =
    "\x81\xab\x83\x5f\x83\x45\x83\x93\x83\x8d\x81\x5b\x83\x68\x81\x46";  // ↓ダウンロード：
inline constexpr const char* kNoteUpload = "\x81\xaa\x81\x46";           // ↑：
inline constexpr const char* kArrow = " \x81\xa8 ";                      // " → "

}  // namespace kaminex::sessiontext

namespace kaminex::sessiontext {
// このファイル名は使えません：  (a remote name that would leave the target folder)
inline constexpr const char* kBadLocalName =
    "\x82\xb1\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcd\x8e\x67\x82\xa6\x82\xdc\x82"
    "\xb9"
    "\x82\xf1\x81\x46\x20";
}  // namespace kaminex::sessiontext
