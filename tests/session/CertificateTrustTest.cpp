// Certificates nobody vouches for, against vsftpd with its self-signed certificate: the owner's
// answer, the trust file of "always", a certificate that differs from the trusted one, and a
// fingerprint given beforehand.
#include "SessionFixture.h"
#include "config/TCertTrustStore.h"
#include "textconv/FingerprintText.h"

namespace kaminex::test {
namespace {

using TAnswer = TSessionOwner::TCertificateAnswer;

// The trust file behind the session's interface, as the program's owner provides it.
class StoreTrust : public TCertificateTrust {
 public:
  explicit StoreTrust(TCertTrustStore& store) : store_(store) {}
  std::optional<std::string> Trusted(const std::string& hostPort) const override {
    return store_.Find(hostPort);
  }
  bool Remember(const std::string& hostPort, const std::string& fingerprint,
                std::string& error) override {
    return store_.Remember(hostPort, fingerprint, error);
  }

 private:
  TCertTrustStore& store_;
};

class CertificateTrust : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_tls_port", "vsftpd_tls_fingerprint");
    fingerprint = servers.Get("vsftpd_tls_fingerprint");
    trustFile = Path("trusted-certificates.txt");
    Fresh();
  }
  // A session as the program makes one for each connection, with the trust file loaded.
  void Fresh() {
    MakeSession(20);
    store = std::make_unique<TCertTrustStore>(trustFile);
    problems.clear();
    store->Load(problems);
    trust = std::make_unique<StoreTrust>(*store);
    s->SetCertificateTrust(trust.get());
    cfg.TlsMode = static_cast<int>(TFtpTlsMode::Explicit);
    events.clear();
  }
  bool Connect() {
    Target(servers.Port("vsftpd_tls_port"), servers.Get("vsftpd_user"),
           servers.Get("vsftpd_password"));
    SessionFixture::Connect();
    Settle(15000);
    if (s->SessionState() != ssIdle)
      for (const auto& l : status)
        std::fprintf(stderr, "  | %s\n", l.c_str());
    return s->SessionState() == ssIdle && s->Engine().ControlSecure();
  }
  std::string Key() const { return "127.0.0.1:" + servers.Get("vsftpd_tls_port"); }
  bool Logged(const std::string& start) const {
    for (const auto& e : events)
      if (e.rfind("Log " + start, 0) == 0) return true;
    return false;
  }

  ServerHarness servers;
  std::string fingerprint, trustFile;
  std::unique_ptr<TCertTrustStore> store;
  std::unique_ptr<StoreTrust> trust;
  std::vector<std::string> problems;
};

TEST_F(CertificateTrust, AlwaysIsRememberedAndAChangedCertificateRefused) {
  // A damaged line of the trust file is reported and survives every rewrite.
  WriteFile(trustFile, "# mine\nnot a line\n");
  Fresh();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("2 行目"), std::string::npos) << problems[0];

  owner.certificateAnswers = {TAnswer::Always};
  ASSERT_TRUE(Connect());
  ASSERT_EQ(owner.certificateAsks, std::vector<std::string>{Key() + " " + fingerprint});
  const std::string stored = ReadFile(trustFile);
  EXPECT_NE(stored.find("not a line\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find(Key() + " " + fingerprint + "\n"), std::string::npos) << stored;
  s->Disconnect();

  // The next connection trusts it without a question.
  Fresh();
  ASSERT_TRUE(Connect());
  EXPECT_EQ(owner.certificateAsks.size(), 1u);
  s->Disconnect();

  // The server now shows another certificate than the one trusted: refused with a warning,
  // and the user is not asked to trust it instead.
  std::string changed = stored;
  const std::size_t at = changed.find(fingerprint);
  changed.replace(at, 2, fingerprint.substr(0, 2) == "00" ? "11" : "00");
  WriteFile(trustFile, changed);
  Fresh();
  EXPECT_FALSE(Connect());
  EXPECT_TRUE(Logged("警告: " + Key() + " の証明書が以前に信頼したものと違います"));
  EXPECT_EQ(owner.certificateAsks.size(), 1u);
  EXPECT_EQ(s->Engine().RequestResult(), kTlsCertificateRefused);
  EXPECT_FALSE(Seen("LoggedIn"));
}

TEST_F(CertificateTrust, OnceCancelAndAGivenFingerprint) {
  owner.certificateAnswers = {TAnswer::Once, TAnswer::Cancel};
  ASSERT_TRUE(Connect());
  s->Disconnect();
  EXPECT_FALSE(std::filesystem::exists(trustFile));  // "once" stores nothing

  Fresh();
  EXPECT_FALSE(Connect());
  EXPECT_TRUE(Logged("証明書を信頼しないため接続を中止しました: " + Key()));

  const struct {
    std::string given;
    bool connects;
  } cases[] = {
      {fingerprint, true},
      {NormalFingerprint(fingerprint).substr(0, 3) + "00" + fingerprint.substr(5),
       fingerprint.substr(3, 2) == "00"},
  };
  for (const auto& c : cases) {
    Fresh();
    cfg.TrustedFingerprint = c.given;
    EXPECT_EQ(Connect(), c.connects) << c.given;
    s->Disconnect();
  }
  EXPECT_EQ(owner.certificateAsks.size(), 2u);  // a given fingerprint decides alone
}

}  // namespace
}  // namespace kaminex::test
