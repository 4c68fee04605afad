// EPSV first, PASV once a server refuses it or answers it with nothing usable (remembered for
// the connection); IPv6 with EPSV and EPRT against vsftpd on ::1.
#include "engine/EngineFixture.h"
#include "engine/LiveFixture.h"
#include "support/TestFiles.h"

namespace kaminex::test {
namespace {

class ExtendedPassive : public EngineFixture {};

// A download whose port step the server answers as given, then with PASV; a second download
// goes to PASV at once.
TEST_F(ExtendedPassive, RefusedOrUnusableEpsvTurnsToPasv) {
  const char* const replies[] = {
      "500 EPSV not understood",
      "229 Entering Extended Passive Mode (|||0|)",
      "229 Entering Extended Passive Mode (|||99999|)",
      "229 Entering Extended Passive Mode (|||12a|)",
      "229 Extended Passive Mode",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    lines.clear();
    done.clear();
    const std::vector<Step> retr = {{Step::AcceptData},
                                    R("150 here"),
                                    {Step::SendData, "data"},
                                    {Step::CloseData},
                                    R("226 ok")};
    ScriptedFtpServer server(
        Join({{R("220 hi"), E("EPSV"), R(reply), E("PASV"), {Step::Passive}, E("RETR f")},
              retr,
              {E("PASV"), {Step::Passive}, E("RETR f")},
              retr,
              {{Step::Hang}}}));
    TFtpClient engine(loop);
    OpenOther(engine, server.Port());
    engine.OnDisplay = ftp.OnDisplay;
    engine.SetExtendedPassive(true);
    engine.SetPassive(true);
    engine.SetHostFileName("f");
    engine.SetLocalFileName(Path("f"));
    for (int i = 0; i < 2; ++i) {
      done.clear();
      engine.StartPortRetr();
      ASSERT_TRUE(RunUntilDone()) << ::testing::PrintToString(lines)
                                  << ::testing::PrintToString(server.Mismatches());
      EXPECT_EQ(done[0].error, 0) << engine.ErrorMessage();
      EXPECT_EQ(ReadFile(Path("f")), "data");
    }
    EXPECT_TRUE(Shown("! EPSV not available: PASV for the rest of this connection"));
    EXPECT_EQ(std::string(reply).rfind("229", 0) == 0,
              Shown(std::string("! EPSV reply unusable: ") + reply));
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
  }
}

// PASV refused after EPSV was: the request ends with PASV's refusal and the connection stays
// usable; the port step is not asked a third time.
TEST_F(ExtendedPassive, RefusedPasvAfterRefusedEpsvEndsTheRequest) {
  ScriptedFtpServer server(Join({{R("220 hi"),
                                  E("EPSV"),
                                  R("500 EPSV not understood"),
                                  E("PASV"),
                                  R("425 Cannot open passive connection"),
                                  E("NOOP"),
                                  R("200 still here"),
                                  {Step::Hang}}}));
  TFtpClient engine(loop);
  OpenOther(engine, server.Port());
  engine.SetExtendedPassive(true);
  engine.SetPassive(true);
  engine.SetHostFileName("f");
  engine.SetLocalFileName(Path("f"));
  engine.StartPortRetr();
  ASSERT_TRUE(RunUntilDone()) << ::testing::PrintToString(server.Commands());
  EXPECT_EQ(done[0].error, 425) << engine.ErrorMessage();
  EXPECT_EQ(engine.ErrorMessage().rfind("425 Cannot open passive connection", 0), 0u)
      << engine.ErrorMessage();
  EXPECT_FALSE(std::filesystem::exists(Path("f")));
  done.clear();
  engine.SetLocalFileName("NOOP");
  engine.StartQuote();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << engine.ErrorMessage();
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"EPSV", "PASV", "NOOP"}));
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// vsftpd on ::1: the address in brackets of an ftp:// address, EPSV for passive mode (PASV
// cannot name an IPv6 address) and EPRT for active mode.
class LiveIpv6 : public LiveFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(LiveIpv6, TransfersOverIpv6) {
  KX_SKIP_WITHOUT_SERVERS(harness, "vsftpd_ipv6_port");
  if (!UseServer("vsftpd")) GTEST_SKIP() << skipWhy;
  std::vector<std::string> shown;
  ftp.OnDisplay = [&](TCustomFtpCli*, std::string& msg) { shown.push_back(msg); };
  ftp.SetHostName("::1");
  ftp.SetPort(harness.Get("vsftpd_ipv6_port"));
  ftp.SetPassive(GetParam());
  ftp.SetExtendedPassive(false);  // EPSV all the same: over IPv6 there is nothing else
  ftp.Timeout = 30;
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  const std::string data = Varied(1000003, 9);
  WriteFile(Local("up.bin"), data);
  ASSERT_TRUE(Upload(Local("up.bin"), "up.bin")) << ftp.ErrorMessage();
  ASSERT_TRUE(Download("up.bin", Local("down.bin"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("down.bin")) == data);
  const auto sent = [&](const std::string& prefix) {
    return std::any_of(shown.begin(), shown.end(),
                       [&](const std::string& l) { return l.rfind("> " + prefix, 0) == 0; });
  };
  EXPECT_EQ(sent("EPSV"), GetParam());
  EXPECT_EQ(sent("EPRT |2|::1|"), !GetParam());
  EXPECT_FALSE(sent("PASV") || sent("PORT"));
}

INSTANTIATE_TEST_SUITE_P(Vsftpd, LiveIpv6, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Passive" : "Active"; });

}  // namespace
}  // namespace kaminex::test
