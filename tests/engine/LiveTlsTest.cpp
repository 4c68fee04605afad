// FTPS against vsftpd on loopback: explicit TLS (AUTH TLS) and implicit TLS, with a
// self-signed certificate made at the harness's start, require_ssl_reuse (every data
// connection must resume the control connection's session) and strict_ssl_read_eof (an upload
// must end with close_notify).
#include <algorithm>

#include "engine/EngineFixture.h"
#include "engine/LiveFixture.h"

namespace kaminex::test {
namespace {

struct TlsCase {
  const char* port;  // harness key
  TFtpTlsMode mode;
  bool passive;
};

class LiveTls : public LiveFixture, public ::testing::WithParamInterface<TlsCase> {
 protected:
  void SetUp() override {
    KX_SKIP_WITHOUT_SERVERS(harness, "vsftpd_tls_port", "vsftpd_implicit_port");
    if (!UseServer("vsftpd")) GTEST_SKIP() << skipWhy;
    ftp.SetPort(harness.Get(GetParam().port));
    ftp.SetTlsMode(GetParam().mode);
    ftp.SetPassive(GetParam().passive);
    ftp.Timeout = 30;
    ftp.OnDisplay = [this](TCustomFtpCli*, std::string& msg) { lines.push_back(msg); };
    // The harness's self-signed certificate, known by its fingerprint.
    ftp.OnCertificateCheck = [this](TCustomFtpCli*, const TTlsPeerInfo& peer,
                                    TCustomFtpCli::TCertificateDecision decide) {
      ++asked;
      shown = peer;
      decide(peer.Fingerprint == harness.Get("vsftpd_tls_fingerprint"));
    };
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& l : lines)
        std::fprintf(stderr, "  | %s\n", l.c_str());
    LiveFixture::TearDown();
  }
  bool Shown(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  std::vector<std::string> lines;
  int asked = 0;
  TTlsPeerInfo shown;
};

std::string Name(const ::testing::TestParamInfo<TlsCase>& info) {
  const TFtpTlsMode mode = info.param.mode;
  return std::string(mode == TFtpTlsMode::Implicit      ? "Implicit"
                     : mode == TFtpTlsMode::IfAvailable ? "IfAvailable"
                                                        : "Explicit") +
         (info.param.passive ? "Passive" : "Active");
}

// Log-in, listing, upload and download, both resumed, and an aborted download after which
// the connection still serves: every data connection resumes the control session, or vsftpd
// refuses it.
TEST_P(LiveTls, TransfersOverTls) {
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  EXPECT_TRUE(ftp.ControlSecure());
  EXPECT_TRUE(ftp.DataProtected());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(shown.Verified);
  EXPECT_NE(shown.Subject.find("CN=localhost"), std::string::npos) << shown.Subject;
  EXPECT_FALSE(shown.NotAfter.empty());
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();

  const std::string data = Varied(3 * 1024 * 1024 + 17, 11);
  WriteFile(Local("up.bin"), data);
  PlaceOnServer("pre.bin", data);
  ASSERT_TRUE(Download("pre.bin", Local("pre.bin"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("pre.bin")) == data);
  ASSERT_TRUE(Download("pre.bin", Local("pre2.bin"))) << ftp.ErrorMessage();
  ASSERT_TRUE(Upload(Local("up.bin"), "up.bin")) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Remote("up.bin")) == data);
  EXPECT_TRUE(Shown("! Data connection TLS resumed"));

  ftp.SetHostFileName("");
  ftp.SetLocalFileName(Local("list"));
  ASSERT_TRUE(ftp.PortList()) << ftp.ErrorMessage();
  EXPECT_NE(ReadFile(Local("list")).find("up.bin"), std::string::npos);

  ASSERT_TRUE(Download("up.bin", Local("down.bin"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("down.bin")) == data);

  // Resumed download from a local part, resumed upload by appending the rest.
  WriteFile(Local("part.bin"), data.substr(0, 1000000));
  ASSERT_TRUE(Download("up.bin", Local("part.bin"), true)) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("part.bin")) == data);
  PlaceOnServer("half.bin", data.substr(0, 1500000));
  ASSERT_TRUE(Upload(Local("up.bin"), "half.bin", 1500000)) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Remote("half.bin")) == data);

  // A download given up half-way: ABOR goes inside TLS, and the connection serves on.
  const std::string big = Varied(64 * 1024 * 1024, 5);
  PlaceOnServer("big.bin", big);
  bool aborted = false;
  // The first progress event comes with the first data, long before 64 MiB are through.
  ftp.OnProgress = [&](TCustomFtpCli* sender, std::int64_t, bool&) {
    if (!aborted) aborted = sender->StartAbort();
  };
  ftp.SetHostFileName("big.bin");
  ftp.SetLocalFileName(Local("big.bin"));
  ftp.StartPortRetr();
  EXPECT_FALSE(ftp.WaitIdle());
  EXPECT_TRUE(aborted);
  EXPECT_LT(
      std::filesystem::exists(Local("big.bin")) ? std::filesystem::file_size(Local("big.bin")) : 0,
      big.size());
  ftp.OnProgress = nullptr;
  EXPECT_TRUE(ftp.Pwd()) << ftp.ErrorMessage();
  ASSERT_TRUE(Download("up.bin", Local("again.bin"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("again.bin")) == data);
}

