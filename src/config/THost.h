#pragma once

#include <array>
#include <string>

namespace kaminex {

// The choices of the host settings "ファイル名漢字ｺｰﾄﾞ" (NameCode) and "ファイル漢字ｺｰﾄﾞ"
// (FileCode), by the index a host stores. "変換しない" means a Shift_JIS server; "UTF-8" names
// pass unchanged.
// "自動" (5) decides after the log-in: UTF-8 when the server's FEAT lists UTF8, else as
// "変換しない"; it is the choice of new hosts and of quick connect.
inline constexpr std::array<const char*, 6> kNameCodeCaptions = {"変換しない", "EUC",   "JIS",
                                                                 "SAMBA",      "UTF-8", "自動"};
inline constexpr std::array<const char*, 3> kFileCodeCaptions = {"変換しない", "EUC", "JIS"};
// The choices of the host's TLS setting (TlsMode), by the index a host stores.
inline constexpr std::array<const char*, 4> kTlsModeCaptions = {
    "使わない", "TLSが使えれば使う", "明示的TLS (AUTH TLS) 必須", "暗黙的TLS (FTPS, 990番)"};
// The choices of "予約実行後" (AfterQueue), by value.
inline constexpr std::array<const char*, 5> kAfterQueueCaptions = {
    "継続", "ホストから切断", "RAS切断", "終了", "RAS切断・終了"};

// One registered host as the host manager keeps it; a group carries one too, of which only
// HostName (its caption) counts. Texts are UTF-8 (local folders: the file system's bytes);
// Pass is clear text in memory.
struct THost {
  std::string HostName;  // registration name, also the tree caption
  std::string Host;
  std::string Port;  // as typed
  std::string User;
  std::string Pass;
  std::string HostDir;
  std::string LocalDir;
  bool Anonymous = false;
  bool Reserved1 = false;
  bool FireWall = false;
  bool Pasv = false;
  bool UseList = false;
  bool KeepTimeStamp = false;
  bool SavePosition = false;
  bool SaveLocalPosition = false;
  bool NotFullPath = false;
  bool SavePass = false;
  bool SaveCache = false;
  bool MirrorConfirm = false;
  bool OnlyTree = false;
  bool RasDisconnect = false;  // older form of AfterQueue 2
  bool NotSubDir = false;
  bool Reserved2 = false;
  // Passive mode connects to the address the PASV reply names instead of the server's own
  // (for set-ups whose data comes from another machine).
  bool FollowPasv = false;
  int AfterQueue = 0;  // 0 continue, 1 disconnect, 2 hang up, 3 quit, 4 hang up and quit
  int TimeDiff = 0;    // minutes, -1440 to 1440
  int NameCode = 5;    // 0 none (Shift_JIS), 1 EUC, 2 JIS, 3 SAMBA, 4 UTF-8, 5 automatic
  int FileCode = 0;    // 0 none, 1 EUC, 2 JIS
  int TlsMode = 0;     // 0 plain, 1 TLS if available, 2 explicit TLS required, 3 implicit TLS
  std::string AttribCmd;
  std::string ListOption;
  // The key of the desktop keyring's item that holds Pass ("" when the INI file holds it
  // scrambled, or nothing is stored); KeyringUnread while the keyring could not give it back,
  // so that a save keeps the item rather than an empty password.
  std::string KeyringEntry;
  bool KeyringUnread = false;

  bool operator==(const THost&) const = default;
};

}  // namespace kaminex
