#include "transfer/SessionSettings.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"
#include "engine/TCustomFtpCli.h"
#include "platform/PollEventLoop.h"
#include "session/SessionFixture.h"
#include "session/TActFTP.h"
#include "session/TActPlan.h"

namespace kaminex {
namespace {

// Host record and options into the session; any SOCKS type in the options forces passive mode.
TEST(SessionSettings, FromHostAndOptions) {
  PollEventLoop loop;
  auto session = std::make_unique<TActFTP>(loop, nullptr, 10);
  TActFTP* s = session.get();
  ThostData host;
  host.Host = "ftp.example.jp";
  host.Port = 2121;
  host.User = "u";
  host.Pass = "p";
  host.ListOption = "-la";
  host.NotFullPath = true;
  TAppOptionsRec options;
  options.FireHost = "fw";
  options.FirePort = 1080;
  const std::pair<int, bool> cases[] = {{5, false}, {7, false}, {8, true}, {11, true}};
  for (const auto& [fireType, pasv] : cases) {
    options.FireType = fireType;
    s->Apply(SessionSettingsOf(host, options));
    EXPECT_EQ(s->Passive(), pasv) << fireType;
  }
  EXPECT_EQ(s->Settings().HostAddress, "ftp.example.jp");
  EXPECT_EQ(s->Settings().HostPort, "2121");
  EXPECT_EQ(s->Settings().FirePort, "1080");
  EXPECT_EQ(s->Settings().ListOption, "-la");
  EXPECT_TRUE(s->Settings().NotFullPath);
  EXPECT_FALSE(s->Settings().UseFirewall);
}

}  // namespace

namespace test {
namespace {

// A host's settings on the wire: the record goes through SessionSettingsOf and Apply, as for
// every connection the program makes, and the peer sees what the host asks for.
class HostOnTheWire : public SessionFixture {
 protected:
  // The session takes the host's settings; the scripted dialogues have no FEAT nor EPSV.
  void Use(ThostData host) {
    MakeSession(20);
    // The fixture's log-in applies cfg again with the peer's port.
    cfg = SessionSettingsOf(host, TAppOptionsRec());
    cfg.LearnFeatures = false;
    cfg.UseEpsv = false;
    s->Apply(cfg);
    events.clear();
    status.clear();
  }
  static ThostData Host(int port, int tlsMode = 0) {
    ThostData host;
    host.Host = "127.0.0.1";
    host.Port = port;
    host.User = "u";
    host.Pass = "p";
    host.Pasv = true;
    host.TlsMode = tlsMode;
    return host;
  }
  void Download() {
    p.RemoteDir = "/";
    p.RemoteName = "f";
    p.LocalDir = dir.string();
    p.LocalName = "f";
    p.ActionText = "GetFile";
    p.Binary = true;
    s->Connect();
    s->Enqueue(PlanGet(p, s->PlanContext()));
    s->RunNext();
  }

  ServerHarness servers;
};

// A listener on 127.0.0.2 that sends its text to the first connection: the place a PASV reply
// may name instead of the server's own address.
class Elsewhere {
 public:
  explicit Elsewhere(std::string text) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &sa.sin_addr);
    socklen_t len = sizeof sa;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd_, 1) != 0)
      return;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this, text = std::move(text)] {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const int data = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (data < 0) return;
      accepted_ = true;
      (void)!::send(data, text.data(), text.size(), MSG_NOSIGNAL);
      ::close(data);
    });
  }
  ~Elsewhere() {
    if (thread_.joinable()) {
      ::shutdown(fd_, SHUT_RDWR);
      thread_.join();
    }
    ::close(fd_);
  }
  // "227 ..." naming this listener.
  std::string PasvReply() const {
    return "227 Entering Passive Mode (127,0,0,2," + std::to_string(port_ >> 8) + "," +
           std::to_string(port_ & 0xff) + ")";
  }
  int Port() const { return port_; }
  bool Accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// "Follow the PASV address" on: the data comes from the address the reply names. Off: from the
