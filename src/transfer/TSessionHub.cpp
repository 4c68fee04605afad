/*
 * Keeps one TActFTP session per role and turns each callback a session fires into a TSessionEvent
 * value, which is posted to the event loop and published there to the hub's subscribers.
 * Connecting a role always builds a fresh session through MakeSession. That call copies in the
 * hub's shared state (online switch, job ids, certificate trust, transfer check) and binds the
 * callbacks. The replaced session is disconnected and handed to Retire, which frees it on a later
 * loop turn. Every posted task checks the weak copy of alive_, so a task that runs after the
 * destructor does nothing. Each role has one keep-alive timer, which its status lines restart.
 */
#include "transfer/TSessionHub.h"

#include <algorithm>
#include <cstdio>

#include "platform/DateTime.h"

#include "transfer/SessionSettings.h"

namespace kaminex {

// Both roles get a session here, so Session(role) can dereference sessions_ without a null check;
// each MakeSession call also moves the role's serial from 0 to 1.
TSessionHub::TSessionHub(EventLoop& loop, const TAppOptionsRec& options, int retrySeconds)
    : loop_(loop), options_(options), retrySeconds_(retrySeconds) {
  for (TSessionRole role : kRoles)
    sessions_[Index(role)] = MakeSession(role);
}

TSessionHub::~TSessionHub() {
  // Resetting alive_ first expires the weak copies held by tasks from Deliver, Retire and
  // CertificateChanged, so those tasks are no-ops if the loop still runs them.
  alive_.reset();
  // A zero TimerId marks a role whose keep-alive was never started by StartKeepAlive.
  for (EventLoop::TimerId timer : keepAlive_)
    if (timer) loop_.RemoveTimer(timer);
  // Any event these disconnections fire reaches Deliver after alive_ has expired, so it is
  // dropped, not published.
  for (auto& s : sessions_)
    if (s) s->Disconnect();
}

TActFTP& TSessionHub::Session(TSessionRole role) {
  return *sessions_[Index(role)];
}

const TActFTP& TSessionHub::Session(TSessionRole role) const {
  return *sessions_[Index(role)];
}

// A session that is still logging in already counts as connected; every other state reads as not
// connected.
bool TSessionHub::Connected(TSessionRole role) const {
  const TSessionState state = State(role);
  return state == ssLoggingIn || state == ssBusy || state == ssIdle;
}

std::unique_ptr<TActFTP> TSessionHub::MakeSession(TSessionRole role) {
  // The serial moves before the session exists, so every connect and reconnect gives the role a
  // new SessionSerial value.
  ++serials_[Index(role)];
  auto session = std::make_unique<TActFTP>(loop_, this, retrySeconds_);
  // The new session takes the hub's current online switch, trust and transfer check, so it matches
  // what SetOnline, SetCertificateTrust and SetTransferCheck gave the sessions before it.
  session->Online = online_;
  session->ShareJobIds(jobs_);
  session->SetCertificateTrust(trust_);
  session->TransferCheck = transferCheck_;
  BindEvents(*session, role);
  return session;
}

TSessionRole TSessionHub::RoleOf(const TActFTP* session) const {
  // Only the current sessions are compared; any pointer not among them, a retired session
  // included, yields Main.
  for (TSessionRole role : kRoles)
    if (sessions_[Index(role)].get() == session) return role;
  return TSessionRole::Main;
}

// Each event is copied into a value at once and published from the loop: a subscriber may
// then do anything, replace sessions included, without a session on the stack.
void TSessionHub::Deliver(TSessionEvent event) {
  // The posted task holds a weak copy, so it can tell whether the hub still exists when the loop
  // runs it.
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, event = std::move(event)] {
    if (!alive.expired()) events_.Publish(event);
  });
}

