#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/StatusTexts.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TAppParamsRec.h"
#include "config/TIniGT.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"
#include "config/ThostData.h"
#include "localfs/TDirHistory.h"
#include "localfs/TFolderHistory.h"
#include "platform/EventLoop.h"
#include "session/TActFTP.h"
#include "textconv/TCodeConv.h"
#include "transfer/TRemotePane.h"
#include "transfer/TSessionEvent.h"

namespace kaminex {

// A connection row: the host record a connection was requested for. The queue's reservations
// name the row they run on; a password typed at a prompt is kept here for them.
struct TConnectionRow {
  ThostData Host;
};

// What the window needs to know beyond the log panes and the status bar models.
class TMainView {
 public:
  virtual ~TMainView() = default;
  virtual void TitlesChanged() = 0;
  virtual void OnlineChanged() {}
};

// What the main window owns, without the window: the three sessions, the shared kanji
// converter and (as they come) the queue and the remote tree. Every session event becomes a
// TSessionEvent delivered through the event loop, never inside the session's own call; the Qt
// window only shows this object and forwards commands, and kaminex-cli and the tests drive
// the very same object on the poll loop.
class TMainController : public TSessionOwner {
 public:
  using TEventListener = std::function<void(const TSessionEvent& event)>;
  // A login prompt for the window to show (modeless of the loop: it returns at once and
  // answers later through answer).
  using TPromptHandler =
      std::function<void(TSessionRole role, const std::string& caption, const std::string& prompt,
                         bool secret, TTextAnswer answer)>;

  explicit TMainController(EventLoop& loop, int retrySeconds = 10);

  // ---- the program's state, start-up to shutdown ----
  TAppParamsRec Params;
  TAppOptionsRec Options;
  TAppFlagsRec Flags;
  TMainLayoutRec Layout;
  TLogs Logs{Options, Flags};
  TStatusBarModel StatusBar{Flags};
  ThostData MainHost;      // the main connection in use
  ThostData MainNextHost;  // the one being prepared (host manager, quick connect)
  TRemotePane RemotePane{*this};
  TFolderHistory FolderHistory;  // the local path box
  TDirHistory DirHistory;        // the remote path box

  // Start-up after the window's widgets exist: the command line (arguments after the program
  // name), the program directory, the INI file, the log files, the options and layout.
  // afterLocalSort runs where the local pane opens its start folder. Problems are logged.
  TCommandLine Start(const std::vector<std::string>& args, const std::string& programDir,
                     const std::function<void()>& afterLocalSort = {});
  TIniGT& Ini() { return ini_; }
  // Saves the options and layout; disconnects; deletes the numbered temporary files.
  void Shutdown();

  // The prepared host as a new connection row: the main session is disconnected and recreated
  // for it from the loop, and logs in when online.
  void RequestConnection(const ThostData& host);
  void Disconnect();  // 切断
  bool Online() const { return online_; }
  void SetOnline(bool online);
  const TConnectionRow* MainRow() const { return mainRow_; }

  // The host's start directory: HostDir, joined to the home directory when relative.
  std::string StartDir() const;
  std::string WindowTitle() const;       // the main window's caption
  std::string ApplicationTitle() const;  // the task bar's title
  // The close question ("" when none is due): a busy session, or the queue running.
  std::string CloseQuestion(bool queueRunning) const;
  // Before closing: idle sessions say goodbye, busy ones are cut.
  void CloseConnections();
  void SetView(TMainView* view) { view_ = view; }
  // The local pane: a new connection opens the host's local start folder (or the default one).
  std::function<void(const std::string& folder)> OnOpenLocalFolder;
  ~TMainController() override;
  TMainController(const TMainController&) = delete;
  TMainController& operator=(const TMainController&) = delete;

  TActFTP& Session(TSessionRole role);
  const TActFTP& Session(TSessionRole role) const;
  TCodeConv& Converter() { return *converter_; }
  EventLoop& Loop() { return loop_; }

  void SetListener(TEventListener listener) { listener_ = std::move(listener); }
  void SetPromptHandler(TPromptHandler handler) { prompt_ = std::move(handler); }

  // A new main session for the host, with every host setting and option; the old one is
  // disconnected and retired through the loop (an event of it may be on the stack).
  void ReconnectMain(const ThostData& host, const TAppOptionsRec& options);
  // Reconnects the main session for MainNextHost with the options (the posted step).
  void ReconnectMain();
  void DisconnectMain();
  // Queues a listing of dir on the main session (the remote pane's open).
  void ListMain(const std::string& dir);
  // A fresh converter, forgetting the answers for all following files (after each login).
  void RenewConverter();

  // TSessionOwner
  void SessionMessage(TActFTP* session, int message) override;
  void AskText(TActFTP* session, const std::string& caption, const std::string& prompt, bool secret,
               TTextAnswer answer) override;

 private:
  std::unique_ptr<TActFTP> MakeSession(TSessionRole role);
  void BindEvents(TActFTP& session, TSessionRole role);
  void Deliver(TSessionEvent event);
  TSessionRole RoleOf(const TActFTP* session) const;
  void RetireSession(std::unique_ptr<TActFTP> session);
  // What the main window does with each session event before the listener sees it.
  void Handle(const TSessionEvent& event);
  void HandleMain(const TSessionEvent& event);
  void LogAttempt(const TSessionEvent& event);
  void RemoteOperationDone(const TSessionEvent& event);
  void LogReply(const TSessionEvent& event);
  void HomeDirFound(const std::string& home);
  void RestartKeepAlive();
  void SaveCacheIfConnected();
  void KeepAliveTick();
  void Titles();

  EventLoop& loop_;
  int retrySeconds_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::array<std::unique_ptr<TActFTP>, 3> sessions_;
  std::vector<std::unique_ptr<TActFTP>> retired_;
  std::unique_ptr<TCodeConv> converter_;
  TEventListener listener_;
  TPromptHandler prompt_;
  std::string tempDir_;
  TIniGT ini_;
  bool online_ = true;
  std::vector<std::unique_ptr<TConnectionRow>> rows_;
  TConnectionRow* mainRow_ = nullptr;
  EventLoop::TimerId keepAlive_ = 0;
  TMainView* view_ = nullptr;
};

}  // namespace kaminex
