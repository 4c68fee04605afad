/*
 * Drives one FTP session on top of a TFtpClient engine. Jobs are queued as action records in Queue
 * for RunNext. Engine events come back through handlers bound in BindFreshEngine, and status,
 * progress and connection loss are passed on through the On... callbacks and the owner. An engine
 * is not freed while one of its events may still be running: each handler checks a shared token
 * that DetachEngine clears, EngineCall counts engine calls in progress, and a replaced engine
 * waits in retired_ until the loop finds no call in progress. Work posted to the loop holds a weak
 * pointer to alive_ and does nothing once the session is gone.
 */
#include "session/TActFTP.h"

#include <algorithm>
#include <chrono>

#include "engine/TFtpClient.h"
#include "engine/WinsockError.h"
#include "platform/FileSystem.h"
#include "platform/SteadyClock.h"
#include "session/SessionTexts.h"
#include "textconv/MbString.h"
#include "textconv/RemotePath.h"
#include "textconv/TNameCodec.h"

namespace kaminex {
namespace {

// Names the SOCKS authentication state for the status log; any value outside the four listed gives
// an empty name.
const char* AuthStateName(TSocksAuthState state) {
  switch (state) {
    case socksAuthStart:
      return "socksAuthStart";
    case socksAuthSuccess:
      return "socksAuthSuccess";
    case socksAuthFailure:
      return "socksAuthFailure";
    case socksAuthNotRequired:
      return "socksAuthNotRequired";
  }
  return "";
}

}  // namespace

TActFTP::TActFTP(EventLoop& loop, TSessionOwner* owner, int retrySeconds)
    : Owner(owner), loop_(loop), alive_(std::make_shared<bool>(true)) {
  retryTimer_ = loop_.AddTimer(retrySeconds * 1000, [this] { RetryTick(); });
  BindFreshEngine();
}

TActFTP::~TActFTP() {
  // Reset first, so that any callback already posted to the loop finds the session gone and does
  // nothing.
  alive_.reset();
  FreeRemoteEntries(Listing);
  ClearAll();
  loop_.RemoveTimer(retryTimer_);
  // The current engine is unbound before it is freed, so none of its handlers can reach this
  // object while it is being destroyed.
  if (engine_) DetachEngine(*engine_);
  engine_.reset();
  retired_.clear();
  if (!ListingFile.empty() && FileExists(ListingFile)) DeleteFile(ListingFile);
}

TFtpClient& TActFTP::Engine() {
  return *engine_;
}

bool TActFTP::RetryTimerEnabled() const {
  return loop_.TimerEnabled(retryTimer_);
}

void TActFTP::Apply(const TSessionSettings& settings) {
  settings_ = settings;
  // The automatic name code is stored as index 0.
  nameCode_ = settings.NameCode == kNameCodeAuto ? 0 : settings.NameCode;
  useList_ = settings.UseList;
}

void TActFTP::ApplyFirewall(const TSessionSettings& firewall) {
  settings_.FireType = firewall.FireType;
  settings_.FireHost = firewall.FireHost;
  settings_.FirePort = firewall.FirePort;
  settings_.FireID = firewall.FireID;
  settings_.FirePass = firewall.FirePass;
}

TPlanContext TActFTP::PlanContext() {
  return TPlanContext::Of(*jobs_, settings_, CurrentDir);
}

// ---- engine binding ----

template <typename Fn>
void TActFTP::EngineCall(Fn&& fn) {
  // Counts nested engine callbacks; FreeRetiredEngines waits while the count is above zero. The
  // guard decrements on every exit, exceptions included.
  ++engineCallDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{engineCallDepth_};
  fn();
}

void TActFTP::BindFreshEngine() {
  RetireEngine();
  engine_ = std::make_unique<TFtpClient>(loop_);
  // A fresh engine has not learned any transfer type yet.
  knownType_ = TKnownType::Unknown;
  TFtpClient& e = *engine_;
  e.SetShareMode(ftpShareDenyWrite);
  // Every binding checks this token, so that detaching never replaces a handler that may be
  // running at that moment.
  auto bound = std::make_shared<bool>(true);
  // Kept so that DetachEngine can clear it. Each handler below holds its own copy, so the flag
  // stays readable after a detach.
  bindToken_ = bound;
  e.OnDisplay = [this, bound](TCustomFtpCli*, std::string& msg) {
    if (*bound) EngineCall([&] { StatusLine(msg); });
  };
  e.OnProgress = [this, bound](TCustomFtpCli*, std::int64_t count, bool&) {
    if (*bound) EngineCall([&] { ProgressHandler(count); });
  };
  e.OnSessionClosed = [this, bound](TCustomFtpCli*, int) {
    if (*bound) EngineCall([&] { ConnectionLost(); });
  };
  e.OnStateChange = [this, bound](TCustomFtpCli*) {
    if (*bound && OnEngineState) EngineCall([&] { OnEngineState(this); });
  };
  e.OnRequestError = [this, bound](TCustomFtpCli*, std::string& msg) {
    if (!*bound) return;
    EngineCall([&] {
      if (OnStatusLine) {
        std::string shown = TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(msg);
        OnStatusLine(this, shown);
      }
      // A failed request clears the whole queue, not just the head record.
      ClearAll();
    });
  };
  e.OnSessionConnected = [](TCustomFtpCli*, int) {};
  e.OnCertificateCheck = [this, bound](TCustomFtpCli*, const TTlsPeerInfo& peer,
                                       TCustomFtpCli::TCertificateDecision decide) {
    // An unbound engine's certificate check answers false at once, so the engine's decision is
    // still made.
    if (!*bound) return decide(false);
    EngineCall([&] { CheckCertificate(peer, std::move(decide)); });
  };
  e.OnRequestDone = [this, bound](TCustomFtpCli*, TFtpRequest rq, int error) {
    if (*bound) EngineCall([&] { RequestDone(rq, error); });
  };
  TWSocket& control = e.ControlSocket();
  control.OnSocksError = [this, bound](TWSocket*, int, const std::string& msg) {
    if (*bound) ShowStatus("#SocketError" + std::string(sessiontext::kColon) + msg);
  };
  control.OnSocksConnected = [this, bound](TWSocket*, int error) {
    if (!*bound) return;
    std::string line = "#SocksConnected";
    if (error != 0) line += sessiontext::kColon + std::to_string(error);
    ShowStatus(line);
  };
  control.OnSocksAuthState = [this, bound](TWSocket*, TSocksAuthState state) {
    if (*bound)
      ShowStatus("#SocksAuthState" + std::string(sessiontext::kColon) + AuthStateName(state));
  };
  control.OnError = [this, bound](TWSocket*) {
    if (*bound)
      ShowStatus("#ControlSocketError " +
                 TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(engine_->LastReply()));
  };
}

void TActFTP::DetachEngine(TFtpClient&) {
  // Handlers still stored in the engine remain, but they see false and do nothing. The done
  // handler and pending_ are dropped along with the binding.
  if (bindToken_) *bindToken_ = false;
  bindToken_.reset();
  doneHandler_ = TDoneHandler::None;
  pending_.reset();
}

// The old engine may be the one whose event is running further up the stack, so it is freed
// from the loop once no engine call is in progress.
void TActFTP::RetireEngine() {
  if (!engine_) return;
  DetachEngine(*engine_);
  // A synchronous wait of this engine may be on the stack: it gives up at once.
  engine_->Terminating = true;
  engine_->ControlSocket().Close();
  engine_->DataSocket().Close();
  retired_.push_back(std::move(engine_));
  std::weak_ptr<bool> alive = alive_;
  // The posted call checks alive_ first, so it does nothing if the session is destroyed before the
  // loop runs it.
  loop_.Post([this, alive] {
    if (!alive.expired()) FreeRetiredEngines();
  });
}

void TActFTP::FreeRetiredEngines() {
  // While an engine call is still on the stack, freeing is posted again for a later turn of the
  // loop, as many times as needed.
  if (engineCallDepth_ > 0) {
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive] {
      if (!alive.expired()) FreeRetiredEngines();
    });
    return;
  }
  retired_.clear();
}

