// Logging in: real servers directly and through SOCKS, prompts, skipped PASS, failures,
// retries and the owner's say over attempts.
#include <netinet/in.h>
#include <sys/socket.h>

#include "SessionFixture.h"
#include "session/SessionTexts.h"

namespace kaminex::test {
namespace {

using LoginTest = SessionFixture;

// A loopback port nothing listens on.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free loopback port. The socket is closed without ever
  // listening, so a connect to that port is refused. sin_port is in network order, hence ntohs.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

TEST_F(LoginTest, RealServersDirectly) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "pyftpd_port");
  for (const char* server : {"vsftpd", "pyftpd"}) {
    SCOPED_TRACE(server);
    const std::string key = server;
    events.clear();
    ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                      servers.Get(key + "_password")));
    // The exact list allows one attempt event, the login and the home directory, and nothing more.
    EXPECT_EQ(events,
              (std::vector<std::string>{"Attempt -2 127.0.0.1", "LoggedIn", "HomeDir 0 /"}));
    EXPECT_EQ(s->Phase, TSessionPhase::LoggedIn);
    EXPECT_EQ(s->CurrentDir, "/");
    EXPECT_EQ(s->Attempts, 1);
    EXPECT_FALSE(s->RetryTimerEnabled());
    EXPECT_GE(idle, 1);
    s->Disconnect();
    // Disconnected arrives through the loop, so the loop is run until it is seen before the state
    // is checked.
    EXPECT_TRUE(RunUntil([this] { return Seen("Disconnected"); }));
    EXPECT_EQ(s->SessionState(), ssDisconnected);
  }
}

// Types 8 to 11 reach the server through a SOCKS server; listings then need passive mode,
// which the SOCKS types force.
TEST_F(LoginTest, SocksTypesThroughRealSocksServers) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "pyftpd_port", "socks_port", "socks4a_port",
                          "socks_auth_port");
  // Each SOCKS type is paired with the harness port it needs and the level line the status must
  // show. Types 10 and 11 both show SOCKS5; only 11 uses the authenticating server and checks the
  // success line.
  struct Case {
    int type;
    const char* socksPort;
    const char* levelLine;
  } cases[] = {{8, "socks_port", "SOCKS4"},
               {9, "socks4a_port", "SOCKS4A"},
               {10, "socks_port", "SOCKS5"},
               {11, "socks_auth_port", "SOCKS5"}};
  for (const char* server : {"vsftpd", "pyftpd"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(server) + " type " + std::to_string(c.type));
      const std::string key = server;
      MakeSession(20);
      cfg.UseFirewall = true;
      cfg.FireType = c.type;
      cfg.FireHost = "127.0.0.1";
      cfg.FirePort = servers.Get(c.socksPort);
      cfg.FireID = servers.Get("socks_user");
      cfg.FirePass = servers.Get("socks_password");
      // Active mode is asked for on purpose: Passive() being true afterwards shows the SOCKS type
      // overrode it.
      cfg.Pasv = false;
      status.clear();
      ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                        servers.Get(key + "_password")));
      EXPECT_TRUE(StatusSeen(c.levelLine));
      EXPECT_TRUE(StatusSeen("#SocksConnected"));
      if (c.type == 11) {
        EXPECT_TRUE(
            StatusSeen("#SocksAuthState" + std::string(sessiontext::kColon) + "socksAuthSuccess"));
      }
      EXPECT_TRUE(s->Passive());
      p.RemoteDir = "/";
      p.ActionText = "RefreshNodeData";
      // A listing needs a data connection, so this checks the data path through the SOCKS server
      // too.
      s->QueueList(p, true);
      ASSERT_TRUE(Settle());
      EXPECT_TRUE(Seen("ListDone 0 /"));
      s->Disconnect();
    }
  }
}

TEST_F(LoginTest, UserAnsweredWith230SendsNoPass) {
  // USER is answered with 230, and the exact command list (USER then PWD) proves no PASS went out.
  ScriptedFtpServer peer({{R("220 hi"),
                           E("USER u"),
                           R("230 no password needed"),
                           E("PWD"),
                           R("257 \"/home\""),
                           {Step::Hang}}});
  ASSERT_TRUE(LogIn(peer.Port()));
  EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"USER u", "PWD"}));
  EXPECT_TRUE(Seen("HomeDir 0 /home"));
}