void TSessionHub::BindEvents(TActFTP& s, TSessionRole role) {
  // Every handler captures the session by reference and the role by value; value reads LastAction
  // when the callback fires, so the event carries the action current then, not at delivery.
  auto value = [&s, role](TSessionEventKind kind, int error = 0) {
    TSessionEvent e;
    e.Role = role;
    e.Kind = kind;
    e.Error = error;
    e.RemoteDir = s.LastAction().RemoteDir;
    e.RemoteName = s.LastAction().RemoteName;
    e.LocalDir = s.LastAction().LocalDir;
    e.ActionText = s.LastAction().ActionText;
    e.LocalName = s.LastAction().LocalName;
    e.Reservation = s.LastAction().Reservation;
    e.Request = s.LastAction().Request;
    return e;
  };
  auto line = [this, value, role](TSessionEventKind kind) {
    return [this, value, kind, role](TActFTP*, std::string& text) {
      // Only status lines restart the role's keep-alive countdown; log lines pass without touching
      // it.
      if (kind == TSessionEventKind::StatusLine) RestartKeepAlive(role);
      TSessionEvent e = value(kind);
      e.Text = text;
      Deliver(std::move(e));
    };
  };
  auto error = [this, value, &s](TSessionEventKind kind) {
    return [this, value, kind, &s](TActFTP*, int code) {
      TSessionEvent e = value(kind, code);
      // The server's reply is read from the engine at callback time, and only for a nonzero code.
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
    // Disconnected events carry the host address of the session's settings in Text.
    e.Text = s.Settings().HostAddress;
    Deliver(std::move(e));
  };
  s.OnPasswordLearned = [this, value, &s, role](TActFTP*) {
    // The row keeps it for the reservations that run on it later.
    if (TConnectionRow* row = Connection(rowOf_[Index(role)]))
      row->Host.Pass = s.Settings().Password;
    TSessionEvent e = value(TSessionEventKind::PasswordLearned);
    // The event carries the learned password too, besides the copy kept in the row.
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
  s.OnConnectAttempt = [this, value, role, &s](TActFTP*, const std::string& host, int attempt,
                                               bool& proceed) {
    // Offline, every attempt is refused and the policy is never asked; with no policy set, every
    // attempt is allowed while online.
    proceed = online_ && (!attemptPolicy_ || attemptPolicy_(role, attempt));
    TSessionEvent e = value(TSessionEventKind::ConnectAttempt);
    e.Text = host;
    e.Attempt = attempt;
    // Only a failed or refused attempt carries the session's failure text as its reply.
    if (attempt == kAttemptFailed || attempt == kAttemptRefused) e.Reply = s.FailureText();
    Deliver(std::move(e));
  };
  s.OnListDone = [this, value, &s](TActFTP*, int code, bool notFetched) {
    TSessionEvent e = value(TSessionEventKind::ListDone, code);
    e.NotFetched = notFetched;
    // The entries are copied here because CachedListing may point at a listing source's entries,
    // which are valid only during the session's call.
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
    // Text holds the kind string the session passes with the progress figures.
    e.Text = kind;
    Deliver(std::move(e));
  };
  auto pathDone = [this, value, &s](TSessionEventKind kind) {
    return [this, value, kind, &s](TActFTP*, const std::string& path, int code) {
      TSessionEvent e = value(kind, code);
      e.Text = path;
      e.LocalDir = s.LastAction().LocalDir;
      // The listed date and the aborted flag are read at callback time, so they belong to the
      // transfer just finished.
      e.RemoteDate = s.LastAction().RemoteDate;
      e.Aborted = s.Aborted;
      if (code != 0) e.Reply = s.Engine().LastReply();
      Deliver(std::move(e));
    };
  };
  s.OnDownloadDone = pathDone(TSessionEventKind::DownloadDone);
  s.OnUploadDone = pathDone(TSessionEventKind::UploadDone);
  s.OnBeforeAction = [this, role](TActFTP* sender, TActRec& rec, bool& skip) {
    const TListingSource& source = listingSources_[Index(role)];
    // Only list actions on a role with a listing source are checked; for everything else skip is
    // left as the session set it.
    if (rec.Kind != akList || !source) return;
    const TremoteFileList* entries = nullptr;
    skip = source(rec.RemoteDir, rec.ActionText, entries);
    // The session's CachedListing then points at the source's entries, which OnListDone copies
    // into the event.
    if (skip) sender->CachedListing = entries;
  };
}

void TSessionHub::SetListingSource(TSessionRole role, TListingSource source) {
  listingSources_[Index(role)] = std::move(source);
}

void TSessionHub::SetCertificateTrust(TCertificateTrust* trust) {
  // Stored for sessions made later by MakeSession and set on both current ones.
  trust_ = trust;
  for (auto& s : sessions_)
    s->SetCertificateTrust(trust);
}

void TSessionHub::SetTransferCheck(TTransferCheck* check) {
  // Same as the trust: kept for later sessions and given to both current ones.
  transferCheck_ = check;
  for (auto& s : sessions_)
    s->TransferCheck = check;
}

// ---- connection rows ----

TConnectionId TSessionHub::AddConnection(const ThostData& host) {
  TConnectionRow& row = rows_.Add(host);
  // The number is the table size after the add, so the third row made for host "ftp" is captioned
  // "3.ftp".
  row.Caption = std::to_string(rows_.Size()) + "." + host.HostName;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  DecodeDateTime(NowDateTime(), year, month, day, hour, minute, second);
  char created[32];
  // Month, day and hour are unpadded, minutes two digits: 9:05 on March 7 gives "3/7 9:05".
  std::snprintf(created, sizeof created, "%d/%d %d:%02d", month, day, hour, minute);
  row.Created = created;
  return row.Id;
}

std::vector<const TConnectionRow*> TSessionHub::Connections() const {
  std::vector<const TConnectionRow*> rows;
  rows.reserve(rows_.Size());
  // Pointers into the table, not copies of the rows.
  rows_.ForEach([&rows](const TConnectionRow& row) { rows.push_back(&row); });
  return rows;
}

void TSessionHub::ConnectRow(TSessionRole role, TConnectionId id) {
  const TConnectionRow* row = Connection(id);
  // An unknown or removed id does nothing.
  if (row == nullptr) return;
  // Copies: the row may go while the session is made.
  const ThostData host = row->Host;
  if (row->Settings) {
    TSessionSettings settings = *row->Settings;
    // A password typed at a prompt and kept on the row wins over the one in the row's settings; an
    // empty one leaves the settings' password.
    settings.Password = host.Pass.empty() ? settings.Password : host.Pass;
    ConnectWith(role, host, settings, id);
  } else {
    Connect(role, host, id);
  }
}

TConnectionRow* TSessionHub::Connection(TConnectionId id) {
  return rows_.Find(id);
}

const TConnectionRow* TSessionHub::Connection(TConnectionId id) const {
  return rows_.Find(id);
}

void TSessionHub::RemoveConnection(TConnectionId id) {
  rows_.Remove(id);
}

// ---- connections ----

void TSessionHub::Connect(TSessionRole role, const ThostData& host, TConnectionId row) {
  // The settings are built from the host record and the application options.
  ConnectWith(role, host, SessionSettingsOf(host, options_), row);
}

void TSessionHub::ConnectWith(TSessionRole role, const ThostData& host,
                              const TSessionSettings& settings, TConnectionId row) {
  const std::size_t i = Index(role);
  // Host and row are recorded before the old session goes, so OnPasswordLearned of the new session
  // finds this row.
  hosts_[i] = host;
  rowOf_[i] = row;
  // The old session is disconnected while still in the array; its bound callbacks keep its role.
  sessions_[i]->Disconnect();
  Retire(std::move(sessions_[i]));
  sessions_[i] = MakeSession(role);
  TActFTP& s = *sessions_[i];
  s.Apply(settings);
  s.SetConnection(row);
  // The setup hook runs after Apply and SetConnection, so it can change any setting before Connect
  // starts the login.
  if (setup_) setup_(role, s);
  s.Connect();
}

// The settings the session runs with, a password typed at its prompt included.
void TSessionHub::Reconnect(TSessionRole role) {
  // A copy of the host is taken, since ConnectWith writes into hosts_; the Reconnect flag is set
  // on that copy only.
  ThostData host = Host(role);
  host.Reconnect = true;
  // The settings are copied before ConnectWith retires the session they come from.
  const TSessionSettings settings = Session(role).Settings();
  ConnectWith(role, host, settings, ConnectionOf(role));
}

void TSessionHub::Disconnect(TSessionRole role) {
  // The session object is kept; only Connect, ConnectWith and Reconnect replace it.
  Session(role).Disconnect();
}

void TSessionHub::DisconnectAll() {
  for (TSessionRole role : kRoles)
    Disconnect(role);
}

void TSessionHub::SetOnline(bool online) {
  // Stored for sessions made later and read by OnConnectAttempt at every attempt.
  online_ = online;
  for (auto& s : sessions_)
    s->Online = online;
}

// A session may be on the stack (the reconnect came from one of its events): it is freed from
// the loop, after the stack has unwound. What it still says (its disconnection) is published
// under its role as before.
void TSessionHub::Retire(std::unique_ptr<TActFTP> session) {
  if (!session) return;
  // The retired session no longer names the hub as its owner.
  session->Owner = nullptr;
  retired_.push_back(std::move(session));
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive] {
    // Each task clears every session retired so far: when two are retired before the loop runs,
    // the first task frees both and the second finds the list empty.
    if (!alive.expired()) retired_.clear();
  });
}

