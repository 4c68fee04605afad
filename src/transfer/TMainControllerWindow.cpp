// The main window's side of the sessions: start-up and shutdown, connecting, titles, and what
// each session event does to the logs and the status bar.
#include <algorithm>
#include <string>

#include "config/EConfigError.h"
#include "config/HostStorage.h"
#include "config/OldFilePlaces.h"
#include "config/OptionsStore.h"
#include "config/THostPasswords.h"
#include "platform/FileSystem.h"
#include "textconv/RemotePath.h"
#include "transfer/TIniHistoryStorage.h"
#include "transfer/TMainController.h"

#include "config/OldFilePlaces.h"
#include "transfer/ConnectionSecurity.h"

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
constexpr const char* kCannotLogIn = "ログインできません";
constexpr const char* kColon = "： ";
constexpr const char* kHome = "ホーム： ";
constexpr const char* kDeleted = "削除： ";
constexpr const char* kMade = "作成： ";
constexpr unsigned kDirectoryColor = 0x800080;  // purple
constexpr unsigned kFileColor = 0x008000;       // green

}  // namespace

TCommandLine TMainController::Start(const std::vector<std::string>& args,
                                    const std::string& programDir,
                                    const std::function<void()>& afterLocalSort) {
  SetProgramDir(App.Params, programDir);
  const TCommandLine line = ParseCommandLine(args, App.Params);
  startFolder_ = line.LocalStartDir;
  std::string iniNote;
  App.Ini.SetFileName(ChooseIniPath(App.Params, iniNote));
  const std::vector<std::string> unmoved = MoveFilesToTheirPlaces(App.Params);
  if (!App.Logs.CreateLogFiles(App.Params.StateDir))
    App.Logs.MainMessage("ログファイルを作れません： " + App.Params.StateDir, clLogRed);
  for (const std::string& line : unmoved)
    App.Logs.MainMessage(line, clLogRed);
  if (!iniNote.empty()) App.Logs.MainMessage(iniNote);
  LoadOptions(App.Ini, App.Options, App.Flags, App.Layout, afterLocalSort);
  FolderHistory.Load(TIniHistoryStorage::FolderHistory(App.Ini));
  LoadHostManager(App.Ini, App.Hosts, App.HostManagerPos);
  std::vector<std::string> keyringNotes;
  THostPasswords(keyring_.get(), App.Ini.FileName()).Load(App.Hosts, keyringNotes);
  for (const std::string& note : keyringNotes)
    App.Logs.MainMessage(note, clLogRed);
  if (const std::string note = App.Ini.ReadingNote(); !note.empty())
    App.Logs.MainMessage(note, clLogRed);
  LoadTrustStore();
  // After the host tree: registered hosts lend their passwords to the restored reservations.
  LoadQueue();
  Sessions.StartKeepAlive();
  Notify(TMainNoticeKind::Titles);
  return line;
}

// A damaged line of the file is named in the log and kept in it.
void TMainController::LoadTrustStore() {
  trustStore_ = std::make_unique<TCertTrustStore>(App.Params.ProgramDir + "/" + kTrustFileName);
  std::vector<std::string> problems;
  trustStore_->Load(problems);
  for (const std::string& problem : problems)
    App.Logs.MainMessage(problem, clLogRed);
  trust_ = std::make_unique<TStoredCertificateTrust>(*trustStore_);
  Sessions.SetCertificateTrust(trust_.get());
}

void TMainController::Shutdown() {
  SaveQueue();
  try {
    SaveOptions(App.Ini, App.Options, App.Flags, App.Layout);
    TIniHistoryStorage folders = TIniHistoryStorage::FolderHistory(App.Ini);
    FolderHistory.Save(folders);
  } catch (const EConfigError& e) {
    App.Logs.MainMessage(e.what(), clLogRed);
  }
  // The host tree last, and on its own: a password it cannot store keeps the options written.
  std::vector<std::string> keyringNotes;
  THostPasswords(keyring_.get(), App.Ini.FileName()).Save(App.Hosts, keyringNotes);
  for (const std::string& note : keyringNotes)
    App.Logs.MainMessage(note, clLogRed);
  try {
    SaveHostManager(App.Ini, App.Hosts, App.HostManagerPos);
  } catch (const EConfigError& e) {
    App.Logs.MainMessage(e.what(), clLogRed);
  }
  // What the sessions say while they close is not shown: the window is going.
  sessionEvents_.Reset();
  Sessions.DisconnectAll();
  DeleteNumberedTempFiles(App.Params);
}

