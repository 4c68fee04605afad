#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/OptionChanges.h"
#include "config/TAppState.h"
#include "config/TCertTrustStore.h"
#include "config/ThostData.h"
#include "localfs/TDirHistory.h"
#include "localfs/TFolderHistory.h"
#include "localfs/TLocalPaneController.h"
#include "platform/EventLoop.h"
#include "platform/TSecretStore.h"
#include "textconv/TCodeConv.h"
#include "transfer/TBookQueue.h"
#include "transfer/TEventHub.h"
#include "transfer/TMirror.h"
#include "transfer/TOverwriteCheck.h"
#include "transfer/TRemotePane.h"
#include "transfer/TSessionEvent.h"
#include "transfer/TSessionHub.h"
#include "transfer/TStoredCertificateTrust.h"
#include "transfer/TTransferPlanner.h"

namespace kaminex {

// What the owner tells the window beyond the session events.
enum class TMainNoticeKind : std::uint8_t {
  Titles,           // the captions and what depends on the connection changed
  Online,           // the online switch changed
  OpenLocalFolder,  // a new connection opens its local start folder (Folder)
  Close,            // the after-queue action closes the program
  ShowQueue,        // the reservation window comes forward (a mirror waits for review)
};

struct TMainNotice {
  TMainNoticeKind Kind = TMainNoticeKind::Titles;
  std::string Folder;
};

// The program without its windows: the application state, the session hub, and the peers
// that work beside each other on them (the remote pane, the local pane, the two path
// histories; the queue next). Peers get a narrow context of what they read and the hub, never this
// object; they and the window subscribe to the hub's events. The Qt window only shows the parts and
// forwards commands; kaminex-cli and the tests drive the same parts on the poll loop.
class TMainController {
 public:
  explicit TMainController(EventLoop& loop, int retrySeconds = 10);
  ~TMainController();
  TMainController(const TMainController&) = delete;
  TMainController& operator=(const TMainController&) = delete;

  TAppState App;
  TSessionHub Sessions;
  TFolderHistory FolderHistory;  // the local path box
  TDirHistory DirHistory;        // the remote path box
  TRemotePane RemotePane;
  // The local pane's folder, tree and list; its widget shows it and goes before it.
  TLocalPaneController LocalPane;
  // The reservations and their runner; the reservation window shows it.
  TBookQueue Queue;
  // Selections into reservations; directory jobs continued, downloads finished.
  TTransferPlanner Planner;
  // The decision before every transfer of the main and the sub session; the window asks its
  // question (SetQuestion).
  TOverwriteCheck Overwrite;
  // Mirroring both ways, planned into the queue.
  TMirror Mirror;

  // Start-up after the window's widgets exist: the command line (arguments after the program
  // name), the program directory, the INI file, the log files, the options and layout, the
  // folder history and the host tree.
  // afterLocalSort runs where the local pane opens its start folder. Problems are logged.
  TCommandLine Start(const std::vector<std::string>& args, const std::string& programDir,
                     const std::function<void()>& afterLocalSort = {});
  // Saves the options and layout, then the host tree; disconnects; deletes the numbered
  // temporary files.
  void Shutdown();
  // The keyring for the registered hosts' passwords, given before Start (the program gives the
  // desktop's; tests their own or none). Without one they stay scrambled in the INI file.
  void UseKeyring(std::unique_ptr<TSecretStore> keyring);

  // OK of the options dialog: the edited options replace the current ones and are written to
  // the INI file (a failure is logged); the keep-alive timers restart and the sessions take the
  // firewall at once. Column items that could not be determined (fewer than seven) are logged
  // and give the default columns. Returns what the window has to show again; the remote list
  // is filled again here when it needs to be.
  TOptionChanges ApplyOptions(TAppOptionsRec edited);

  // The main connection in use, and the one being prepared (host manager, quick connect).
  ThostData& MainHost() { return Sessions.Host(TSessionRole::Main); }
  const ThostData& MainHost() const { return Sessions.Host(TSessionRole::Main); }
  ThostData& MainNextHost() { return Sessions.NextHost(TSessionRole::Main); }

  // The prepared host as a new connection row: the main session is disconnected and recreated
  // for it from the loop, and logs in when online.
  void RequestConnection(const ThostData& host);
  void Disconnect();  // 切断
  // 中断(&A): the main session's action aborted; an interrupted upload's directory is listed
  // again once the upload has ended.
  void AbortMain();
  bool Online() const { return Sessions.Online(); }
  void SetOnline(bool online);
  TConnectionId MainRow() const { return Sessions.ConnectionOf(TSessionRole::Main); }

