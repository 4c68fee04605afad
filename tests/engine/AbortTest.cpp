// The abort of a running download: Telnet interrupt and ABOR, the replies the server still
// owes, and the one request end that follows them. A reply left unread would be taken by the
// next request for its own; one waited for in vain would hold the session.
#include "engine/EngineFixture.h"
#include "support/TestFiles.h"

namespace kaminex::test {
namespace {

using Abort = EngineFixture;

// IAC IP and DM around the command: the last IAC goes as urgent data, outside the stream.
const std::string kAbor =
    "\xff\xf4\xf2"
    "ABOR";

struct AbortCase {
  const char* name;
  std::vector<Step> beforeAbort;  // after the greeting, up to where the abort comes
  TFtpPhase abortIn;              // the abort is asked for once the engine is in this phase
  std::vector<Step> afterAbort;   // the server's side from the abort on
  int error;                      // of the rqAbort end
  std::string file;               // what the local file then holds; "-" for no file
  bool unanswered = false;        // the engine gives up waiting for a reply
};

class AbortCases : public EngineFixture, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(AbortCases, EndsOnceWhenTheServerHasSentWhatItOwes) {
  const AbortCase& c = GetParam();
  ScriptedFtpServer server(
      Join({{R("220 hi")}, c.beforeAbort, c.afterAbort, {E("PWD"), R("257 \"/\""), {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(PumpUntil([&] {
    return ftp.Phase() == c.abortIn && (c.abortIn != TFtpPhase::Receiving || ftp.ByteCount() > 0);
  })) << PhaseName(ftp.Phase());
  EXPECT_TRUE(ftp.StartAbort());
  EXPECT_FALSE(ftp.StartAbort());  // one abort at a time
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqAbort);
  EXPECT_EQ(done[0].error, c.error) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.State(), fsReady);
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(std::filesystem::exists(Path("f")) ? ReadFile(Path("f")) : "-", c.file);
  // Waiting for a reply the server does not owe would hold every abort for seconds.
  EXPECT_EQ(Shown("! ABOR not answered"), c.unanswered);
  // The next request gets its own reply, once.
  done.clear();
  ftp.StartPwd();
  ASSERT_TRUE(RunUntilDone());
  Pump(50);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].rq, rqPwd);
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(ftp.LastReply(), "257 \"/\"");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

const std::vector<Step> kRetr = {E("PASV"),     {Step::Passive},
                                 E("RETR f"),   {Step::AcceptData},
                                 R("150 here"), {Step::SendDataSize, "", 1000}};

INSTANTIATE_TEST_SUITE_P(
    Cases, AbortCases,
    ::testing::Values(
        // Both the transfer's end and ABOR's reply are owed.
        AbortCase{
            "WhileReceiving",
            kRetr,
            TFtpPhase::Receiving,
            {E(kAbor), R("426 Transfer aborted"), {Step::Sleep, "", 200}, R("226 ABOR successful")},
            426,
            ScriptedFtpServer::Pattern(1000)},
        // The end reply has come but not all data: only ABOR's reply is owed, and the cut data
        // is no complete file.
        AbortCase{"AfterTheEndReply",
                  Join({kRetr, {R("226 done")}}),
                  TFtpPhase::AwaitingTransferEnd,
                  {E(kAbor), R("225 No transfer to ABOR")},
                  426,
                  ScriptedFtpServer::Pattern(1000)},
        // All data came before the abort: with the server's 226 the download is complete.
        AbortCase{"AfterAllData",
                  Join({kRetr, {{Step::CloseData}}}),
                  TFtpPhase::AwaitingTransferEnd,
                  {E(kAbor), R("226 Transfer complete"), R("225 ABOR successful")},
                  0,
                  ScriptedFtpServer::Pattern(1000)},
        // RETR not yet answered: its refusal is the transfer's end; the empty file goes.
        AbortCase{"BeforeTheDataReply",
                  {E("PASV"), {Step::Passive}, E("RETR f")},
                  TFtpPhase::AwaitingDataReply,
                  {E(kAbor), R("550 No such file"), R("226 ABOR successful")},
                  426,
                  "-"},
        // Before the data command there is nothing to interrupt: no ABOR goes out, and the
        // reply to PASV ends the request.
        AbortCase{"BeforeTheDataCommand",
                  {E("PASV"), {Step::Sleep, "", 300}},
                  TFtpPhase::AwaitingPortReply,
                  {{Step::Passive}},
                  426,
                  "-"},
        // A server that never answers ABOR holds the session only for a while.
        AbortCase{"AborUnanswered",
                  kRetr,
                  TFtpPhase::Receiving,
                  {E(kAbor), R("426 Transfer aborted")},
                  426,
                  ScriptedFtpServer::Pattern(1000),
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only a download or listing in progress can be aborted this way.
TEST_F(Abort, NothingToAbortSendsNothing) {
  ScriptedFtpServer server({R("220 hi"),
                            E("CWD x"),
                            {Step::Sleep, "", 200},
                            R("250 ok"),
                            E("PWD"),
                            R("257 \"/\""),
                            {Step::Hang}});
  EXPECT_FALSE(ftp.StartAbort());  // not connected
  OpenTo(server.Port());
  EXPECT_FALSE(ftp.StartAbort());  // idle
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  EXPECT_FALSE(ftp.StartAbort());  // not a transfer
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqCwd);
  EXPECT_EQ(done[0].error, 0);
  done.clear();
  ftp.StartPwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kaminex::test
