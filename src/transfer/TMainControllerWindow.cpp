// The main window's side of the sessions: start-up and shutdown, connecting, titles, and what
// each session event does to the logs and the status bar.
#include <string>

#include "config/EConfigError.h"
#include "config/OptionsStore.h"
#include "platform/FileSystem.h"
#include "textconv/RemotePath.h"
#include "transfer/TMainController.h"

namespace kaminex {
namespace {

constexpr const char* kAppName = " - Kaminex";
constexpr const char* kNotConnected = "未接続";
constexpr const char* kLoggedIn = "ログイン： ";
constexpr const char* kDisconnected = "切断  ： ";
constexpr const char* kConnecting = "接続  ： ";
constexpr const char* kReconnecting = "再接続： ";
constexpr const char* kTimes = "回目";
constexpr const char* kCannotConnect = "接続できません";
constexpr const char* kHome = "ホーム： ";
constexpr const char* kDeleted = "削除： ";
constexpr const char* kMade = "作成： ";
constexpr unsigned kDirectoryColor = 0x800080;  // purple
constexpr unsigned kFileColor = 0x008000;       // green

bool HasConnection(TSessionState state) {
  return state == ssLoggingIn || state == ssBusy || state == ssIdle;
}

}  // namespace

TCommandLine TMainController::Start(const std::vector<std::string>& args,
                                    const std::string& programDir,
                                    const std::function<void()>& afterLocalSort) {
  SetProgramDir(Params, programDir);
  const TCommandLine line = ParseCommandLine(args, Params);
  std::string iniNote;
  ini_.SetFileName(ChooseIniPath(Params, iniNote));
  if (!Logs.CreateLogFiles(Params.ProgramDir))
    Logs.MainMessage("ログファイルを作れません： " + Params.ProgramDir, clLogRed);
  if (!iniNote.empty()) Logs.MainMessage(iniNote);
  LoadOptions(ini_, Options, Flags, Layout, afterLocalSort);
  FolderHistory.Load(ini_);
  if (const std::string note = ini_.ReadingNote(); !note.empty()) Logs.MainMessage(note, clLogRed);
  for (TActFTP* s :
       {&Session(TSessionRole::Main), &Session(TSessionRole::Sub), &Session(TSessionRole::Staging)})
    s->Online = online_;
  keepAlive_ = loop_.AddTimer(Options.Noop * 1000, [this] { KeepAliveTick(); });
  loop_.EnableTimer(keepAlive_, Options.UseNoop);
  Titles();
  return line;
}

void TMainController::Shutdown() {
  try {
    SaveOptions(ini_, Options, Flags, Layout);
    FolderHistory.Save(ini_);
  } catch (const EConfigError& e) {
    Logs.MainMessage(e.what(), clLogRed);
  }
  for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub}) {
    Session(role).OnLogLine = nullptr;
    Session(role).OnDisconnected = nullptr;
    Session(role).Disconnect();
  }
  DeleteNumberedTempFiles(Params);
}

void TMainController::RequestConnection(const ThostData& host) {
  rows_.push_back(std::make_unique<TConnectionRow>(TConnectionRow{host}));
  mainRow_ = rows_.back().get();
  MainNextHost = host;
  // The tree of the host in use is written now: its record is cleared below, before the
  // session's disconnection reaches us.
  SaveCacheIfConnected();
  // The session may be on the stack (a prompt's answer, an event): recreate it from the loop.
  Session(TSessionRole::Main).Disconnect();
  MainHost.Host.clear();
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive] {
    if (!alive.expired()) ReconnectMain();
  });
}

void TMainController::ReconnectMain() {
  MainHost = MainNextHost;
  if (!MainHost.Reconnect) {
    RemotePane.Prepare(MainHost);
    if (OnOpenLocalFolder)
      OnOpenLocalFolder(!MainHost.LocalDir.empty() && DirectoryExists(MainHost.LocalDir)
                            ? MainHost.LocalDir
                            : Options.SendTemp);
    RemotePane.LoadCache();
  }
  ReconnectMain(MainHost, Options);
  Session(TSessionRole::Main).SetConnection({});
  Titles();
}

void TMainController::Disconnect() {
  DisconnectMain();
}

void TMainController::SetOnline(bool online) {
  online_ = online;
  for (TActFTP* s :
       {&Session(TSessionRole::Main), &Session(TSessionRole::Sub), &Session(TSessionRole::Staging)})
    s->Online = online;
  if (view_) view_->OnlineChanged();
}

std::string TMainController::WindowTitle() const {
  const TSessionState state = Session(TSessionRole::Main).SessionState();
  if (state == ssLoggingIn || !HasConnection(state) || MainHost.HostName.empty())
    return std::string(kNotConnected) + kAppName;
  return MainHost.HostName + kAppName;
}

std::string TMainController::ApplicationTitle() const {
  const std::string main =
      HasConnection(Session(TSessionRole::Main).SessionState()) ? MainHost.HostName : kNotConnected;
  // The sub-connection's host comes with the queue window; until then it is never connected.
  const bool sub = HasConnection(Session(TSessionRole::Sub).SessionState());
  if (!sub) return main + kAppName;
  return main + " (" + Session(TSessionRole::Sub).Settings().HostAddress + ")" + kAppName;
}

std::string TMainController::CloseQuestion(bool queueRunning) const {
  if (!Options.QuitConfirmation) return "";
  const bool main = Session(TSessionRole::Main).SessionState() == ssBusy;
  const bool sub = Session(TSessionRole::Sub).SessionState() == ssBusy;
  if (main || sub) {
    std::string who = main ? "主接続" : "";
    if (main && sub) who += "と";
    if (sub) who += "副接続";
    return who + "が通信中です。終了しますか";
  }
  return queueRunning ? "予約処理中です。終了しますか" : "";
}

