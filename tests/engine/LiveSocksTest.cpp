// The engine through real SOCKS servers: dante (4 and 5, with and without user/password) and
// the ssh SOCKS server (4A), to vsftpd on loopback, with the listing's data connection going
// through the proxy as well.
#include <algorithm>

#include "engine/LiveFixture.h"
#include "engine/WinsockError.h"

namespace kaminex::test {
namespace {

// vsftpd is the destination and passive mode the default; SOCKS events of the control socket are
// recorded as strings in order of arrival.
class LiveSocks : public LiveFixture {
 protected:
  void SetUp() override {
    if (!UseServer("vsftpd")) GTEST_SKIP() << skipWhy;
    ftp.Timeout = 30;
    ftp.SetPassive(true);
    // The handlers are set on the control socket only, so socksEvents holds the control
    // connection's proxy events and none of the listing's data connection.
    ftp.ControlSocket().OnSocksError = [this](TWSocket*, int error, const std::string& msg) {
      socksEvents.push_back("error " + std::to_string(error) + " " + msg);
    };
    ftp.ControlSocket().OnSocksAuthState = [this](TWSocket*, TSocksAuthState s) {
      // The auth state is recorded by its integer value.
      socksEvents.push_back("auth " + std::to_string(s));
    };
    ftp.ControlSocket().OnSocksConnected = [this](TWSocket*, int error) {
      socksEvents.push_back("connected " + std::to_string(error));
    };
  }
  // Points the engine at the proxy under portKey, with the SOCKS level given as "4", "4A" or "5";
  // false, with skipWhy set, when the harness has no such port.
  bool Use(const char* portKey, const char* level) {
    std::string why = harness.Missing({portKey});
    if (!why.empty()) {
      skipWhy = why;
      return false;
    }
    ftp.SocksServer = harness.Get("host");
    ftp.SocksPort = harness.Get(portKey);
    ftp.SocksLevel = level;
    return true;
  }
  // Logs in through the proxy and fetches a listing, whose data connection uses it too.
  void LogInAndList() {
    ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
    ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
    PlaceOnServer("through-proxy.txt", "x");
    ftp.SetHostFileName("");
    ftp.SetLocalFileName(Local("list"));
    ASSERT_TRUE(ftp.PortList()) << ftp.ErrorMessage();
    EXPECT_NE(ReadFile(Local("list")).find("through-proxy.txt"), std::string::npos);
    ASSERT_TRUE(ftp.Quit());
  }
  std::vector<std::string> socksEvents;
};

TEST_F(LiveSocks, Socks5WithoutAuthentication) {
  if (!Use("socks_port", "5")) GTEST_SKIP() << skipWhy;
  LogInAndList();
  // Without authentication the only event is the proxy's connect with error 0.
  EXPECT_EQ(socksEvents, std::vector<std::string>{"connected 0"});
}

TEST_F(LiveSocks, Socks4) {
  if (!Use("socks_port", "4")) GTEST_SKIP() << skipWhy;
  LogInAndList();
}

TEST_F(LiveSocks, Socks4ALeavesTheNameToTheProxy) {
  if (!Use("socks4a_port", "4A")) GTEST_SKIP() << skipWhy;
  // A host name instead of an address, so the name has to go to the proxy for level 4A.
  ftp.SetHostName("localhost");
  LogInAndList();
}

TEST_F(LiveSocks, Socks5WithUserAndPassword) {
  if (!Use("socks_auth_port", "5")) GTEST_SKIP() << skipWhy;
  ftp.SocksAuthentication = socksAuthenticateUsercode;
  ftp.SocksUsercode = harness.Get("socks_user");
  ftp.SocksPassword = harness.Get("socks_password");
  LogInAndList();
  // The proxy connects, then the auth state is reported as 0 and then as 1 once accepted.
  EXPECT_EQ(socksEvents, (std::vector<std::string>{"connected 0", "auth 0", "auth 1"}));
}

TEST_F(LiveSocks, RefusedAuthentication) {
  if (!Use("socks_auth_port", "5")) GTEST_SKIP() << skipWhy;
  ftp.SocksAuthentication = socksAuthenticateUsercode;
  ftp.SocksUsercode = harness.Get("socks_user");
  ftp.SocksPassword = "wrong";
  // A wrong password fails Open with socksAuthenticationFailed as the request result.
  EXPECT_FALSE(ftp.Open());
  EXPECT_EQ(ftp.RequestResult(), socksAuthenticationFailed);
  // The error message wraps the SOCKS code 20015 in a 500 reply.
  EXPECT_EQ(ftp.ErrorMessage(), "500 Not a WinSock error (Winsock error #20015)");
  EXPECT_EQ(socksEvents, (std::vector<std::string>{"connected 0", "auth 0",
                                                   "error 20015 socks authentication failed"}));
  // After the refused authentication the engine is not connected.
  EXPECT_FALSE(ftp.Connected());
}

// For one SOCKS level: the error code and text the refusal event carries.
struct RefusedCase {
  const char* level;
  int error;
  const char* text;
};

class LiveSocksRefused : public LiveSocks, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(LiveSocksRefused, DestinationRefusedByTheRuleset) {
  if (!Use("socks_port", GetParam().level)) GTEST_SKIP() << skipWhy;
  // Needs a destination that the proxy's ruleset refuses; without one the test is skipped.
  if (!harness.Has("socks_refused_port")) GTEST_SKIP() << "no refused destination";
  ftp.SetHostName(harness.Get("socks_refused_host"));
  ftp.SetPort(harness.Get("socks_refused_port"));
  EXPECT_FALSE(ftp.Open());
  EXPECT_EQ(ftp.RequestResult(), GetParam().error);
  EXPECT_EQ(socksEvents,
            (std::vector<std::string>{
                "connected 0",
                std::string("error ") + std::to_string(GetParam().error) + " " + GetParam().text}));
  // After the refusal the engine is back in fsReady.
  EXPECT_EQ(ftp.State(), fsReady);
}

// Levels 5 and 4 report a refused destination with different codes and texts; instances are named
// "Socks5" and "Socks4".
INSTANTIATE_TEST_SUITE_P(Levels, LiveSocksRefused,
                         ::testing::Values(RefusedCase{"5", socksConnectionNotAllowed,
                                                       "connection not allowed by ruleset"},
                                           RefusedCase{"4", socksRejectedOrFailed,
                                                       "request rejected or failed"}),
                         [](const auto& info) { return std::string("Socks") + info.param.level; });

// Active mode needs a local listening socket, which the engine cannot open through a proxy.
TEST_F(LiveSocks, ActiveModeCannotListenThroughAProxy) {
  if (!Use("socks_port", "5")) GTEST_SKIP() << skipWhy;
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ftp.SetPassive(false);
  ftp.SetHostFileName("");
  ftp.SetLocalFileName(Local("list"));
  EXPECT_FALSE(ftp.PortList());
  // The socket exception's text becomes a 550 error message.
  EXPECT_EQ(ftp.ErrorMessage(),
            "550 ESocketException: Listening is not supported thru socks server");
  // The failure ends only the request: the engine is back in fsReady.
  EXPECT_EQ(ftp.State(), fsReady);
  ftp.SetPassive(true);
  EXPECT_TRUE(ftp.PortList()) << ftp.ErrorMessage();  // the session goes on
}

}  // namespace
}  // namespace kaminex::test