void TMainController::UseKeyring(std::unique_ptr<TSecretStore> keyring) {
  keyring_ = std::move(keyring);
}

void TMainController::RequestConnection(const ThostData& host) {
  MainNextHost() = host;
  Queue.SetAfterQueue(static_cast<TAfterQueue>(std::clamp(host.AfterQueue, 0, 4)));
  SwitchMain(Queue.AddConnection(host));
}

void TMainController::SwitchMain(TConnectionId row) {
  // The tree of the host in use is written now: its record is cleared below, before the
  // session's disconnection reaches us.
  SaveCacheIfConnected();
  // The session may be on the stack (a prompt's answer, an event): recreate it from the loop.
  Sessions.Disconnect(TSessionRole::Main);
  MainHost().Host.clear();
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, row] {
    if (!alive.expired()) ReconnectMain(row);
  });
}

void TMainController::ReconnectMain(TConnectionId row) {
  const ThostData host = MainNextHost();
  // The pane is prepared for the host before the session exists: it reads the host in use.
  MainHost() = host;
  if (!host.Reconnect) {
    RemotePane.Prepare(host);
    // A folder named on the command line is the first connection's, over the host's own.
    chosenFolder_ = !startFolder_.empty()                                      ? startFolder_
                    : !host.LocalDir.empty() && DirectoryExists(host.LocalDir) ? host.LocalDir
                                                                               : "";
    startFolder_.clear();
    // Without a folder of its own the host leaves the local pane where the user has it.
    if (!chosenFolder_.empty()) Notify(TMainNoticeKind::OpenLocalFolder, chosenFolder_);
    RemotePane.LoadCache();
  }
  Planner.SetUpToolbarFromFileCode(host.FileCode);
  Mirror.SetFromHost(host);
  Sessions.Connect(TSessionRole::Main, host, row);
  Notify(TMainNoticeKind::Titles);
}

void TMainController::Disconnect() {
  Sessions.Disconnect(TSessionRole::Main);
}

void TMainController::AbortMain() {
  Mirror.Abort();
  App.Params.MirrorUp = false;
  App.Params.MirrorDown = false;
  TActFTP& session = Sessions.Session(TSessionRole::Main);
  session.Blocking = false;
  const std::string dir = session.AbortSession();
  if (dir.empty() || !App.Options.DeleteQueueSameIDAtAbort) return;
  // Queued behind the upload: the pane shows what arrived once it has ended.
  RemotePane.RequestRemoteDir(TListPurpose{.Refresh = true, .SelectIfSelected = true}, dir, false,
                              true);
}

void TMainController::SetOnline(bool online) {
  Sessions.SetOnline(online);
  Notify(TMainNoticeKind::Online);
}

std::string TMainController::WindowTitle() const {
  const TSessionState state = Sessions.State(TSessionRole::Main);
  if (state == ssLoggingIn || !Sessions.Connected(TSessionRole::Main) ||
      MainHost().HostName.empty())
    return std::string(kNotConnected) + kAppName;
  return MainHost().HostName + SecurityTitleMark(SecurityOf(Sessions, TSessionRole::Main)) +
         kAppName;
}

std::string TMainController::ApplicationTitle() const {
  const std::string main =
      Sessions.Connected(TSessionRole::Main) ? MainHost().HostName : kNotConnected;
  if (!Sessions.Connected(TSessionRole::Sub)) return main + kAppName;
  return main + " (" + Sessions.Host(TSessionRole::Sub).HostName + ")" + kAppName;
}

std::string TMainController::CloseQuestion(bool queueRunning) const {
  if (!App.Options.QuitConfirmation) return "";
  const bool main = Sessions.State(TSessionRole::Main) == ssBusy;
  const bool sub = Sessions.State(TSessionRole::Sub) == ssBusy;
  if (main || sub) {
    std::string who = main ? "主接続" : "";
    if (main && sub) who += "と";
    if (sub) who += "副接続";
    return who + "が通信中です。終了しますか";
  }
  return queueRunning ? "予約処理中です。終了しますか" : "";
}