void TActFTP::ShowStatus(const std::string& text) {
  if (!OnStatusLine) return;
  std::string line = text;
  OnStatusLine(this, line);
}

// A server reply announcing that the peer closed the connection ends the session. The line
// carries the server's bytes (replies, names in commands): the log gets them in the local code.
void TActFTP::StatusLine(std::string& line) {
  if (OnStatusLine) {
    std::string shown = TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(line);
    OnStatusLine(this, shown);
  }
  // Matching is done on the lowered line, in any order. For example, a line holding "<", "Peer"
  // and "CLOSED" anywhere in it ends the session.
  const std::string lower = LowerAscii(line);
  if (lower.find('<') != std::string::npos && lower.find("peer") != std::string::npos &&
      lower.find("close") != std::string::npos)
    Disconnect();
}

void TActFTP::ProgressHandler(std::int64_t count) {
  // A count beyond the expected size means the size was wrong, so it is treated as unknown from
  // here on.
  if (count > ExpectedSize) ExpectedSize = kUnknownTransferSize;
  const bool known = ExpectedSize != kUnknownTransferSize;
  int percent = 0;
  if (ExpectedSize == 0) {
    percent = 100;
  } else if (known) {
    // Small counts are multiplied first for precision; large ones are divided first to avoid
    // overflow. The divisor is never 0, since a count above 1000000 with a known size means the
    // size is at least that count. Example: size 200 and count 50 give 25; size 10,000,000 and
    // count 5,000,000 give 5,000,000 / 100,000 = 50.
    const std::int64_t p =
        count < 1000001 ? count * 100 / ExpectedSize : count / (ExpectedSize / 100);
    percent = static_cast<int>(p > 100 ? 100 : p < 0 ? 0 : p);
  }
  double bytesPerSecond = 0;
  std::int64_t secondsLeft = 0;
  if (known) {
    const std::int64_t elapsed = NowMs() - TransferStartTick;
    // Bytes since TransferStartBytes over the milliseconds since TransferStartTick, scaled to
    // bytes per second. Both figures stay 0 while no time has passed or nothing has moved.
    if (elapsed != 0)
      bytesPerSecond = static_cast<double>(count - TransferStartBytes) / elapsed * 1000.0;
    if (bytesPerSecond != 0)
      secondsLeft = static_cast<std::int64_t>((ExpectedSize - count) / bytesPerSecond);
  }
  std::string kindText = "list";
  // Without a head record the progress is labelled as a listing.
  if (TActRecPtr head = Head()) {
    if (head->Kind == akGet) kindText = "down";
    if (head->Kind == akPut) kindText = "up";
  }
  if (OnTransferProgress)
    OnTransferProgress(this, percent, count, bytesPerSecond, secondsLeft, kindText);
}