TEST_F(LoginTest, PromptsForMissingUserAndPassword) {
  ScriptedFtpServer peer({{R("220 hi"),
                           E("USER  "),
                           R("331 pass"),
                           E("PASS typed"),
                           R("230 in"),
                           E("PWD"),
                           R("257 \"/\""),
                           {Step::Hang}}});
  // Answers are used in prompt order: the first goes to the user prompt, the second to the
  // password prompt.
  owner.answers = {"", "typed"};  // the user prompt is left empty
  ASSERT_TRUE(LogIn(peer.Port(), "", ""));
  EXPECT_EQ(owner.prompts,
            (std::vector<std::string>{sessiontext::kAskHostUser, sessiontext::kAskHostPass}));
  // The typed password becomes the session's password and is reported to the owner.
  EXPECT_TRUE(Seen("PasswordLearned typed"));
  EXPECT_EQ(s->Settings().Password, "typed");
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// With FireType 5 the scripted peer plays the firewall. The firewall gets its own USER and PASS
// first, then USER u@host:port names the target, so port 2121 is never dialled.
TEST_F(LoginTest, FirewallPromptsDoNotBecomeTheHostPassword) {
  ScriptedFtpServer peer({{R("220 fw"),
                           E("USER fwuser"),
                           R("331 fw pass"),
                           E("PASS  "),
                           R("230 fw ok"),
                           E("USER u@127.0.0.1:2121"),
                           R("331 pass"),
                           E("PASS p"),
                           R("230 in"),
                           E("PWD"),
                           R("257 \"/\""),
                           {Step::Hang}}});
  cfg.UseFirewall = true;
  cfg.FireType = 5;
  cfg.FireHost = "127.0.0.1";
  cfg.FirePort = std::to_string(peer.Port());
  // Firewall credentials come from prompts. An empty firewall password must not overwrite the host
  // password "p" checked below.
  owner.answers = {"fwuser", ""};
  cfg.HostAddress = "127.0.0.1";
  cfg.HostPort = "2121";
  cfg.UserName = "u";
  cfg.Password = "p";
  Connect();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(owner.prompts,
            (std::vector<std::string>{sessiontext::kAskFireUser, sessiontext::kAskFirePass}));
  EXPECT_EQ(s->Settings().Password, "p");
  EXPECT_EQ(Count("LoggedIn"), 1);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A refused USER or PASS is not tried again with the same account (servers lock accounts
// after a few failures): the session asks for the refused item with the server's reply above
// the prompt, and the answer starts the next attempt at once. A firewall's refusal asks for
// the firewall's item, which never becomes the host password.
TEST_F(LoginTest, RefusedLoginAsksAgainWithTheServersReply) {
  // refused plays the first connection and fine the second. prompt is the expected text, the
  // server's reply line above the question. secret says whether that prompt hides its input.
  struct Case {
    const char* name;
    bool firewall;
    Transcript refused;
    Transcript fine;
    std::string prompt;
    const char* answer;
    bool secret;
  };
  const std::string hostPass = sessiontext::kAskHostPass;
  const Transcript pwd = {E("PWD"), R("257 \"/\""), {Step::Hang}};
  // Completes a successful transcript with PWD and a hang, so the session settles logged in.
  auto with = [&](Transcript t) {
    t.insert(t.end(), pwd.begin(), pwd.end());
    return t;
  };
  const Case cases[] = {
      {"PASS",
       false,
       {R("220 hi"),
        E("USER u"),
        R("331 pass"),
        E("PASS p"),
        R("530 wrong password"),
        {Step::Hang}},
       with({R("220 hi"), E("USER u"), R("331 pass"), E("PASS p2"), R("230 in")}),
       "530 wrong password\n" + hostPass,
       "p2",
       true},
      {"USER",
       false,
       {R("220 hi"), E("USER u"), R("530 no such user"), {Step::Hang}},
       with({R("220 hi"), E("USER v"), R("331 pass"), E("PASS p"), R("230 in")}),
       std::string("530 no such user\n") + sessiontext::kAskHostUser,
       "v",
       false},
      {"firewall PASS",
       true,
       {R("220 fw"),
        E("USER fwuser"),
        R("331 fw pass"),
        E("PASS fwp"),
        R("530 firewall says no"),
        {Step::Hang}},
       with({R("220 fw"), E("USER fwuser"), R("331 fw pass"), E("PASS fwp2"), R("230 fw ok"),
             E("USER u@127.0.0.1:2121"), R("331 pass"), E("PASS p"), R("230 in")}),
       std::string("530 firewall says no\n") + sessiontext::kAskFirePass,
       "fwp2",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh settings and a new session, so prompts and learned passwords
    // from one case cannot reach the next.
    cfg = {};
    cfg.Pasv = true;
    cfg.LearnFeatures = false;
    cfg.UseEpsv = false;
    MakeSession(1);
    events.clear();
    owner.prompts.clear();
    owner.secretPrompts.clear();
    owner.answers = {c.answer};
    ScriptedFtpServer peer({c.refused, c.fine});
    if (c.firewall) {
      cfg.UseFirewall = true;
      cfg.FireType = 5;
      cfg.FireHost = "127.0.0.1";
      cfg.FirePort = std::to_string(peer.Port());
      cfg.FireID = "fwuser";
      cfg.FirePass = "fwp";
      cfg.HostAddress = "127.0.0.1";
      cfg.HostPort = "2121";
      cfg.UserName = "u";
      cfg.Password = "p";
      Connect();
    } else {
      Target(peer.Port());
      Connect();
    }
    ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
    // Exactly two connections: the refused one and the one started by the answer. A third would
    // mean a retry with the refused item.
    EXPECT_EQ(peer.Connections(), 2);
    EXPECT_EQ(owner.prompts, std::vector<std::string>{c.prompt});
    EXPECT_EQ(owner.secretPrompts.size(), c.secret ? 1u : 0u);
    const std::string target = "127.0.0.1:" + std::to_string(peer.Port());
    // The refusal must show as -4 and never as -3, the value the connection-failure tests below
    // wait for.
    EXPECT_TRUE(Seen("Attempt -4 127.0.0.1"));
    EXPECT_FALSE(Seen("Attempt -3 127.0.0.1"));
    EXPECT_EQ(s->FailureText(), target + " " + c.prompt.substr(0, c.prompt.find('\n')));
    // For the firewall case the answer belongs to the firewall: the host password stays "p" and is
    // not reported as learned.
    if (c.firewall) {
      EXPECT_EQ(s->Settings().Password, "p");
      EXPECT_FALSE(Seen("PasswordLearned fwp2"));
    } else if (c.secret) {
      EXPECT_TRUE(Seen("PasswordLearned p2"));
    }
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
    s->Disconnect();
  }
}

// While the user has not answered, nothing is retried however often the timer could fire; a
// cancel ends the attempt with the reason in the log, and nothing starts again.
TEST_F(LoginTest, CancelAfterARefusalEndsTheAttempts) {
  MakeSession(1);
  ScriptedFtpServer peer({{R("220 hi"),
                           E("USER u"),
                           R("331 pass"),
                           E("PASS p"),
                           R("530 Login incorrect."),
                           {Step::Hang}},
                          LoginSteps()});
  // Holding keeps the prompt unanswered, so the test controls when the user answers or cancels.
  owner.hold = true;
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return owner.held.size() == 1; }));
  // While the prompt is open, time passes without any new connection or retry timer.
  Pump(2500);
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_FALSE(s->RetryTimerEnabled());
  EXPECT_EQ(s->SessionState(), ssLoggingIn);  // the queue runner must not start another login
  owner.held[0].Cancel();
  // The log line names the cancel text, the target and the server's reply that led to the prompt.
  const std::string line = "Log " + std::string(sessiontext::kLoginCancelled) +
                           sessiontext::kColon + "127.0.0.1:" + std::to_string(peer.Port()) +
                           " 530 Login incorrect.";
  ASSERT_TRUE(RunUntil([&] { return Seen(line); }));
  Pump(2500);
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(owner.held.size(), 1u);
  EXPECT_FALSE(s->RetryTimerEnabled());
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  // Only one attempt was ever opened for this connect.
  EXPECT_EQ(Count("Attempt -2 127.0.0.1"), 1);
}

// A disconnect while the prompt is open wins over a later answer; an owner that declines
// (kaminex-cli) gets no prompt at all.
TEST_F(LoginTest, RefusalPromptGivesWayToDisconnectAndToTheOwner) {
  MakeSession(1);
  const Transcript refused = {R("220 hi"), E("USER u"), R("331 pass"),
                              E("PASS p"), R("530 no"), {Step::Hang}};
  ScriptedFtpServer peer({refused, refused});
  owner.hold = true;
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return owner.held.size() == 1; }));
  // Disconnecting first makes the later answer "late" arrive at a finished session. It must
  // neither reconnect nor be stored as the password.
  s->Disconnect();
  owner.held[0]("late");
  Pump(1500);
  EXPECT_EQ(peer.Connections(), 1);
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_NE(s->Settings().Password, "late");

  owner.hold = false;
  // The owner now declines the attempt that follows a refusal. The test then expects no new prompt
  // and a disconnected session with the retry timer off.
  s->OnConnectAttempt = [this](TActFTP*, const std::string&, int attempt, bool& proceed) {
    Note("Attempt " + Num(attempt));
    proceed = attempt != kAttemptRefused;
  };
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt -4"); }));
  Pump(1500);
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_EQ(owner.prompts.size(), 1u);
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_FALSE(s->RetryTimerEnabled());
}

