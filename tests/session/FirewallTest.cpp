// Firewall types 1 to 7: a scripted proxy checks every command of the firewall's part of the
// login, then hands the connection to a real server, whose own login and PWD follow.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

using Firewall = SessionFixture;

struct FirewallCase {
  int type;
  const char* hostPort;     // the server's port text, as the session shows it to the proxy
  std::vector<Step> proxy;  // the proxy's part up to the hand-over
  std::vector<std::string> expected;  // every command the proxy sees, relayed ones included
};

TEST_F(Firewall, EachTypeSendsItsSequenceThenReachesTheServer) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  const std::string user = servers.Get("pyftpd_user");
  const std::string pass = servers.Get("pyftpd_password");
  const std::string relayedLogin[] = {"USER " + user, "PASS " + pass, "PWD"};
  auto withLogin = [&](std::vector<std::string> firewall) {
    firewall.insert(firewall.end(), std::begin(relayedLogin), std::end(relayedLogin));
    return firewall;
  };
  auto handOver = [](std::vector<Step> steps, const char* reply) {
    steps.push_back({Step::Upstream});
    if (*reply) steps.push_back(R(reply));
    steps.push_back({Step::Relay});
    return steps;
  };
  const FirewallCase cases[] = {
      {1, "2121",
       handOver({R("220 fw"), E("USER fu@127.0.0.1:2121"), R("331 fw password"), E("PASS fp")},
                "230 through"),
       withLogin({"USER fu@127.0.0.1:2121", "PASS fp"})},
      {1, "21",
       handOver({R("220 fw"), E("USER fu@127.0.0.1"), R("331 fw password"), E("PASS fp")},
                "230 through"),
       withLogin({"USER fu@127.0.0.1", "PASS fp"})},
      {2, "2121",
       handOver({R("220 fw"), E("USER fu"), R("331 fw password"), E("PASS fp"), R("230 fw ok"),
                 E("OPEN 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "PASS fp", "OPEN 127.0.0.1:2121"})},
      // A firewall that wants no password gets none.
      {2, "2121",
       handOver({R("220 fw"), E("USER fu"), R("230 fw ok"), E("OPEN 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "OPEN 127.0.0.1:2121"})},
      {3, "2121",
       handOver({R("220 fw"), E("USER fu"), R("331 fw password"), E("PASS fp"), R("230 fw ok"),
                 E("open 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "PASS fp", "open 127.0.0.1:2121"})},
      {4, "21",
       handOver({R("220 fw"), E("USER fu"), R("331 fw password"), E("PASS fp"), R("230 fw ok"),
                 E("SITE 127.0.0.1")},
                "200 connected"),
       withLogin({"USER fu", "PASS fp", "SITE 127.0.0.1"})},
      {5,
       "2121",
       {R("220 fw"),
        E("USER fu"),
        R("331 fw password"),
        E("PASS fp"),
        R("230 fw ok"),
        E("USER " + user + "@127.0.0.1:2121"),
        {Step::Upstream},
        {Step::Forward, "USER " + user},
        {Step::Relay}},
       {"USER fu", "PASS fp", "USER " + user + "@127.0.0.1:2121", "PASS " + pass, "PWD"}},
      {6,
       "2121",
       {R("220 fw"),
        E("USER " + user + "@127.0.0.1:2121"),
        {Step::Upstream},
        {Step::Forward, "USER " + user},
        {Step::Relay}},
       {"USER " + user + "@127.0.0.1:2121", "PASS " + pass, "PWD"}},
      {7, "2121", handOver({R("220 fw"), E("OPEN 127.0.0.1:2121")}, "220 connected"),
       withLogin({"OPEN 127.0.0.1:2121"})},
  };
  for (const FirewallCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " port " + c.hostPort);
    ScriptedFtpServer proxy({c.proxy}, servers.Port("pyftpd_port"));
    MakeSession(20);
    events.clear();
    cfg.UseFirewall = true;
    cfg.FireType = c.type;
    cfg.FireHost = "127.0.0.1";
    cfg.FirePort = std::to_string(proxy.Port());
    cfg.FireID = "fu";
    cfg.FirePass = "fp";
    cfg.HostAddress = "127.0.0.1";
    cfg.HostPort = c.hostPort;
    cfg.UserName = user;
    cfg.Password = pass;
    Connect();
    ASSERT_TRUE(RunUntil([this] { return Seen("HomeDir 0 /"); }));
    EXPECT_EQ(proxy.Commands(), c.expected);
    EXPECT_TRUE(proxy.Mismatches().empty()) << proxy.Mismatches()[0];
    EXPECT_EQ(events.front(), "Attempt -2 127.0.0.1");
    s->Disconnect();
  }
}

// Without the host's firewall flag every firewall setting is ignored.
TEST_F(Firewall, HostWithoutFirewallConnectsDirectly) {
  std::vector<Step> script = LoginSteps();
  script.push_back({Step::Hang});
  ScriptedFtpServer server({script});
  cfg.UseFirewall = false;
  cfg.Pasv = false;
  cfg.FireType = 9;
  cfg.FireHost = "192.0.2.1";
  cfg.FirePort = "1";
  ASSERT_TRUE(LogIn(server.Port()));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER u", "PASS p", "PWD"}));
  // A SOCKS type in the options forces passive mode all the same.
  EXPECT_TRUE(s->Passive());
}

// The SOCKS types open the server itself through the SOCKS server, which the attempt names;
// only type 11 authenticates. The owner refuses the open, so the planned login stays queued.
TEST_F(Firewall, SocksTypesPlanOneOpenThroughTheSocksServer) {
  struct Case {
    int type;
    const char* level;
    std::uint32_t auth;
  } cases[] = {{8, "4", 0}, {9, "4A", 0}, {10, "5", 0}, {11, "5", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MakeSession(20);
    events.clear();
    status.clear();
    allowAttempts = false;
    cfg.Pasv = false;
    cfg.UseFirewall = true;
    cfg.FireType = c.type;
    cfg.FireHost = "192.0.2.7";
    cfg.FirePort = "1080";
    cfg.FireID = "fu";
    cfg.FirePass = "fp";
    cfg.HostAddress = "192.0.2.1";
    cfg.HostPort = "2121";
    cfg.UserName = "u";
    cfg.Password = "p";
    Connect();
    EXPECT_EQ(events, (std::vector<std::string>{"Attempt -2 192.0.2.7"}));
    EXPECT_TRUE(StatusSeen(std::string("SOCKS") + c.level));
    EXPECT_TRUE(s->Passive());
    ASSERT_EQ(s->Queue.size(), 5u);
    const TActRec& open = *s->Queue[0];
    EXPECT_EQ(open.Kind, akOpenSocks);
    EXPECT_EQ(open.Host, "192.0.2.1");
    EXPECT_EQ(open.Port, "2121");
    EXPECT_EQ(open.SocksServer, "192.0.2.7");
    EXPECT_EQ(open.SocksPort, "1080");
    EXPECT_EQ(open.SocksLevel, c.level);
    EXPECT_EQ(open.SocksAuth, c.auth);
    EXPECT_EQ(open.SocksUser, c.auth ? "fu" : "");
    EXPECT_EQ(open.SocksPassword, c.auth ? "fp" : "");
    EXPECT_EQ(s->Queue[1]->Kind, akUser);
    EXPECT_EQ(s->Queue[1]->User, "u");
    EXPECT_EQ(s->Queue[2]->Kind, akPass);
    EXPECT_EQ(s->Queue[2]->Password, "p");
    EXPECT_EQ(s->Queue[3]->Kind, akLoggedIn);
    EXPECT_EQ(s->Queue[4]->Kind, akPwd);
    s->Disconnect();
  }
}

// A firewall type beyond the known ones opens nothing and sends no login at all.
TEST_F(Firewall, UnknownTypeOpensNothing) {
  ScriptedFtpServer firewall({LoginSteps()});
  ScriptedFtpServer server({LoginSteps()});
  cfg.UseFirewall = true;
  cfg.FireType = 12;
  cfg.FireHost = "127.0.0.1";
  cfg.FirePort = std::to_string(firewall.Port());
  Target(server.Port());
  Connect();
  Pump(200);
  EXPECT_EQ(firewall.Connections(), 0);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_TRUE(events.empty()) << events[0];
  EXPECT_TRUE(s->Queue.empty());
  EXPECT_FALSE(s->RetryTimerEnabled());
}

}  // namespace
}  // namespace kaminex::test