void TActFTP::AbortResolving() {
  if (engine_->State() == fsResolving) engine_->Abort();
}

// The timer watches the login: a hung connect, greeting or reply is abandoned, and a failed
// attempt gets its successor.
void TActFTP::RetryTick() {
  // A login attempt still running when the timer fires is recorded as a time-out (WSAETIMEDOUT)
  // before the next attempt is decided.
  if (!attemptEnded_ && Phase == TSessionPhase::LoggingIn) {
    failure_ = AttemptTarget() + " " + sessiontext::kNoAnswer;
    failureError_ = WSAETIMEDOUT;
    LogLine(std::string(sessiontext::kCannotConnect) + sessiontext::kColon + failure_);
  }
  bool proceed = true;
  // The handler may set proceed to false to give up retrying.
  if (OnConnectAttempt) OnConnectAttempt(this, engine_->HostName(), Attempts, proceed);
  AbortResolving();
  engine_->ControlSocket().Close();
  ClearAll();
  if (proceed) return StartLogin();
  // The abandoned connect never ends by itself; a fresh engine ends a synchronous wait on the
  // old one at once.
  BindFreshEngine();
}

void TActFTP::ConnectionLost() {
  // The retry count starts over for the next connection.
  Attempts = 0;
  DetachEngine(*engine_);
  engine_->DataSocket().Close();
  Phase = TSessionPhase::Offline;
  ClearAll();
  // OnDisconnected runs before CurrentDir is cleared, so it still sees the last directory.
  if (OnDisconnected) OnDisconnected(this);
  CurrentDir.clear();
  if (Owner) {
    std::weak_ptr<bool> alive = alive_;
    TSessionOwner* owner = Owner;
    // The owner's message is posted rather than sent here, so it arrives after the engine event
    // that reported the loss has unwound. It is skipped if the session is destroyed first.
    loop_.Post([this, alive, owner] {
      if (!alive.expired()) owner->SessionMessage(this, kMsgSessionLost);
    });
  }
}

// ---- lists and jobs ----