// ---- keep-alive ----

void TSessionHub::StartKeepAlive() {
  for (TSessionRole role : kRoles) {
    EventLoop::TimerId& timer = keepAlive_[Index(role)];
    // The timer is made once per role; the interval is Noop in seconds times 1000, so Noop 60
    // gives 60000 milliseconds. A second call only restarts the timers.
    if (!timer) timer = loop_.AddTimer(options_.Noop * 1000, [this, role] { KeepAliveTick(role); });
    RestartKeepAlive(role);
  }
}

void TSessionHub::RestartKeepAlive(TSessionRole role) {
  const EventLoop::TimerId timer = keepAlive_[Index(role)];
  if (!timer) return;
  // The timer is disabled, given its interval again, then enabled only when UseNoop is on; with it
  // off the timer stays disabled.
  loop_.EnableTimer(timer, false);
  loop_.SetTimerInterval(timer, options_.Noop * 1000);
  loop_.EnableTimer(timer, options_.UseNoop);
}

void TSessionHub::KeepAliveTick(TSessionRole role) {
  TActFTP& s = Session(role);
  // A session that is busy, logging in or disconnected is not sent the command.
  if (!options_.UseNoop || s.SessionState() != ssIdle) return;
  s.QueueKeepAlive(options_.NoopCmd);
}

