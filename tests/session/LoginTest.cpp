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
    EXPECT_EQ(events,
              (std::vector<std::string>{"Attempt -2 127.0.0.1", "LoggedIn", "HomeDir 0 /"}));
    EXPECT_EQ(s->Phase, TSessionPhase::LoggedIn);
    EXPECT_EQ(s->CurrentDir, "/");
    EXPECT_EQ(s->Attempts, 1);
    EXPECT_FALSE(s->RetryTimerEnabled());
    EXPECT_GE(idle, 1);
    s->Disconnect();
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
      s->QueueList(p, true);
      ASSERT_TRUE(Settle());
      EXPECT_TRUE(Seen("ListDone 0 /"));
      s->Disconnect();
    }
  }
}

TEST_F(LoginTest, UserAnsweredWith230SendsNoPass) {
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
  owner.answers = {"", "typed"};  // the user prompt is left empty
  ASSERT_TRUE(LogIn(peer.Port(), "", ""));
  EXPECT_EQ(owner.prompts,
            (std::vector<std::string>{sessiontext::kAskHostUser, sessiontext::kAskHostPass}));
  EXPECT_TRUE(Seen("PasswordLearned typed"));
  EXPECT_EQ(s->Settings().Password, "typed");
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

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

// A refused PASS closes the connection; the retry timer starts the next attempt, which works.
TEST_F(LoginTest, RefusedLoginIsRetriedByTheTimer) {
  MakeSession(1);
  std::vector<Step> refused = {R("220 hi"), E("USER u"),    R("331 pass"),
                               E("PASS p"), R("530 wrong"), {Step::Hang}};
  std::vector<Step> fine = LoginSteps();
  fine.push_back({Step::Hang});
  ScriptedFtpServer peer({refused, fine});
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Disconnected"); }));
  EXPECT_EQ(s->SessionState(), ssDisconnected);
  EXPECT_TRUE(s->Queue.empty());
  EXPECT_EQ(s->Attempts, 0);  // an established connection closed
  EXPECT_TRUE(s->RetryTimerEnabled());
  ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
  EXPECT_EQ(events, (std::vector<std::string>{"Attempt -2 127.0.0.1", "Attempt -3 127.0.0.1",
                                              "Disconnected", "Attempt 0 127.0.0.1",
                                              "Attempt -2 127.0.0.1", "LoggedIn"}));
  RunUntil([this] { return !owner.messages.empty(); }, 1000);
  EXPECT_EQ(owner.messages, (std::vector<int>{kMsgSessionLost}));
  EXPECT_EQ(s->Attempts, 1);
  EXPECT_FALSE(s->RetryTimerEnabled());
}

// Connecting fails every time: attempts count up until the owner says stop.
TEST_F(LoginTest, AttemptsGrowWhileTheConnectionCannotBeMadeUntilTheOwnerStops) {
  MakeSession(1);
  Target(ClosedPort());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt 2 127.0.0.1"); }, 5000));
  allowAttempts = false;
  // The attempt started by that tick fails; the next tick is refused and starts nothing.
  ASSERT_TRUE(RunUntil([this] { return Seen("Attempt 3 127.0.0.1"); }, 3000));
  const int opens = Count("Attempt -2 127.0.0.1");
  EXPECT_EQ(opens, 3);
  Pump(300);
  EXPECT_EQ(Count("Attempt -2 127.0.0.1"), opens);
  EXPECT_TRUE(Seen("Attempt -3 127.0.0.1"));
  EXPECT_FALSE(Seen("Disconnected"));  // never connected
  EXPECT_EQ(s->SessionState(), ssLoggingIn);
  s->Disconnect();
  EXPECT_FALSE(s->RetryTimerEnabled());
  EXPECT_EQ(s->SessionState(), ssDisconnected);
}

TEST_F(LoginTest, OfflineOwnerCancelsTheOpen) {
  ScriptedFtpServer peer({LoginSteps()});
  allowAttempts = false;
  Target(peer.Port());
  Connect();
  Pump(200);
  EXPECT_EQ(peer.Connections(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"Attempt -2 127.0.0.1"}));
}

// A greeting that never comes: the timer abandons the attempt and the next one logs in.
TEST_F(LoginTest, HungGreetingIsAbandonedByTheTimer) {
  MakeSession(1);
  std::vector<Step> fine = LoginSteps();
  fine.push_back({Step::Hang});
  ScriptedFtpServer peer({{{Step::Hang}}, fine});
  Target(peer.Port());
  Connect();
  ASSERT_TRUE(RunUntil([this] { return Seen("LoggedIn"); }, 5000));
  EXPECT_EQ(peer.Connections(), 2);
}

TEST_F(LoginTest, PeerClosedReplyEndsTheSession) {
  std::vector<Step> script = LoginSteps();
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