void TActFTP::Enqueue(const TActList& records, int index) {
  // Out-of-range positions are clamped: -1 inserts at the front, and anything past the end
  // appends.
  const int at = std::clamp(index, 0, static_cast<int>(Queue.size()));
  for (const TActRecPtr& rec : records)
    rec->Flags = TActFlags::Parse(rec->ActionText);
  Queue.insert(Queue.begin() + at, records.begin(), records.end());
}

void TActFTP::RemoveAt(int index) {
  if (index >= 0 && index < static_cast<int>(Queue.size())) Queue.erase(Queue.begin() + index);
}

void TActFTP::ClearAll() {
  Queue.clear();
}

int TActFTP::PositionOf(const TActRecPtr& rec) const {
  for (std::size_t i = 0; i < Queue.size(); ++i)
    if (Queue[i] == rec) return static_cast<int>(i);
  return -1;
}

bool TActFTP::DropJob(int error) {
  // With nothing queued there is nothing to drop; the result still tells whether the error counts
  // as a failure.
  if (Queue.empty()) return error != 0;
  return DropJobOf(Queue.front(), error);
}

// Drops the records directly after rec that share its JobId, and leaves rec itself for FinishHead.
// It returns false when there is no error and true otherwise, also when rec is no longer queued.
bool TActFTP::DropJobOf(const TActRecPtr& rec, int error) {
  if (error == 0) return false;
  const int at = PositionOf(rec);
  if (at < 0) return true;
  const auto next = Queue.begin() + at + 1;
  auto end = next;
  while (end != Queue.end() && (*end)->JobId == rec->JobId)
    ++end;
  Queue.erase(next, end);
  return true;
}

void TActFTP::FinishHead() {
  RemoveAt(0);
  RunNext();
}

void TActFTP::Connect() {
  // Starts a login only from the disconnected state and while the session is marked Online;
  // otherwise it does nothing.
  if (SessionState() == ssDisconnected && Online) StartLogin();
}

void TActFTP::SetRemoteDir(const std::string& text) {
  done_.RemoteDir = NormalizeRemotePath(text);
}

void TActFTP::Disconnect() {
  ++refusalAsk_;
  loop_.EnableTimer(retryTimer_, false);
  AbortResolving();
  if (SessionState() == ssIdle) {
    // QUIT is sent only when idle; Blocking chooses between waiting for it and starting it and
    // moving on. The control socket is closed afterwards either way.
    if (Blocking)
      engine_->Quit();
    else
      engine_->StartQuit();
  }
  engine_->ControlSocket().Close();
  ClearAll();
  Phase = TSessionPhase::Offline;
}

TSessionState TActFTP::SessionState() const {
  TSessionState state = ssDisconnected;
  if (Phase == TSessionPhase::LoggingIn) {
    state = ssLoggingIn;
  } else if (Phase == TSessionPhase::LoggedIn && engine_->Connected()) {
    const TFtpState s = engine_->State();
    state = s == fsReady || s == fsStepReady ? ssIdle : ssBusy;
  }
  // An open confirmation dialog counts as busy, whatever the engine's state.
  if (ConfirmForm && ConfirmForm->Visible()) state = ssBusy;
  return state;
}

// ---- queued at once ----

void TActFTP::QueueList(const TActParams& p, bool newJob) {
  // A list request identical to the last queued one (same directory and action text) is dropped as
  // a duplicate.
  if (!Queue.empty()) {
    const TActRec& last = *Queue.back();
    if (last.Kind == akList && last.RemoteDir == p.RemoteDir && last.ActionText == p.ActionText)
      return;
  }
  const TActList records = PlanList(p, newJob, PlanContext());
  // Only a new job triggers a connect; the records are queued and RunNext is called either way.
  if (newJob) Connect();
  Enqueue(records);
  RunNext();
}

void TActFTP::QueueQuote(const TActParams& p, bool withCwd) {
  const TActList records = PlanQuote(p, withCwd, PlanContext());
  if (withCwd) Connect();
  Enqueue(records);
  RunNext();
}

void TActFTP::QueueKeepAlive(const std::string& command) {
  // No directory and no action words: the reply reaches the owner as a plain raw command's.
  TActParams p;
  p.LocalName = command;
  QueueQuote(p, false);
}

void TActFTP::QueuePwd() {
  // A PWD is appended to the end of the queue as a single record.
  Enqueue({NewAction(akPwd, PlanContext())});
  RunNext();
}

}  // namespace kaminex