void TMainController::SaveCacheIfConnected() {
  if (!MainHost.Host.empty() && Session(TSessionRole::Main).SessionState() != ssDisconnected)
    RemotePane.SaveCache();
}

void TMainController::CloseConnections() {
  // The program may end before the disconnection's event is delivered.
  SaveCacheIfConnected();
  for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub})
    Session(role).Disconnect();
}

void TMainController::Handle(const TSessionEvent& event) {
  if (event.Role == TSessionRole::Main) HandleMain(event);
  if (listener_) listener_(event);
}

void TMainController::HandleMain(const TSessionEvent& e) {
  switch (e.Kind) {
    case TSessionEventKind::StatusLine:
      Logs.MainStatusLine(e.Text);
      RestartKeepAlive();
      break;
    case TSessionEventKind::LogLine:
      Logs.MainMessage(e.Text);
      break;
    case TSessionEventKind::LoggedIn:
      if (mainRow_) mainRow_->Host.Pass = MainHost.Pass;
      Logs.MainMessage(kLoggedIn + MainHost.HostName);
      RemotePane.UseNameCode(Session(TSessionRole::Main).NameCode());
      RenewConverter();
      Titles();
      break;
    case TSessionEventKind::Disconnected:
      Logs.MainMessage(kDisconnected + e.Text);
      StatusBar.SetPanelText(3, "");
      RemotePane.SaveCache();
      Titles();
      break;
    case TSessionEventKind::ConnectAttempt:
      LogAttempt(e);
      break;
    case TSessionEventKind::PasswordLearned:
      MainHost.Pass = e.Text;
      break;
    case TSessionEventKind::HomeDir:
      HomeDirFound(e.RemoteDir);
      break;
    case TSessionEventKind::Progress:
      StatusBar.SetPanelText(
          3, ProgressPanelText(e.Percent, e.Text, e.SecondsLeft, e.BytesPerSecond, e.Count));
      break;
    case TSessionEventKind::ListDone:
      RemotePane.ListingFinished(e);
      StatusBar.SetPanelText(3, "");
      break;
    case TSessionEventKind::DirChanged:
      RemotePane.DirectoryChanged(e);
      break;
    case TSessionEventKind::DownloadDone:
    case TSessionEventKind::UploadDone:
      StatusBar.SetPanelText(3, "");
      break;
    case TSessionEventKind::DeleteDone:
    case TSessionEventKind::MkdDone:
    case TSessionEventKind::RenameDone:
    case TSessionEventKind::QuoteDone:
      RemoteOperationDone(e);
      break;
    default:
      break;
  }
}

// The server's reply to a failed operation, as the server's names read on the screen.
void TMainController::LogReply(const TSessionEvent& e) {
  std::string reply = RemotePane.Tree.NameCodec().ToDisplay(e.Reply);
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
    reply.pop_back();
  Logs.MainMessage(reply, clLogRed);
}

void TMainController::RemoteOperationDone(const TSessionEvent& e) {
  const TNameCodec& names = RemotePane.Tree.NameCodec();
  switch (e.Kind) {
    case TSessionEventKind::DeleteDone:
      if (e.Error != 0) return LogReply(e);
      if (e.ActionText.find("DeleRmd") != std::string::npos)
        Logs.MainMessage(kDeleted + names.ToDisplay(JoinRemotePath(e.RemoteDir, e.RemoteName)),
                         kDirectoryColor);
      else
        Logs.MainMessage(kDeleted + names.ToDisplay(e.RemoteName), kFileColor);
      return;
    case TSessionEventKind::MkdDone:
      Logs.MainMessage(kMade + names.ToDisplay(e.RemoteName), kFileColor);
      if (e.Error != 0) LogReply(e);
      return;
    case TSessionEventKind::RenameDone:
      if (e.Error != 0) return LogReply(e);
      return RemotePane.RenameDone(e);
    case TSessionEventKind::QuoteDone:
      if (e.Error != 0) LogReply(e);
      return;
    default:
      return;
  }
}

void TMainController::LogAttempt(const TSessionEvent& e) {
  if (e.Attempt == 1)
    Logs.MainMessage(kConnecting + e.Text);
  else if (e.Attempt >= 2)
    Logs.MainMessage(kReconnecting + e.Text + " " + std::to_string(e.Attempt) + kTimes);
  else if (e.Attempt == kAttemptFailed)
    Logs.MainMessage(kCannotConnect);
}

void TMainController::HomeDirFound(const std::string& home) {
  if (!MainHost.HomeDir.empty()) return;
  MainHost.HomeDir = home;
  Logs.MainMessage(kHome + RemotePane.Tree.NameCodec().ToDisplay(home));
  if (!MainHost.Reconnect) RemotePane.RequestRemoteDir("SelectNode FDirHistoryNewMove", StartDir());
  MainHost.Reconnect = true;
}

std::string TMainController::StartDir() const {
  const std::string& dir = MainHost.HostDir;
  if (dir.empty()) return MainHost.HomeDir;
  if (dir.front() == '/') return dir;
  return JoinRemotePath(MainHost.HomeDir, dir);
}

void TMainController::RestartKeepAlive() {
  if (!keepAlive_) return;
  loop_.EnableTimer(keepAlive_, false);
  loop_.SetTimerInterval(keepAlive_, Options.Noop * 1000);
  loop_.EnableTimer(keepAlive_, Options.UseNoop);
}

void TMainController::KeepAliveTick() {
  TActFTP& s = Session(TSessionRole::Main);
  if (!Options.UseNoop || s.SessionState() != ssIdle) return;
  s.QueueKeepAlive(Options.NoopCmd);
}

void TMainController::Titles() {
  if (view_) view_->TitlesChanged();
}

}  // namespace kaminex