void TMainController::SaveCacheIfConnected() {
  if (!MainHost().Host.empty() && Sessions.State(TSessionRole::Main) != ssDisconnected)
    RemotePane.SaveCache();
}

void TMainController::CloseConnections() {
  // The program may end before the disconnection's event is delivered.
  SaveCacheIfConnected();
  Sessions.DisconnectAll();
}

void TMainController::Handle(const TSessionEvent& event) {
  if (event.Role == TSessionRole::Main)
    HandleMain(event);
  else
    HandleSub(event);
}

void TMainController::HandleMain(const TSessionEvent& e) {
  switch (e.Kind) {
    case TSessionEventKind::StatusLine:
      App.Logs.MainStatusLine(e.Text);
      break;
    case TSessionEventKind::LogLine:
      App.Logs.MainMessage(e.Text);
      break;
    case TSessionEventKind::LoggedIn:
      App.Logs.MainMessage(kLoggedIn + MainHost().HostName);
      RenewConverter();
      Notify(TMainNoticeKind::Titles);
      break;
    case TSessionEventKind::Disconnected:
      App.Logs.MainMessage(kDisconnected + e.Text);
      App.StatusBar.SetPanelText(3, "");
      Notify(TMainNoticeKind::Titles);
      break;
    case TSessionEventKind::ConnectAttempt:
      LogAttempt(e, [this](const std::string& line) { App.Logs.MainMessage(line); });
      break;
    case TSessionEventKind::PasswordLearned:
      MainHost().Pass = e.Text;
      break;
    case TSessionEventKind::HomeDir:
      HomeDirFound(e.RemoteDir);
      break;
    case TSessionEventKind::Progress:
      App.StatusBar.SetPanelText(
          3, ProgressPanelText(e.Percent, e.Text, e.SecondsLeft, e.BytesPerSecond, e.Count));
      break;
    case TSessionEventKind::ListDone:
      App.StatusBar.SetPanelText(3, "");
      break;
    case TSessionEventKind::DownloadDone:
    case TSessionEventKind::UploadDone:
      App.StatusBar.SetPanelText(3, "");
      break;
    case TSessionEventKind::DeleteDone:
    case TSessionEventKind::MkdDone:
    case TSessionEventKind::RenameDone:
    case TSessionEventKind::QuoteDone:
      RemoteOperationDone(e);
      break;
    case TSessionEventKind::QueueIdle:
      StartCommandLineMirror();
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
  App.Logs.MainMessage(reply, clLogRed);
}

void TMainController::RemoteOperationDone(const TSessionEvent& e) {
  const TNameCodec& names = RemotePane.Tree.NameCodec();
  switch (e.Kind) {
    case TSessionEventKind::DeleteDone:
      if (e.Error != 0) return LogReply(e);
      if (TActFlags::Parse(e.ActionText).Has(TActWord::DeleRmd))
        App.Logs.MainMessage(kDeleted + names.ToDisplay(JoinRemotePath(e.RemoteDir, e.RemoteName)),
                             kDirectoryColor);
      else
        App.Logs.MainMessage(kDeleted + names.ToDisplay(e.RemoteName), kFileColor);
      return;
    case TSessionEventKind::MkdDone:
      App.Logs.MainMessage(kMade + names.ToDisplay(e.RemoteName), kFileColor);
      if (e.Error != 0) LogReply(e);
      return;
    case TSessionEventKind::RenameDone:
      if (e.Error != 0) return LogReply(e);
      return;
    case TSessionEventKind::QuoteDone:
      if (e.Error != 0) LogReply(e);
      return;
    default:
      return;
  }
}

// The sub-connection's lines go to the queue window's pane (and to the message log as the
// option says); its progress to panel 4.
void TMainController::HandleSub(const TSessionEvent& e) {
  switch (e.Kind) {
    case TSessionEventKind::StatusLine:
      App.Logs.SubStatusLine(e.Text);
      break;
    case TSessionEventKind::LogLine:
      App.Logs.SubMessage(e.Text);
      break;
    case TSessionEventKind::LoggedIn:
      App.Logs.SubMessage(kLoggedIn + Sessions.Host(TSessionRole::Sub).HostName);
      Notify(TMainNoticeKind::Titles);
      break;
    case TSessionEventKind::Disconnected:
      App.Logs.SubMessage(kDisconnected + e.Text);
      App.StatusBar.SetPanelText(4, "");
      Notify(TMainNoticeKind::Titles);
      break;
    case TSessionEventKind::ConnectAttempt:
      LogAttempt(e, [this](const std::string& line) { App.Logs.SubMessage(line); });
      break;
    case TSessionEventKind::PasswordLearned:
      Sessions.Host(TSessionRole::Sub).Pass = e.Text;
      break;
    case TSessionEventKind::HomeDir:
      // Kept for the tree: a directory the sub session cannot enter goes only below home.
      if (ThostData& host = Sessions.Host(TSessionRole::Sub); host.HomeDir.empty())
        host.HomeDir = e.RemoteDir;
      break;
    case TSessionEventKind::Progress:
      App.StatusBar.SetPanelText(
          4, ProgressPanelText(e.Percent, e.Text, e.SecondsLeft, e.BytesPerSecond, e.Count));
      break;
    case TSessionEventKind::DownloadDone:
    case TSessionEventKind::UploadDone:
    case TSessionEventKind::ListDone:
      App.StatusBar.SetPanelText(4, "");
      break;
    case TSessionEventKind::DeleteDone:
    case TSessionEventKind::MkdDone:
    case TSessionEventKind::QuoteDone:
      RemoteOperationDone(e);
      break;
    default:
      break;
  }
}

void TMainController::LogAttempt(const TSessionEvent& e,
                                 const std::function<void(const std::string&)>& log) {
  if (e.Attempt == 1)
    log(kConnecting + e.Text);
  else if (e.Attempt >= 2)
    log(kReconnecting + e.Text + " " + std::to_string(e.Attempt) + kTimes);
  else if (e.Attempt == kAttemptFailed)
    log(e.Reply.empty() ? std::string(kCannotConnect)
                        : kCannotConnect + std::string(kColon) + e.Reply);
  else if (e.Attempt == kAttemptRefused)
    log(kCannotLogIn + std::string(kColon) + e.Reply);
}

void TMainController::HomeDirFound(const std::string& home) {
  ThostData& host = MainHost();
  if (!host.HomeDir.empty()) return;
  host.HomeDir = home;
  App.Logs.MainMessage(kHome + RemotePane.Tree.NameCodec().ToDisplay(home));
  if (!host.Reconnect) RemotePane.RequestRemoteDir(kShowDir, StartDir());
  host.Reconnect = true;
}

bool TMainController::StartMirror(TMirrorDirection direction) {
  return Mirror.Start(direction, RemotePane.SelectedPath(), LocalPane.CurrentFolder());
}

void TMainController::StartCommandLineMirror() {
  TAppParamsRec& params = App.Params;
  if (!params.MirrorUp && !params.MirrorDown) return;
  // The idle notice may be older than the start directory's listing queued since.
  if (!Sessions.Connected(TSessionRole::Main) || Mirror.MainHasWork()) return;
  const TMirrorDirection direction =
      params.MirrorUp ? TMirrorDirection::Up : TMirrorDirection::Down;
  params.MirrorUp = false;
  params.MirrorDown = false;
  const std::string remote =
      RemotePane.SelectedPath().empty() ? StartDir() : RemotePane.SelectedPath();
  // Nobody chose the folder: mirroring into the default folder would delete what lives there.
  if (chosenFolder_.empty())
    App.Logs.MainMessage(
        "ミラーリングしません：ローカルのフォルダーが指定されていません"
        "（コマンドラインかホストの「ローカル開始フォルダ」で指定してください）",
        clLogRed);
  if (chosenFolder_.empty() || !Mirror.Start(direction, remote, chosenFolder_))
    Queue.AfterQueueCheck(true);
}

std::string TMainController::StartDir() const {
  const ThostData& host = MainHost();
  const std::string& dir = host.HostDir;
  if (dir.empty()) return host.HomeDir;
  if (dir.front() == '/') return dir;
  return JoinRemotePath(host.HomeDir, dir);
}

}  // namespace kaminex