// server of the control connection, with a line that says so.
TEST_F(HostOnTheWire, FollowPasvSwitchSteersTheDataConnection) {
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    Elsewhere elsewhere("from 127.0.0.2");
    ASSERT_NE(elsewhere.Port(), 0);
    std::vector<Step> script = LoginSteps();
    std::vector<Step> get = {E("TYPE I"), R("200 ok"), E("PASV")};
    if (follow)
      get.insert(get.end(), {R(elsewhere.PasvReply()),
                             E("RETR f"),
                             R("150 here"),
                             {Step::Sleep, "", 300},
                             R("226 done"),
                             {Step::Hang}});
    else
      get.insert(get.end(), {{Step::Passive, "127,0,0,2"},
                             E("RETR f"),
                             R("150 here"),
                             {Step::AcceptData},
                             {Step::SendData, "from the server"},
                             {Step::CloseData},
                             R("226 done"),
                             {Step::Hang}});
    script.insert(script.end(), get.begin(), get.end());
    ScriptedFtpServer peer(script);
    ThostData host = Host(peer.Port());
    host.FollowPasv = follow;
    Use(host);
    ASSERT_TRUE(LogIn(peer.Port()));
    Download();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Count("DownloadDone 0 " + Path("f")), 1) << ::testing::PrintToString(events);
    EXPECT_EQ(test::ReadFile(Path("f")), follow ? "from 127.0.0.2" : "from the server");
    EXPECT_EQ(elsewhere.Accepted(), follow);
    bool told = false;
    for (const auto& line : status)
      told = told || line.find("PASV names 127.0.0.2, connecting to the server at 127.0.0.1") !=
                         std::string::npos;
    EXPECT_EQ(told, !follow);
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
  }
}

// The host's TLS mode against a server without TLS: plain sends no AUTH, "if available" goes on
// in plain text after the refusal, "required" never sends the password in plain text.
TEST_F(HostOnTheWire, TlsModeAgainstAPlainServer) {
  const std::vector<Step> login = {E("USER u"), R("331 pass"), E("PASS p"),
                                   R("230 in"), E("PWD"),      R("257 \"/\" is current"),
                                   {Step::Hang}};
  const std::vector<Step> refused = {E("AUTH TLS"), R("500 AUTH not understood")};
  const struct {
    int tlsMode;
    bool auth;
    bool loggedIn;
  } cases[] = {{0, false, true}, {1, true, true}, {2, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tlsMode);
    std::vector<Step> script = {R("220 plain only")};
    if (c.auth) script.insert(script.end(), refused.begin(), refused.end());
    if (c.loggedIn)
      script.insert(script.end(), login.begin(), login.end());
    else
      script.push_back({Step::WaitClose});
    ScriptedFtpServer peer(script);
    Use(Host(peer.Port(), c.tlsMode));
    allowAttempts = true;
    s->Connect();
    RunUntil([this] { return Seen("LoggedIn") || Seen("Disconnected"); });
    Settle(2000);
    EXPECT_EQ(Seen("LoggedIn"), c.loggedIn) << ::testing::PrintToString(events);
    EXPECT_FALSE(s->Engine().ControlSecure());
    const std::vector<std::string> commands = peer.Commands();
    EXPECT_EQ(!commands.empty() && commands.front() == "AUTH TLS", c.auth);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER u"), c.loggedIn ? 1 : 0)
        << ::testing::PrintToString(commands);
    s->Disconnect();
  }
}

// Against vsftpd, which takes no log-in in plain text: each TLS mode of the host as it connects.
TEST_F(HostOnTheWire, TlsModeAgainstVsftpd) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_tls_port", "vsftpd_implicit_port");
  const struct {
    const char* port;
    int tlsMode;
    bool secure;
  } cases[] = {{"vsftpd_tls_port", 0, false},
               {"vsftpd_tls_port", 1, true},
               {"vsftpd_tls_port", 2, true},
               {"vsftpd_implicit_port", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.port) + " " + std::to_string(c.tlsMode));
    ThostData host = Host(servers.Port(c.port), c.tlsMode);
    host.User = servers.Get("vsftpd_user");
    host.Pass = servers.Get("vsftpd_password");
    Use(host);
    owner.certificateAnswers = {TSessionOwner::TCertificateAnswer::Once};
    s->Connect();
    RunUntil([this] { return Seen("LoggedIn") || Seen("Disconnected"); }, 15000);
    EXPECT_EQ(Seen("LoggedIn"), c.secure) << ::testing::PrintToString(status);
    EXPECT_EQ(s->Engine().ControlSecure(), c.secure);
    EXPECT_EQ(owner.certificateAsks.size(), c.secure ? 1u : 0u);
    owner.certificateAsks.clear();
    s->Disconnect();
    Settle(2000);
  }
}

}  // namespace
}  // namespace test
}  // namespace kaminex
