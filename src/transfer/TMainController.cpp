#include "transfer/TMainController.h"

#include <cstdlib>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"
#include "transfer/SessionSettings.h"

namespace kaminex {
namespace {

constexpr std::size_t IndexOf(TSessionRole role) {
  return static_cast<std::size_t>(role);
}

}  // namespace

TMainController::TMainController(EventLoop& loop, int retrySeconds)
    : loop_(loop), retrySeconds_(retrySeconds), converter_(std::make_unique<TCodeConv>()) {
  for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub, TSessionRole::Staging})
    sessions_[IndexOf(role)] = MakeSession(role);
}

TMainController::~TMainController() {
  alive_.reset();
  if (keepAlive_) loop_.RemoveTimer(keepAlive_);
  for (auto& s : sessions_)
    if (s) s->Disconnect();
}

TActFTP& TMainController::Session(TSessionRole role) {
  return *sessions_[IndexOf(role)];
}

const TActFTP& TMainController::Session(TSessionRole role) const {
  return *sessions_[IndexOf(role)];
}

std::unique_ptr<TActFTP> TMainController::MakeSession(TSessionRole role) {
  auto session = std::make_unique<TActFTP>(loop_, this, retrySeconds_);
  BindEvents(*session, role);
  return session;
}

TSessionRole TMainController::RoleOf(const TActFTP* session) const {
  for (TSessionRole role : {TSessionRole::Main, TSessionRole::Sub, TSessionRole::Staging})
    if (sessions_[IndexOf(role)].get() == session) return role;
  return TSessionRole::Main;
}

// Each event is copied into a value at once and handed to the listener from the loop: the
// listener may then do anything, free sessions included, without a session on the stack.
void TMainController::Deliver(TSessionEvent event) {
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, event = std::move(event)] {
    if (!alive.expired()) Handle(event);
  });
}

void TMainController::BindEvents(TActFTP& s, TSessionRole role) {
  auto value = [&s, role](TSessionEventKind kind, int error = 0) {
    TSessionEvent e;
    e.Role = role;
    e.Kind = kind;
    e.Error = error;
    e.RemoteDir = s.LastAction().RemoteDir;
    e.RemoteName = s.LastAction().RemoteName;
    e.ActionText = s.LastAction().ActionText;
    e.LocalName = s.LastAction().LocalName;
    e.Reservation = s.LastAction().Reservation;
    e.Request = s.LastAction().Request;
    return e;
  };
  auto line = [this, value](TSessionEventKind kind) {
    return [this, value, kind](TActFTP*, std::string& text) {
      TSessionEvent e = value(kind);
      e.Text = text;
      Deliver(std::move(e));
    };
  };
  auto error = [this, value, &s](TSessionEventKind kind) {
    return [this, value, kind, &s](TActFTP*, int code) {
      TSessionEvent e = value(kind, code);
      if (code != 0) e.Reply = s.Engine().LastReply();
      Deliver(std::move(e));
    };
  };
  auto notice = [this, value](TSessionEventKind kind) {
    return [this, value, kind](TActFTP*) { Deliver(value(kind)); };
  };
  s.OnStatusLine = line(TSessionEventKind::StatusLine);
  s.OnLogLine = line(TSessionEventKind::LogLine);
  s.OnLoggedIn = notice(TSessionEventKind::LoggedIn);
  s.OnDisconnected = [this, value, &s](TActFTP*) {
    TSessionEvent e = value(TSessionEventKind::Disconnected);
    e.Text = s.Settings().HostAddress;
    Deliver(std::move(e));
  };
  s.OnPasswordLearned = [this, value, &s](TActFTP*) {
    TSessionEvent e = value(TSessionEventKind::PasswordLearned);
    e.Text = s.Settings().Password;
    Deliver(std::move(e));
  };
  s.OnQueueIdle = notice(TSessionEventKind::QueueIdle);
  s.OnHomeDir = error(TSessionEventKind::HomeDir);
  s.OnDirChanged = error(TSessionEventKind::DirChanged);
  s.OnDeleteDone = error(TSessionEventKind::DeleteDone);
  s.OnMkdDone = error(TSessionEventKind::MkdDone);
  s.OnRenameDone = error(TSessionEventKind::RenameDone);
  s.OnQuoteDone = error(TSessionEventKind::QuoteDone);
  s.OnConnectAttempt = [this, value](TActFTP*, const std::string& host, int attempt,
                                     bool& proceed) {
    proceed = online_;
    TSessionEvent e = value(TSessionEventKind::ConnectAttempt);
    e.Text = host;
    e.Attempt = attempt;
    Deliver(std::move(e));
  };
  s.OnListDone = [this, value, &s](TActFTP*, int code, bool notFetched) {
    TSessionEvent e = value(TSessionEventKind::ListDone, code);
    e.NotFetched = notFetched;
    if (s.CachedListing) e.Listing = *s.CachedListing;
    Deliver(std::move(e));
  };
  s.OnTransferProgress = [this, value](TActFTP*, int percent, std::int64_t count, double speed,
                                       std::int64_t secondsLeft, const std::string& kind) {
    TSessionEvent e = value(TSessionEventKind::Progress);
    e.Percent = percent;
    e.BytesPerSecond = speed;
    e.SecondsLeft = secondsLeft;
    e.Count = count;
    e.Text = kind;
    Deliver(std::move(e));
  };
  auto pathDone = [this, value, &s](TSessionEventKind kind) {
    return [this, value, kind, &s](TActFTP*, const std::string& path, int code) {
      TSessionEvent e = value(kind, code);
      e.Text = path;
      Deliver(std::move(e));
    };
  };
  if (role == TSessionRole::Main) {
    // Asked inside the session's own call: the tree lends its entries for copying at once.
    s.OnBeforeAction = [this](TActFTP* sender, TActRec& rec, bool& skip) {
      if (rec.Kind != akList) return;
      const TremoteFileList* entries = nullptr;
      skip = RemotePane.AnswerFromTree(rec.RemoteDir, rec.ActionText, entries);
      if (skip) sender->CachedListing = entries;
    };
  }
  s.OnDownloadDone = pathDone(TSessionEventKind::DownloadDone);
  s.OnUploadDone = pathDone(TSessionEventKind::UploadDone);
}

