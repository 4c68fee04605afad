// Logging in: the action sequence of each firewall method, the prompts and the retries.
#include <cctype>

#include "engine/TFtpClient.h"
#include "engine/WinsockError.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"
#include "textconv/FingerprintText.h"
#include "textconv/TNameCodec.h"

namespace kaminex {

std::string TActFTP::ServerAddressText() const {
  const TSessionSettings& s = settings_;
  return s.HostPort == "21" ? s.HostAddress : s.HostAddress + ":" + s.HostPort;
}

void TActFTP::StartLogin() {
  ++Attempts;
  ++refusalAsk_;
  attemptEnded_ = false;
  BindFreshEngine();
  mlsdRefused_ = false;
  ClearAll();
  const int type = settings_.UseFirewall ? settings_.FireType : 0;
  const TPlanContext ctx = PlanContext();
  TActList records;
  AddOpenRecords(type, ctx, records);
  if (type <= 11 && settings_.LearnFeatures) records.push_back(NewAction(akFeat, ctx));
  records.push_back(NewAction(akLoggedIn, ctx));
  Enqueue(records, 0);
  Phase = TSessionPhase::LoggingIn;
  QueuePwd();
}

void TActFTP::AddOpenRecords(int type, const TPlanContext& ctx, TActList& out) {
  if (type > 11) return;
  const TSessionSettings& s = settings_;
  const std::string server = ServerAddressText();
  auto add = [&](TActKind kind) -> TActRec& {
    out.push_back(NewAction(kind, ctx));
    return *out.back();
  };
  auto open = [&](const std::string& host, const std::string& port) {
    TActRec& r = add(akOpen);
    r.Host = host;
    r.Port = port;
  };
  auto user = [&](const std::string& name, const char* word = "") {
    TActRec& r = add(akUser);
    r.User = name;
    r.ActionText = word;
  };
  auto pass = [&](const std::string& password, const char* word = "") {
    TActRec& r = add(akPass);
    r.Password = password;
    r.ActionText = word;
  };
  auto quote = [&](const std::string& command) { add(akLoginQuote).Command = command; };
  auto firewallLogin = [&] {
    user(s.FireID, "FireID");
    pass(s.FirePass, "FirePass");
  };
  if (type >= 8) {
    static const char* const kLevels[] = {"4", "4A", "5", "5"};
    TActRec& r = add(akOpenSocks);
    r.Host = s.HostAddress;
    r.Port = s.HostPort;
    r.SocksServer = s.FireHost;
    r.SocksPort = s.FirePort;
    r.SocksLevel = kLevels[type - 8];
    if (type == 11) {
      r.SocksUser = s.FireID;
      r.SocksPassword = s.FirePass;
      r.SocksAuth = 1;
    }
    std::string line = "SOCKS" + r.SocksLevel;
    StatusLine(line);
  } else if (type == 0) {
    open(s.HostAddress, s.HostPort);
  } else {
    open(s.FireHost, s.FirePort);
  }
  switch (type) {
    case 1:
      user(s.FireID + "@" + server, "FireID");
      pass(s.FirePass, "FirePass");
      break;
    case 2:
      firewallLogin();
      quote("OPEN " + server);
      break;
    case 3:
      firewallLogin();
      quote("open " + server);
      break;
    case 4:
      firewallLogin();
      quote("SITE " + server);
      break;
    case 5:
      firewallLogin();
      user(s.UserName + "@" + server);
      pass(s.Password);
      return;
    case 6:
      user(s.UserName + "@" + server);
      pass(s.Password);
      return;
    case 7:
      quote("OPEN " + server);
      break;
    default:
      break;
  }
  user(s.UserName);
  pass(s.Password);
}

void TActFTP::ExecuteLoginAction(const TActRecPtr& rec) {
  Phase = TSessionPhase::LoggingIn;
  // No engine time-out: the retry timer watches the login.
  engine_->Timeout = 0;
  switch (rec->Kind) {
    case akOpen:
    case akOpenSocks:
      return ExecuteOpen(rec);
    case akUser:
      return ExecuteUser(rec);
    case akPass:
      return ExecutePass(rec);
    case akFeat:
      return ExecuteFeat(rec);
    default:
      knownType_ = TKnownType::Unknown;
      engine_->SetLocalFileName(rec->Command);
      Expect(TDoneHandler::Login, rec);
      return StartRequest(&TCustomFtpCli::StartQuote);
  }
}

void TActFTP::ExecuteOpen(const TActRecPtr& rec) {
  TFtpClient& e = *engine_;
  e.SetHostName(rec->Host);
  e.SetPort(rec->Port);
  const int tls = settings_.TlsMode;
  e.SetFollowPasvAddress(settings_.FollowPasv);
  e.SetExtendedPassive(settings_.UseEpsv);
  e.SetTlsMode(static_cast<TFtpTlsMode>(tls >= 0 && tls <= 3 ? tls : 0));
  std::string attemptHost = rec->Host;
  if (rec->Kind == akOpenSocks) {
    e.SocksServer = rec->SocksServer;
    e.SocksLevel = rec->SocksLevel;
    e.SocksPort = rec->SocksPort;
    e.SocksUsercode = rec->SocksUser;
    e.SocksPassword = rec->SocksPassword;
    e.SocksAuthentication = rec->SocksAuth ? socksAuthenticateUsercode : socksNoAuthentication;
    try {
      TWSocket& control = e.ControlSocket();
      control.SetSocksServer(rec->SocksServer);
      control.SetSocksPort(rec->SocksPort);
      control.SetSocksLevel(rec->SocksLevel);
      control.SetSocksUsercode(rec->SocksUser);
      control.SetSocksPassword(rec->SocksPassword);
      control.SetSocksAuthentication(e.SocksAuthentication);
    } catch (const ESocketException& ex) {
      // The engine meets the same setting again when it connects and fails the open.
      ShowStatus(std::string("! ") + ex.what());
    }
    attemptHost = rec->SocksServer;
  }
  loop_.EnableTimer(retryTimer_, true);
  bool proceed = true;
  if (OnConnectAttempt) OnConnectAttempt(this, attemptHost, kAttemptOpening, proceed);
  if (!proceed || PositionOf(rec) < 0) return;
  Expect(TDoneHandler::Login, rec);
  StartRequest(&TCustomFtpCli::StartOpen);
}

void TActFTP::ExecuteUser(const TActRecPtr& rec) {
  if (!rec->User.empty() || !Owner) return SendUser(rec, rec->User);
  const char* prompt =
      rec->Has(TActWord::FireID) ? sessiontext::kAskFireUser : sessiontext::kAskHostUser;
  AskOwner(rec, prompt, false, &TActFTP::SendUser);
}

void TActFTP::SendUser(const TActRecPtr& rec, std::string user) {
  if (user.empty()) user = " ";
  engine_->SetUserName(user);
  Expect(TDoneHandler::Login, rec);
  StartRequest(&TCustomFtpCli::StartUser);
}

void TActFTP::ExecutePass(const TActRecPtr& rec) {
  // USER answered 230: the server wants no password.
  if (engine_->LastReply().compare(0, 2, "33") != 0) return FinishRecord(rec);
  if (!rec->Password.empty() || !Owner) return SendPass(rec, rec->Password);
  const bool firewall = rec->Has(TActWord::FirePass);
  AskOwner(rec, firewall ? sessiontext::kAskFirePass : sessiontext::kAskHostPass, true,
           [](TActFTP& self, const TActRecPtr& r, std::string password) {
             if (!r->Has(TActWord::FirePass) && !password.empty()) {
               self.settings_.Password = password;
               if (self.OnPasswordLearned) self.OnPasswordLearned(&self);
             }
             self.SendPass(r, std::move(password));
           });
}

void TActFTP::SendPass(const TActRecPtr& rec, std::string password) {
  if (password.empty()) password = " ";
  engine_->SetPassWord(password);
  Expect(TDoneHandler::Login, rec);
  StartRequest(&TCustomFtpCli::StartPass);
}

// The prompt waits in its record with the retry timer stopped; the answer comes back through
// the event loop, and counts only if the session and the record are both still there (a
// disconnect while the prompt was open drops the record).
void TActFTP::AskOwner(const TActRecPtr& rec, const char* prompt, bool secret,
                       TPromptContinuation then) {
  loop_.EnableTimer(retryTimer_, false);
  const std::weak_ptr<bool> alive = alive_;
  EventLoop& loop = loop_;
  Owner->AskText(this, sessiontext::kInputCaption, prompt, secret,
                 [this, alive, &loop, rec, then](const std::string& text) {
                   loop.Post([this, alive, rec, then, text] {
                     if (alive.expired() || PositionOf(rec) < 0) return;
                     loop_.EnableTimer(retryTimer_, true);
                     then(*this, rec, text);
                   });
                 });
}

std::string TActFTP::TrustKey() const {
  const std::string& host = settings_.HostAddress;
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + settings_.HostPort;
}

void TActFTP::LogLine(std::string line) {
  if (OnLogLine) OnLogLine(this, line);
}

// A fingerprint given beforehand decides alone; then the trust file, where a certificate
// other than the one trusted is a warning sign and never asked about; then the user, with the
// retry timer stopped while the question is open.
void TActFTP::CheckCertificate(const TTlsPeerInfo& peer,
                               TCustomFtpCli::TCertificateDecision decide) {
  const std::string key = TrustKey();
  if (!settings_.TrustedFingerprint.empty()) {
    const bool same = NormalFingerprint(settings_.TrustedFingerprint) == peer.Fingerprint;
    if (!same)
      LogLine("警告: " + key +
              " の証明書は指定された指紋と一致しません。接続を中止しました (SHA-256 " +
              peer.Fingerprint + ")");
    return decide(same);
  }
  if (trust_) {
    if (const auto stored = trust_->Trusted(key)) {
      if (*stored == peer.Fingerprint) return decide(true);
      LogLine(
          "警告: " + key +
          " の証明書が以前に信頼したものと違います。なりすましの恐れがあるため接続を中止しました "
          "(信頼済み SHA-256 " +
          *stored + "、今回 " + peer.Fingerprint + ")");
      // Another try meets the same certificate: no retries, no warning at each.
      loop_.EnableTimer(retryTimer_, false);
      if (Owner) Owner->CertificateChanged(this, key, *stored, peer);
      return decide(false);
    }
  }
  if (!Owner) {
    LogLine("証明書を確認できないため接続を中止しました: " + key + " (" + peer.VerifyText + ")");
    return decide(false);
  }
  loop_.EnableTimer(retryTimer_, false);
  const std::weak_ptr<bool> alive = alive_;
  EventLoop& loop = loop_;
  Owner->AskCertificate(
      this, key, peer,
      [this, alive, &loop, key, peer, decide](TSessionOwner::TCertificateAnswer answer) {
        loop.Post([this, alive, key, peer, decide, answer] {
          if (alive.expired()) return decide(false);
          using TAnswer = TSessionOwner::TCertificateAnswer;
          // The retry timer stays stopped: a retry would only ask the same question again.
          if (answer == TAnswer::Cancel) {
            LogLine("証明書を信頼しないため接続を中止しました: " + key);
            return decide(false);
          }
          loop_.EnableTimer(retryTimer_, true);
          std::string error;
          if (answer == TAnswer::Always && trust_ &&
              !trust_->Remember(key, peer.Fingerprint, error))
            LogLine("証明書の信頼ファイルに保存できません: " + error);
          decide(true);
        });
      });
}

// What the server offers is learned once per connection. A server that lists UTF8 gets
// OPTS UTF8 ON (some switch their names only then) when the host leaves the name code to it.
void TActFTP::ExecuteFeat(const TActRecPtr& rec) {
  Expect(TDoneHandler::Feat, rec);
  if (rec->Command.empty()) return StartRequest(&TCustomFtpCli::StartFeat);
  engine_->SetLocalFileName(rec->Command);
  StartRequest(&TCustomFtpCli::StartQuote);
}

void TActFTP::FeatDone(const TActRecPtr& rec, int error) {
  const bool utf8 = engine_->Features().Has("UTF8");
  const bool afterFeat = rec->Command.empty();
  if (afterFeat && settings_.NameCode == kNameCodeAuto && error == 0) {
    if (utf8) {
      nameCode_ = kNameCodeUtf8;
      LogLine("サーバーは UTF8 に対応しています。ファイル名を UTF-8 として扱います");
      return FeatStep(rec, "OPTS UTF8 ON");
    }
    nameCode_ = 0;
    LogLine("サーバーは UTF8 を示しません。ファイル名を Shift_JIS (変換しない) として扱います");
  }
  // Neither FEAT nor OPTS can fail the log-in: the server's names decide the rest.
  if (rec->Command.rfind("OPTS MLST", 0) != 0) {
    if (const std::string opts = MlstOptions(engine_->Features()); !opts.empty())
      return FeatStep(rec, opts);
  }
  FinishRecord(rec);
}

void TActFTP::FeatStep(const TActRecPtr& rec, const std::string& command) {
  rec->Command = command;
  rec->Running = 0;
  ExecuteFeat(rec);
}

// MLSD lines carry only the facts the server has switched on; the mode and owners (which LIST
// lines show) are asked for when the server offers them but leaves them off.
std::string MlstOptions(const TFtpFeatures& features) {
  if (!features.Has("MLST")) return {};
  const std::string offered = features.Argument("MLST");
  static const char* const wanted[] = {
      "type",       "size",           "modify",         "perm",     "unix.mode", "unix.owner",
      "unix.group", "unix.ownername", "unix.groupname", "unix.uid", "unix.gid"};
  std::string facts;
  bool missing = false;
  std::size_t at = 0;
  while (at < offered.size()) {
    std::size_t end = offered.find(';', at);
    if (end == std::string::npos) end = offered.size();
    std::string fact = offered.substr(at, end - at);
    at = end + 1;
    const bool on = !fact.empty() && fact.back() == '*';
    if (on) fact.pop_back();
    std::string lower;
    for (char c : fact)
      lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* w : wanted) {
      if (lower != w) continue;
      facts += fact + ";";
      missing = missing || !on;
    }
  }
  return missing ? "OPTS MLST " + facts : std::string();
}