INSTANTIATE_TEST_SUITE_P(
    Vsftpd, LiveTls,
    ::testing::Values(TlsCase{"vsftpd_tls_port", TFtpTlsMode::Explicit, true},
                      TlsCase{"vsftpd_tls_port", TFtpTlsMode::Explicit, false},
                      TlsCase{"vsftpd_tls_port", TFtpTlsMode::IfAvailable, true},
                      TlsCase{"vsftpd_implicit_port", TFtpTlsMode::Implicit, true},
                      TlsCase{"vsftpd_implicit_port", TFtpTlsMode::Implicit, false}),
    Name);

class TlsRefusal : public LiveFixture {
 protected:
  void SetUp() override {
    KX_SKIP_WITHOUT_SERVERS(harness, "vsftpd_tls_port");
    if (!UseServer("vsftpd")) GTEST_SKIP() << skipWhy;
    ftp.Timeout = 30;
    ftp.OnDisplay = [this](TCustomFtpCli*, std::string& msg) { lines.push_back(msg); };
  }
  bool Sent(const std::string& prefix) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind("> " + prefix, 0) == 0; });
  }
  std::vector<std::string> lines;
};

// A certificate nobody vouches for ends the log-in before the user name goes out: refused by
// the owner (answered later, from the loop), or with nobody to ask.
TEST_F(TlsRefusal, UntrustedCertificateEndsTheOpen) {
  ftp.SetPort(harness.Get("vsftpd_tls_port"));
  ftp.SetTlsMode(TFtpTlsMode::Explicit);
  ftp.OnCertificateCheck = [this](TCustomFtpCli*, const TTlsPeerInfo&,
                                  TCustomFtpCli::TCertificateDecision decide) {
    loop.Post([decide] { decide(false); });
  };
  EXPECT_FALSE(ftp.Open());
  EXPECT_EQ(ftp.RequestResult(), kTlsCertificateRefused);
  EXPECT_EQ(ftp.ErrorMessage().rfind("500 Server certificate refused", 0), 0u)
      << ftp.ErrorMessage();
  EXPECT_FALSE(ftp.Connected());

  ftp.OnCertificateCheck = nullptr;
  lines.clear();
  EXPECT_FALSE(ftp.Open());
  EXPECT_EQ(ftp.RequestResult(), kTlsCertificateRefused);
  EXPECT_FALSE(Sent("USER"));
}

// A plain server: "TLS if available" goes on unencrypted, "explicit" refuses to.
TEST_F(TlsRefusal, PlainServer) {
  ftp.SetTlsMode(TFtpTlsMode::IfAvailable);
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  EXPECT_FALSE(ftp.ControlSecure());
  EXPECT_FALSE(ftp.DataProtected());
  ASSERT_TRUE(ftp.Quit());

  ftp.SetTlsMode(TFtpTlsMode::Explicit);
  lines.clear();
  EXPECT_FALSE(ftp.Open());
  EXPECT_NE(ftp.ErrorMessage().find("refused TLS"), std::string::npos) << ftp.ErrorMessage();
  EXPECT_FALSE(ftp.Connected());
  EXPECT_FALSE(Sent("USER"));
}

// A server that takes AUTH TLS and then answers the handshake with garbage, or closes: the open
// ends with the handshake's failure and what OpenSSL said, and nothing more is sent.
class HostileTls : public EngineFixture {};

TEST_F(HostileTls, BrokenHandshakeEndsTheOpen) {
  for (const Step& after : {Step{Step::Raw, "220 this is no TLS record\r\n"}, Step{Step::Close}}) {
    ScriptedFtpServer server({R("220 hi"), E("AUTH TLS"), R("234 go ahead"), after, {Step::Hang}});
    done.clear();
    lines.clear();
    ftp.SetTlsMode(TFtpTlsMode::Explicit);
    ftp.SetHostName("127.0.0.1");
    ftp.SetPort(std::to_string(server.Port()));
    ftp.StartOpen();
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(done[0].error, kTlsHandshakeFailed);
    EXPECT_EQ(ftp.ErrorMessage().rfind("500 TLS handshake failed: ", 0), 0u) << ftp.ErrorMessage();
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kaminex::test