// ---- TSessionOwner ----

void TSessionHub::SessionMessage(TActFTP* session, int message) {
  // Only the session-lost message becomes an event; it carries no action fields, so its
  // Reservation is empty.
  if (message != kMsgSessionLost) return;
  TSessionEvent e;
  e.Role = RoleOf(session);
  e.Kind = TSessionEventKind::ConnectionLost;
  Deliver(std::move(e));
}

void TSessionHub::AskText(TActFTP* session, const std::string& caption, const std::string& prompt,
                          bool secret, TTextAnswer answer) {
  // With no prompt handler the request is cancelled at once.
  if (!prompt_) return answer.Cancel();
  prompt_(RoleOf(session), caption, prompt, secret, std::move(answer));
}

void TSessionHub::AskCertificate(TActFTP* session, const std::string& hostPort,
                                 const TTlsPeerInfo& peer, TCertificateAnswerFn answer) {
  // With no certificate handler the certificate is cancelled at once.
  if (!certificate_) return answer(TCertificateAnswer::Cancel);
  certificate_(RoleOf(session), hostPort, peer, std::move(answer));
}

// From the loop: the window's warning must not open inside the session's check.
void TSessionHub::CertificateChanged(TActFTP* session, const std::string& hostPort,
                                     const std::string& trusted, const TTlsPeerInfo& peer) {
  if (!certificateChanged_) return;
  // The role is resolved now, while the pointer still matches a session; the strings and peer are
  // copied into the task, and the handler is checked again when the task runs, since it may have
  // been cleared.
  const TSessionRole role = RoleOf(session);
  const std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, role, hostPort, trusted, peer] {
    if (!alive.expired() && certificateChanged_) certificateChanged_(role, hostPort, trusted, peer);
  });
}

}  // namespace kaminex