void TMainController::ReconnectMain(const ThostData& host, const TAppOptionsRec& options) {
  Session(TSessionRole::Main).Disconnect();
  RetireSession(std::move(sessions_[IndexOf(TSessionRole::Main)]));
  sessions_[IndexOf(TSessionRole::Main)] = MakeSession(TSessionRole::Main);
  TActFTP& s = Session(TSessionRole::Main);
  s.Apply(SessionSettingsOf(host, options));
  s.Connect();
}

void TMainController::DisconnectMain() {
  Session(TSessionRole::Main).Disconnect();
}

void TMainController::ListMain(const std::string& dir) {
  TActFTP& s = Session(TSessionRole::Main);
  TActParams p;
  p.RemoteDir = dir;
  p.ActionText = "RefreshNodeData";
  s.QueueList(p, true);
}

void TMainController::RenewConverter() {
  converter_ = std::make_unique<TCodeConv>();
}

// A session may be on the stack (the reconnect came from one of its events): it is freed from
// the loop, after the stack has unwound.
void TMainController::RetireSession(std::unique_ptr<TActFTP> session) {
  if (!session) return;
  session->Owner = nullptr;
  retired_.push_back(std::move(session));
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive] {
    if (!alive.expired()) retired_.clear();
  });
}

void TMainController::SessionMessage(TActFTP* session, int message) {
  if (message != kMsgSessionLost) return;
  TSessionEvent e;
  e.Role = RoleOf(session);
  e.Kind = TSessionEventKind::ConnectionLost;
  Deliver(std::move(e));
}

void TMainController::AskText(TActFTP* session, const std::string& caption,
                              const std::string& prompt, bool secret, TTextAnswer answer) {
  if (!prompt_) return answer("");
  prompt_(RoleOf(session), caption, prompt, secret, std::move(answer));
}

}  // namespace kaminex