  // The host's start directory: HostDir, joined to the home directory when relative.
  std::string StartDir() const;
  std::string WindowTitle() const;       // the main window's caption
  std::string ApplicationTitle() const;  // the task bar's title
  // The close question ("" when none is due): a busy session, or the queue running.
  std::string CloseQuestion(bool queueRunning) const;
  // Before closing: idle sessions say goodbye, busy ones are cut.
  void CloseConnections();
  // The reservations of the last run from the queue file beside the INI file into "未処理"
  // (at start-up, after the host tree is read: registered hosts lend their passwords).
  void LoadQueue();
  // "予約" and "未処理" into that file (at shutdown, before the sessions are cut).
  void SaveQueue();

  // ---- transfers (the window's commands; each returns the reservations counted) ----
  // What a transfer command works on: remote entries of dir, or the directory itself.
  struct TRemoteItems {
    std::string Dir;
    TremoteFileList Entries;
  };
  // ダウンロード: the entries into localDir, or the directory itself when none is given.
  // queueOnly (Ctrl held, or a queue item of the drop menu) leaves the go button alone.
  int DownloadItems(const TRemoteItems& items, const std::string& localDir, bool queueOnly);
  // アップロード: the local paths into remoteDir.
  int UploadPaths(const std::vector<std::string>& paths, const std::string& remoteDir,
                  bool queueOnly);
  // 名前変更アップロード: one file under another remote name (local text).
  int UploadAs(const std::string& path, const std::string& remoteDir, const std::string& name);
  // 開く, エディタ, 送る: downloaded first (at the head of the queue, started).
  enum class TAfterDownload : std::uint8_t { Open, Edit, SendToFolder, SendToProgram };
  int DownloadAndOpen(const TRemoteItems& items, TAfterDownload how, const std::string& target,
                      const std::string& localDir);
  // Remote items dragged out to another program: downloaded into "SendTemp" at the head of the
  // queue on the main session, started; returns the files (and folders) they arrive as.
  std::vector<std::string> DownloadForDragOut(const TRemoteItems& items);
  // コード指定 of the remote list: text converted, text as it is, binary.
  enum class TCodeChoice : std::uint8_t { TextConverted, TextUnconverted, Binary };
  int DownloadWithCode(const TRemoteItems& items, TCodeChoice choice, const std::string& localDir);
  // コード指定 of the local list: text in a code (TUpConvert 11-13 or None), or binary.
  int UploadWithCode(const std::vector<std::string>& paths, const std::string& remoteDir,
                     bool binary, TUpConvert convert);

  // ミラーリングダウンロード / アップロード: the selected remote directory and the local pane's
  // folder compared; false (with a message) when refused.
  bool StartMirror(TMirrorDirection direction);
  // The local folder a person chose for this connection: the command line's for the first,
  // else the host's local start folder; "" when the pane only fell back to the default folder.
  const std::string& ChosenLocalFolder() const { return chosenFolder_; }

  // The certificates trusted always, read at start-up from the program directory; the sessions
  // ask it before they ask the user. Null before Start.
  TCertTrustStore* TrustStore() { return trustStore_.get(); }

  [[nodiscard]] TSubscription SubscribeNotices(TEventHub<TMainNotice>::THandler handler) {
    return notices_.Subscribe(std::move(handler));
  }
  TCodeConv& Converter() { return *converter_; }
  EventLoop& Loop() { return loop_; }
  // A fresh converter, forgetting the answers for all following files (after each login).
  void RenewConverter();

 private:
  std::unique_ptr<TSecretStore> keyring_;
  // Reconnects the main session for the prepared host (the posted step of RequestConnection).
  void ReconnectMain(TConnectionId row);
  // The main session moves to the row's host (whose record is the prepared one).
  void SwitchMain(TConnectionId row);
  TBookQueueServices QueueServices();
  TOverwriteContext OverwriteContext();
  void Handle(const TSessionEvent& event);
  void HandleMain(const TSessionEvent& event);
  void HandleSub(const TSessionEvent& event);
  void LogAttempt(const TSessionEvent& event, const std::function<void(const std::string&)>& log);
  void RemoteOperationDone(const TSessionEvent& event);
  void LogReply(const TSessionEvent& event);
  void HomeDirFound(const std::string& home);
  // "-md" / "-mu" once the first connection has nothing left to do.
  void StartCommandLineMirror();
  void LoadTrustStore();
  void SaveCacheIfConnected();
  void Notify(TMainNoticeKind kind, std::string folder = {});

  EventLoop& loop_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<TCodeConv> converter_;
  std::unique_ptr<TCertTrustStore> trustStore_;
  std::unique_ptr<TStoredCertificateTrust> trust_;
  TEventHub<TMainNotice> notices_;
  TSubscription sessionEvents_;
  std::string startFolder_;   // the command line's folder, until the first connection
  std::string chosenFolder_;  // see ChosenLocalFolder
};

}  // namespace kaminex
