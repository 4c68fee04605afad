// The trace of a request read as the protocol: every change of phase ("! <request>: <old> ->
// <new>") between the commands sent and the codes of the replies. A missing or misplaced
// phase is a handler that ran when it should not have, or never ran.
#include "engine/EngineFixture.h"
#include "support/TestFiles.h"

namespace kaminex::test {
namespace {

using Trace = EngineFixture;

// The phase lines, the commands, and each reply cut to its code.
std::vector<std::string> Protocol(const std::vector<std::string>& lines) {
  // Keeps the phase-change lines, which start "! rq", and the sent commands as they are, and cuts
  // each received reply to its first five characters, so "< 227 Entering Passive Mode (...)"
  // becomes "< 227" and the two lines of a "220-hello"/"220 hi" greeting become two "< 220"
  // entries.
  std::vector<std::string> out;
  for (const auto& l : lines) {
    // Other "!" notes, such as "! Data connection TLS resumed", fail the "! rq" test and are
    // dropped, as are lines with none of the three prefixes, so they cannot shift the comparison.
    if (l.rfind("! rq", 0) == 0 || l.rfind("> ", 0) == 0)
      out.push_back(l);
    else if (l.rfind("< ", 0) == 0)
      out.push_back(l.substr(0, 5));
  }
  return out;
}

// One parameterised case: the script the server plays after its greeting, the engine request to
// start, the names and local content it works on, an optional abort point and the exact Protocol
// output expected.
struct TraceCase {
  const char* name;
  std::vector<Step> script;  // after the greeting
  // A pointer to a no-argument member of TCustomFtpCli, called as (ftp.*c.start)(); each case
  // names one of the Start requests.
  void (TCustomFtpCli::*start)();
  // In the Rename case the two names become the RNFR and RNTO arguments, as the expected "> RNFR
  // a" and "> RNTO b" show.
  std::string hostFile, localFile;  // localFile "" is the file "f" of the test folder
  // For ResumedDownload, "abc" gives a 3-byte local file, hence "REST 3"; the server's "213 7" and
  // its four bytes "defg" bring it to 7. For Upload it is the content the server reads.
  std::string localBefore;          // content the local file has beforehand; "" for none
  // The test waits until the request is in this phase and has counted at least one byte before it
  // calls StartAbort, so the abort lands after data has arrived.
  TFtpPhase abortIn;                // where the abort comes; Idle for none
  std::vector<std::string> trace;
};

class Traces : public EngineFixture, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(Traces, ReadAsTheProtocol) {
  const TraceCase& c = GetParam();
  // Join puts the greeting ahead of the case's steps and a Hang after them, so scripts start past
  // the greeting and the server keeps the connection open until it is destroyed.
  ScriptedFtpServer server(Join({{R("220 hi")}, c.script, {{Step::Hang}}}));
  const std::string local = c.localFile.empty() ? Path("f") : c.localFile;
  if (!c.localBefore.empty()) WriteFile(local, c.localBefore);
  // OpenTo consumes the greeting; clearing lines and done afterwards leaves only this request's
  // trace and completion.
  OpenTo(server.Port());
  lines.clear();
  done.clear();
  // Passive is forced, which is why every transfer script starts with PASV and a Step::Passive.
  ftp.SetPassive(true);
  ftp.SetHostFileName(c.hostFile);
  ftp.SetLocalFileName(local);
  (ftp.*c.start)();
  // Waiting for ByteCount() > 0 as well as the phase fixes where the abort lands: after the "data"
  // bytes, while the request is still Receiving.
  if (c.abortIn != TFtpPhase::Idle) {
    ASSERT_TRUE(PumpUntil([&] { return ftp.Phase() == c.abortIn && ftp.ByteCount() > 0; }));
    ASSERT_TRUE(ftp.StartAbort());
  }
  ASSERT_TRUE(RunUntilDone());
  // The whole trace must match in order; afterwards the engine must be back in Idle and the server
  // must have seen exactly the scripted commands.
  EXPECT_EQ(Protocol(lines), c.trace);
  EXPECT_EQ(ftp.Phase(), TFtpPhase::Idle);
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// The data connection closes well before the end reply comes, so the order is fixed.
const std::vector<Step> kDownload = {E("PASV"),
                                     {Step::Passive},
                                     E("RETR f"),
                                     {Step::AcceptData},
                                     R("150 ok"),
                                     {Step::Sleep, "", 100},
                                     {Step::SendData, "data"},
                                     {Step::CloseData},
                                     {Step::Sleep, "", 200},
                                     R("226 done")};

// In Upload the data connection is accepted before STOR is expected, and the trace passes through
// ConnectingData before the command goes out; in Download RETR is sent first and the server
// accepts afterwards. In AbortedDownload the server expects three bytes ahead of ABOR that the ">
// ABOR" line does not show, and rqAbort takes the phase over from Receiving, reading both the 426
// and the 226 before Idle.
INSTANTIATE_TEST_SUITE_P(
    Cases, Traces,
    ::testing::Values(TraceCase{"Download",
                                kDownload,
                                &TCustomFtpCli::StartPortRetr,
                                "f",
                                "",
                                "",
                                TFtpPhase::Idle,
                                {"! rqRetr: Idle -> AwaitingPortReply", "> PASV", "< 227",
                                 "! rqRetr: AwaitingPortReply -> AwaitingDataReply", "> RETR f",
                                 "< 150", "! rqRetr: AwaitingDataReply -> Receiving",
                                 "! rqRetr: Receiving -> AwaitingTransferEnd", "< 226",
                                 "! rqRetr: AwaitingTransferEnd -> Idle"}},
                      TraceCase{"ResumedDownload",
                                {E("PASV"),
                                 {Step::Passive},
                                 E("SIZE f"),
                                 R("213 7"),
                                 E("REST 3"),
                                 R("350 go on"),
                                 E("RETR f"),
                                 {Step::AcceptData},
                                 R("150 ok"),
                                 {Step::SendData, "defg"},
                                 {Step::CloseData},
                                 {Step::Sleep, "", 200},
                                 R("226 done")},
                                &TCustomFtpCli::StartPortRestRetr,
                                "f",
                                "",
                                "abc",
                                TFtpPhase::Idle,
                                {"! rqRestRetr: Idle -> AwaitingPortReply", "> PASV", "< 227",
                                 "! rqRestRetr: AwaitingPortReply -> AwaitingSizeReply", "> SIZE f",
                                 "< 213", "! rqRestRetr: AwaitingSizeReply -> AwaitingRestReply",
                                 "> REST 3", "< 350",
                                 "! rqRestRetr: AwaitingRestReply -> AwaitingDataReply", "> RETR f",
                                 "< 150", "! rqRestRetr: AwaitingDataReply -> Receiving",
                                 "! rqRestRetr: Receiving -> AwaitingTransferEnd", "< 226",
                                 "! rqRestRetr: AwaitingTransferEnd -> Idle"}},
                      TraceCase{"Upload",
                                {E("PASV"),
                                 {Step::Passive},
                                 {Step::AcceptData},
                                 E("STOR f"),
                                 R("150 go"),
                                 {Step::ReadData},
                                 R("226 stored")},
                                &TCustomFtpCli::StartPortStor,
                                "f",
                                "",
                                "data",
                                TFtpPhase::Idle,
                                {"! rqStor: Idle -> AwaitingPortReply", "> PASV", "< 227",
                                 "! rqStor: AwaitingPortReply -> ConnectingData",
                                 "! rqStor: ConnectingData -> AwaitingStoreReply", "> STOR f",
                                 "< 150", "! rqStor: AwaitingStoreReply -> Sending",
                                 "! rqStor: Sending -> AwaitingStoreEnd", "< 226",
                                 "! rqStor: AwaitingStoreEnd -> Idle"}},
                      TraceCase{"Rename",
                                {E("RNFR a"), R("350 ready"), E("RNTO b"), R("250 renamed")},
                                &TCustomFtpCli::StartRename,
                                "a",
                                "b",
                                "",
                                TFtpPhase::Idle,
                                {"! rqRename: Idle -> AwaitingRnfrReply", "> RNFR a", "< 350",
                                 "! rqRename: AwaitingRnfrReply -> AwaitingRntoReply", "> RNTO b",
                                 "< 250", "! rqRename: AwaitingRntoReply -> Idle"}},
                      // The abort takes the download over and ends in its place.
                      TraceCase{"AbortedDownload",
                                {E("PASV"),
                                 {Step::Passive},
                                 E("RETR f"),
                                 {Step::AcceptData},
                                 R("150 ok"),
                                 {Step::SendData, "data"},
                                 E("\xff\xf4\xf2"
                                   "ABOR"),
                                 R("426 aborted"),
                                 R("226 ABOR ok")},
                                &TCustomFtpCli::StartPortRetr,
                                "f",
                                "",
                                "",
                                TFtpPhase::Receiving,
                                {"! rqRetr: Idle -> AwaitingPortReply", "> PASV", "< 227",
                                 "! rqRetr: AwaitingPortReply -> AwaitingDataReply", "> RETR f",
                                 "< 150", "! rqRetr: AwaitingDataReply -> Receiving",
                                 "! rqAbort: Receiving -> AwaitingAborReplies", "> ABOR", "< 426",
                                 "< 226", "! rqAbort: AwaitingAborReplies -> Idle"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines are not cleared after OpenTo here, so the open's own phases appear: the two-line greeting
// gives two "< 220" entries but only one change out of AwaitingGreeting, after its last line.
TEST_F(Trace, OpenAndOneCommand) {
  ScriptedFtpServer server({R("220-hello"), R("220 hi"), E("CWD x"), R("250 ok"), {Step::Hang}});
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(Protocol(lines),
            (std::vector<std::string>{
                "! rqOpen: Idle -> Resolving", "! rqOpen: Resolving -> Connecting",
                "! rqOpen: Connecting -> AwaitingGreeting", "< 220", "< 220",
                "! rqOpen: AwaitingGreeting -> Idle", "! rqCwd: Idle -> AwaitingReply", "> CWD x",
                "< 250", "! rqCwd: AwaitingReply -> Idle"}));
}

}  // namespace
}  // namespace kaminex::test