void TActFTP::LoginStepDone(const TActRecPtr& rec, int error) {
  if (error != 0) {
    const bool refused = RefusedLogin(*rec, error);
    // Read before the close, which may replace the reply with its own.
    std::string reply = engine_->LastReply();
    while (!reply.empty() && (reply.back() == '\r' || reply.back() == '\n'))
      reply.pop_back();
    failureError_ = refused ? 0 : error;
    failure_ =
        AttemptTarget() + " " +
        (refused ? TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(reply) : FailureReason(error));
    attemptEnded_ = true;
    DropJobOf(rec, error);
    AbortResolving();
    bool proceed = true;
    if (OnConnectAttempt)
      OnConnectAttempt(this, engine_->HostName(), refused ? kAttemptRefused : kAttemptFailed,
                       proceed);
    engine_->ControlSocket().Close();
    ClearAll();
    if (refused) AskAfterRefusal(rec, std::move(reply), proceed);
  }
  FinishRecord(rec);
}

// A 5xx to USER or PASS is the server's answer about the account, not a network failure: a
// retry with the same name and password would only fail again, and servers lock accounts
// after a few such failures.
bool TActFTP::RefusedLogin(const TActRec& rec, int error) const {
  return (rec.Kind == akUser || rec.Kind == akPass) && error >= 500 && error <= 599;
}

