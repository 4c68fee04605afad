// Firewall types 1 to 7: a scripted proxy checks every command of the firewall's part of the
// login, then hands the connection to a real server, whose own login and PWD follow.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

using Firewall = SessionFixture;

struct FirewallCase {
  int type;
  const char* hostPort;         // the server's port text, as the session shows it to the proxy
  std::vector<PeerStep> proxy;  // the proxy's part up to the hand-over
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
  auto handOver = [](std::vector<PeerStep> steps, const char* reply) {
    steps.push_back(Do(PeerStep::Upstream));
    if (*reply) steps.push_back(Say(reply));
    steps.push_back(Do(PeerStep::Relay));
    return steps;
  };
  const FirewallCase cases[] = {
      {1, "2121",
       handOver(
           {Say("220 fw"), Want("USER fu@127.0.0.1:2121"), Say("331 fw password"), Want("PASS fp")},
           "230 through"),
       withLogin({"USER fu@127.0.0.1:2121", "PASS fp"})},
      {1, "21",
       handOver({Say("220 fw"), Want("USER fu@127.0.0.1"), Say("331 fw password"), Want("PASS fp")},
                "230 through"),
       withLogin({"USER fu@127.0.0.1", "PASS fp"})},
      {2, "2121",
       handOver({Say("220 fw"), Want("USER fu"), Say("331 fw password"), Want("PASS fp"),
                 Say("230 fw ok"), Want("OPEN 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "PASS fp", "OPEN 127.0.0.1:2121"})},
      // A firewall that wants no password gets none.
      {2, "2121",
       handOver({Say("220 fw"), Want("USER fu"), Say("230 fw ok"), Want("OPEN 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "OPEN 127.0.0.1:2121"})},
      {3, "2121",
       handOver({Say("220 fw"), Want("USER fu"), Say("331 fw password"), Want("PASS fp"),
                 Say("230 fw ok"), Want("open 127.0.0.1:2121")},
                "220 connected"),
       withLogin({"USER fu", "PASS fp", "open 127.0.0.1:2121"})},
      {4, "21",
       handOver({Say("220 fw"), Want("USER fu"), Say("331 fw password"), Want("PASS fp"),
                 Say("230 fw ok"), Want("SITE 127.0.0.1")},
                "200 connected"),
       withLogin({"USER fu", "PASS fp", "SITE 127.0.0.1"})},
      {5,
       "2121",
       {Say("220 fw"), Want("USER fu"), Say("331 fw password"), Want("PASS fp"), Say("230 fw ok"),
        Want("USER " + user + "@127.0.0.1:2121"), Do(PeerStep::Upstream),
        Do(PeerStep::Forward, "USER " + user), Do(PeerStep::Relay)},
       {"USER fu", "PASS fp", "USER " + user + "@127.0.0.1:2121", "PASS " + pass, "PWD"}},
      {6,
       "2121",
       {Say("220 fw"), Want("USER " + user + "@127.0.0.1:2121"), Do(PeerStep::Upstream),
        Do(PeerStep::Forward, "USER " + user), Do(PeerStep::Relay)},
       {"USER " + user + "@127.0.0.1:2121", "PASS " + pass, "PWD"}},
      {7, "2121", handOver({Say("220 fw"), Want("OPEN 127.0.0.1:2121")}, "220 connected"),
       withLogin({"OPEN 127.0.0.1:2121"})},
  };
  for (const FirewallCase& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " port " + c.hostPort);
    ScriptedPeer proxy({c.proxy}, servers.Port("pyftpd_port"));
    MakeSession(20);
    events.clear();
    s->UseFirewall = true;
    s->FireType = c.type;
    s->FireHost = "127.0.0.1";
    s->FirePort = std::to_string(proxy.Port());
    s->FireID = "fu";
    s->FirePass = "fp";
    s->HostAddress = "127.0.0.1";
    s->HostPort = c.hostPort;
    s->UserName = user;
    s->Password = pass;
    s->BeginJob();
    ASSERT_TRUE(RunUntil([this] { return Seen("HomeDir 0 /"); }));
    EXPECT_EQ(proxy.Commands(), c.expected);
    EXPECT_TRUE(proxy.Mismatches().empty()) << proxy.Mismatches()[0];
    EXPECT_EQ(events.front(), "Attempt -2 127.0.0.1");
    s->Disconnect();
  }
}

// Without the host's firewall flag every firewall setting is ignored.
TEST_F(Firewall, HostWithoutFirewallConnectsDirectly) {
  std::vector<PeerStep> script = LoginSteps();
  script.push_back(Do(PeerStep::Hang));
  ScriptedPeer server({script});
  s->UseFirewall = false;
  s->Pasv = false;
  s->FireType = 9;
  s->FireHost = "192.0.2.1";
  s->FirePort = "1";
  ASSERT_TRUE(LogIn(server.Port()));
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"USER u", "PASS p", "PWD"}));
  EXPECT_FALSE(s->Pasv);
}

}  // namespace
}  // namespace kaminex::test