// Connecting fails every time: attempts count up until the owner says stop.
TEST_F(LoginTest, AttemptsGrowWhileTheConnectionCannotBeMadeUntilTheOwnerStops) {
  MakeSession(1);
  Target(ClosedPort());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt 2 127.0.0.1"); }, 5000));
  // From here on the owner refuses further attempts. The tick already running still makes its
  // attempt, so three opens are expected.
  allowAttempts = false;
  // The attempt started by that tick fails; the next tick is refused and starts nothing.
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt 3 127.0.0.1"); }, 3000));
  // Counting opens here lets the check after the pause show that no fourth attempt started.
  const int opens = Count("Attempt -2 127.0.0.1");
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(s->FailureText(),
            "127.0.0.1:" + s->Settings().HostPort + " " + sessiontext::kConnRefused);
  Pump(300);
  EXPECT_EQ(Count("Attempt -2 127.0.0.1"), opens);
  EXPECT_TRUE(Seen("Attempt -3 127.0.0.1"));
  EXPECT_FALSE(Seen("Disconnected"));  // never connected
  // Refused attempts leave the session logging in, not disconnected, until Disconnect is called.
  EXPECT_EQ(s->SessionState(), ssLoggingIn);
  s->Disconnect();
  EXPECT_FALSE(s->RetryTimerEnabled());
  EXPECT_EQ(s->SessionState(), ssDisconnected);
}