std::string TActFTP::AttemptTarget() const {
  const std::string& host = engine_->HostName();
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + engine_->Port();
}

std::string TActFTP::FailureReason(int error) const {
  switch (error) {
    case WSAECONNREFUSED:
    case socksConnectionRefused:
      return sessiontext::kConnRefused;
    case WSAETIMEDOUT:
    case socksTtlExpired:
      return sessiontext::kConnTimedOut;
    case WSAEHOSTUNREACH:
    case WSAEHOSTDOWN:
    case socksHostUnreachable:
      return sessiontext::kHostUnreachable;
    case WSAENETUNREACH:
    case WSAENETDOWN:
    case socksNetworkUnreachable:
      return sessiontext::kNetUnreachable;
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
    case WSATRY_AGAIN:
    case WSANO_RECOVERY:
    case socksHostResolutionFailed:
      return sessiontext::kNameNotFound;
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return sessiontext::kConnReset;
    default:
      break;
  }
  // A greeting other than 220, a SOCKS refusal, a closed connection: the engine's own words.
  const std::string& message =
      engine_->ErrorMessage().empty() ? engine_->LastReply() : engine_->ErrorMessage();
  if (error == 421 && message.empty()) return sessiontext::kClosedByServer;
  return TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(message);
}

// The refused name or password is asked for again, with the server's reply above the usual
// prompt, while the retry timer rests. Without an owner, or when the owner says no, the
// attempt ends here.
void TActFTP::AskAfterRefusal(const TActRecPtr& rec, std::string reply, bool mayAsk) {
  loop_.EnableTimer(retryTimer_, false);
  Attempts = 0;
  if (!mayAsk || !Owner) {
    Phase = TSessionPhase::Offline;
    LogLine(std::string(sessiontext::kLoginCancelled) + sessiontext::kColon + failure_);
    return;
  }
  // Logging in while the user answers: nothing else starts another attempt meanwhile.
  Phase = TSessionPhase::LoggingIn;
  const TActKind kind = rec->Kind;
  const bool firewall = rec->Has(kind == akUser ? TActWord::FireID : TActWord::FirePass);
  const char* ask = kind == akUser
                        ? (firewall ? sessiontext::kAskFireUser : sessiontext::kAskHostUser)
                        : (firewall ? sessiontext::kAskFirePass : sessiontext::kAskHostPass);
  const std::string prompt = TNameCodec(NameCodeOfIndex(nameCode_)).ToDisplay(reply) + "\n" + ask;
  const int ticket = ++refusalAsk_;
  const std::weak_ptr<bool> alive = alive_;
  EventLoop& loop = loop_;
  Owner->AskText(this, sessiontext::kInputCaption, prompt, kind == akPass,
                 [this, alive, &loop, ticket, kind, firewall](std::optional<std::string> text) {
                   loop.Post([this, alive, ticket, kind, firewall, text] {
                     // A disconnect or a new login while the prompt was open wins.
                     if (alive.expired() || ticket != refusalAsk_) return;
                     RefusalAnswered(kind, firewall, text);
                   });
                 });
}

void TActFTP::RefusalAnswered(TActKind kind, bool firewall, std::optional<std::string> text) {
  Phase = TSessionPhase::Offline;
  if (!text) {
    LogLine(std::string(sessiontext::kLoginCancelled) + sessiontext::kColon + failure_);
    return;
  }
  TSessionSettings& s = settings_;
  std::string& field =
      kind == akUser ? (firewall ? s.FireID : s.UserName) : (firewall ? s.FirePass : s.Password);
  field = *text;
  if (kind == akPass && !firewall && !text->empty() && OnPasswordLearned) OnPasswordLearned(this);
  if (Online) StartLogin();
}

}  // namespace kaminex
