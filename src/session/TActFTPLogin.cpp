// Logging in: the action sequence of each firewall method, the prompts and the retries.
#include "engine/TFtpClient.h"
#include "session/SessionTexts.h"
#include "session/TActFTP.h"

namespace kaminex {
namespace {}  // namespace

std::string TActFTP::ServerAddressText() const {
  return HostPort == "21" ? HostAddress : HostAddress + ":" + HostPort;
}

void TActFTP::StartLogin() {
  ++Attempts;
  BindFreshEngine();
  ClearAll();
  const int type = UseFirewall ? FireType : 0;
  // Listening is impossible through a SOCKS server.
  if (SocksForcesPassive(type)) Pasv = true;
  AddOpenRecords(type);
  NewRec(akLoggedIn);
  CommitStagedAt(0);
  Phase = TSessionPhase::LoggingIn;
  QueuePwd();
}

void TActFTP::AddOpenRecords(int type) {
  if (type > 11) return;
  const std::string server = ServerAddressText();
  auto open = [&](const std::string& host, const std::string& port) {
    TActRec& r = NewRec(akOpen);
    r.Host = host;
    r.Port = port;
  };
  auto user = [&](const std::string& name, const char* word = "") {
    TActRec& r = NewRec(akUser);
    r.User = name;
    r.ActionText = word;
  };
  auto pass = [&](const std::string& password, const char* word = "") {
    TActRec& r = NewRec(akPass);
    r.Password = password;
    r.ActionText = word;
  };
  auto quote = [&](const std::string& command) { NewRec(akLoginQuote).Command = command; };
  auto firewallLogin = [&] {
    user(FireID, "FireID");
    pass(FirePass, "FirePass");
  };
  if (type >= 8) {
    static const char* const kLevels[] = {"4", "4A", "5", "5"};
    TActRec& r = NewRec(akOpenSocks);
    r.Host = HostAddress;
    r.Port = HostPort;
    r.SocksServer = FireHost;
    r.SocksPort = FirePort;
    r.SocksLevel = kLevels[type - 8];
    if (type == 11) {
      r.SocksUser = FireID;
      r.SocksPassword = FirePass;
      r.SocksAuth = 1;
    }
    std::string line = "SOCKS" + r.SocksLevel;
    StatusLine(line);
  } else if (type == 0) {
    open(HostAddress, HostPort);
  } else {
    open(FireHost, FirePort);
  }
  switch (type) {
    case 1:
      user(FireID + "@" + server, "FireID");
      pass(FirePass, "FirePass");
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
      user(UserName + "@" + server);
      pass(Password);
      return;
    case 6:
      user(UserName + "@" + server);
      pass(Password);
      return;
    case 7:
      quote("OPEN " + server);
      break;
    default:
      break;
  }
  user(UserName);
  pass(Password);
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
    default:
      engine_->SetLocalFileName(rec->Command);
      Expect(TDoneHandler::Login, rec);
      return StartRequest(&TCustomFtpCli::StartQuote);
  }
}

void TActFTP::ExecuteOpen(const TActRecPtr& rec) {
  TFtpClient& e = *engine_;
  e.SetHostName(rec->Host);
  e.SetPort(rec->Port);
  e.SetFollowPasvAddress(FollowPasv);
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
               self.Password = password;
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

void TActFTP::LoginStepDone(const TActRecPtr& rec, int error) {
  if (error != 0) {
    DropJobOf(rec, error);
    AbortResolving();
    bool proceed = true;
    if (OnConnectAttempt) OnConnectAttempt(this, engine_->HostName(), kAttemptFailed, proceed);
    engine_->ControlSocket().Close();
    ClearAll();
  }
  FinishRecord(rec);
}

}  // namespace kaminex