// A name that does not resolve is a connection failure like any other, said in words.
TEST_F(LoginTest, UnknownHostNameIsSaid) {
  // The .invalid top-level name is reserved and never resolves, so the failure comes from name
  // lookup.
  cfg.HostAddress = "kaminex-no-such-host.invalid";
  cfg.HostPort = "21";
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt -3 kaminex-no-such-host.invalid"); }));
  EXPECT_EQ(s->FailureText(),
            std::string("kaminex-no-such-host.invalid:21 ") + sessiontext::kNameNotFound);
  // A name failure keeps the retry timer running, unlike the refused logins above.
  EXPECT_TRUE(s->RetryTimerEnabled());
  s->Disconnect();
}

TEST_F(LoginTest, OfflineOwnerCancelsTheOpen) {
  ScriptedFtpServer peer({LoginSteps()});
  // Set before Connect, so the very first attempt is declined and the peer never sees a
  // connection.
  allowAttempts = false;
  Target(peer.Port());
  Connect();
  Pump(200);
  EXPECT_EQ(peer.Connections(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"Attempt -2 127.0.0.1"}));
}

// A greeting that never comes: the timer abandons the attempt and the next one logs in.
// A 4xx to PASS (the server busy, the account not refused) keeps the retry rule: nobody is
// asked, and the next attempt logs in.
TEST_F(LoginTest, TransientReplyToPassIsRetriedNotAsked) {
  MakeSession(1);
  std::vector<Step> fine = LoginSteps();
  fine.push_back({Step::Hang});
  // A 4xx to PASS comes back as a retry on a new connection: two connections, no prompt, no -4
  // attempt.
  ScriptedFtpServer peer({{R("220 hi"),
                           E("USER u"),
                           R("331 pass"),
                           E("PASS p"),
                           R("421 too many users, try later"),
                           {Step::Hang}},
                          fine});
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
  EXPECT_EQ(peer.Connections(), 2);
  EXPECT_TRUE(owner.prompts.empty());
  EXPECT_EQ(Count("Attempt -4 127.0.0.1"), 0);
}

TEST_F(LoginTest, HungGreetingIsAbandonedByTheTimer) {
  MakeSession(1);
  std::vector<Step> fine = LoginSteps();
  fine.push_back({Step::Hang});
  // The first connection gets no greeting at all. Only a timer can end that attempt, and the
  // second connection logs in.
  ScriptedFtpServer peer({{{Step::Hang}}, fine});
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
  EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(LoginTest, PeerClosedReplyEndsTheSession) {
  std::vector<Step> script = LoginSteps();
  // A 421 with this text to a plain command ends the session, and Disconnected is reported exactly
  // once.
  script.insert(script.end(), {E("NOOP"), R("421 Peer Closed the connection"), {Step::Hang}});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  s->QueueKeepAlive("NOOP");
  ASSERT_TRUE(RunUntil([this] { return Seen("Disconnected"); }));
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_EQ(Count("Disconnected"), 1);
}

TEST_F(LoginTest, KeepAliveIsARawCommand) {
  std::vector<Step> script = LoginSteps();
  script.insert(script.end(), {E("NOOP"), R("200 ok"), {Step::Hang}});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  // Pane-like values are set in p before the keep-alive. The checks after it show the keep-alive
  // uses none of them: no directory, no action words, only the command in LocalName.
  p.RemoteDir = "/pane";
  p.ActionText = "GetFile";
  s->QueueKeepAlive("NOOP");
  ASSERT_TRUE(RunUntil([this] { return Seen("QuoteDone 0"); }));
  // Sent without a directory change and carrying none of the pane's words.
  EXPECT_EQ(s->LastAction().RemoteDir, "");
  EXPECT_EQ(s->LastAction().ActionText, "");
  EXPECT_EQ(s->LastAction().LocalName, "NOOP");
}

}  // namespace
}  // namespace kaminex::test
