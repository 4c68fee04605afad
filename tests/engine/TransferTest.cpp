// Transfers against transcripts: the end rule, resume, stores, aborts and every failure path
// that must end the request with an error and leave no local file open.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>

#include <sys/stat.h>

#include "engine/EngineFixture.h"
#include "engine/WinsockError.h"
#include "support/PageState.h"
#include "support/ScriptedFtpServer.h"
#include "support/TestFiles.h"

namespace kaminex::test {
namespace {

using Transfer = EngineFixture;

// Checks the statistics line "<bytes> in <s> sec (<rate> Bytes/s)": the rate must come from
// the same elapsed milliseconds as the seconds, by the formula for its size. Returns what is
// wrong, or "".
std::string CheckStatsLine(const std::vector<std::string>& lines, long long bytes,
                           bool rateExpected) {
  // Captures the byte count, the whole seconds and the optional rate; only the first line that
  // matches is judged.
  static const std::regex kStats(R"(^(\d+) in (\d+) sec(?: \((\d+) Bytes/s\))?$)");
  for (const auto& l : lines) {
    std::smatch m;
    if (!std::regex_match(l, m, kStats)) continue;
    if (std::stoll(m[1]) != bytes) return "wrong count: " + l;
    // A line without a rate passes only when no rate is expected; when one is expected, its
    // absence is the error returned.
    if (!m[3].matched) return rateExpected ? "no rate: " + l : "";
    long long sec = std::stoll(m[2]), rate = std::stoll(m[3]);
    // The seconds shown are the elapsed milliseconds truncated, so the true time lies from
    // sec*1000 to sec*1000 + 999. Each candidate is tried, starting at 1 so that sec 0 never
    // divides by zero.
    for (long long ms = std::max(1LL, sec * 1000); ms < sec * 1000 + 1000; ++ms) {
      // Counts below 32768 multiply first; larger ones divide first. Example: 300000 bytes shown
      // as 0 sec, at 350 ms, gives 300000 / 350 = 857, then 857 * 1000 = 857000 Bytes/s, which is
      // accepted if the line shows 857000.
      long long expected = bytes < 32768 ? bytes * 1000 / ms : bytes / ms * 1000;
      if (expected == rate) return "";
    }
    return "rate does not fit: " + l;
  }
  return "no statistics line";
}

// ---- receiving ----

struct ReceiveCase {
  // Passive means the client connects to the server's data port; otherwise the server connects to
  // the client's.
  bool passive;
  bool replyBeforeClose;  // 226 before the data connection closes, or after
};

class Receive : public EngineFixture, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(Receive, EndsOnlyWhenReplyAndCloseHaveBothArrived) {
  const auto [passive, replyFirst] = GetParam();
  const long long size = 300000;
  // The 226 and the close of the data connection come 300 ms apart, in either order, so a request
  // that ended on whichever came first would be seen ending early.
  std::vector<Step> ending =
      replyFirst ? std::vector<Step>{R("226 done"), {Step::Sleep, "", 300}, {Step::CloseData}}
                 : std::vector<Step>{{Step::CloseData}, {Step::Sleep, "", 300}, R("226 done")};
  // Greeting, the data-port steps for the mode, RETR with 300000 bytes of the pattern, the chosen
  // ending, then the server holds the control connection open.
  ScriptedFtpServer server(
      Join({{R("220 hi")},
            PortSteps(passive),
            {E("RETR dir/f"), OpenData(passive), R("150 here"), {Step::SendDataSize, "", size}},
            ending,
            {{Step::Hang}}}));
  StartTransfer(server.Port(), passive, "dir/f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqRetr);
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // The file is compared with the same pattern the server sends, so every byte and its order are
  // checked.
  EXPECT_EQ(ReadFile(Path("f")), ScriptedFtpServer::Pattern(size));
  // ByteCount counts the data bytes, which equals the file size for a download from byte 0.
  EXPECT_EQ(ftp.ByteCount(), size);
  EXPECT_FALSE(ftp.LocalFileOpen());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), size);  // the final event is never held back
  // The log line differs according to which of the two events the request was still waiting for
  // when the other arrived.
  EXPECT_TRUE(Shown(replyFirst ? "! not file yet" : "! not ServerSaidDone"));
  EXPECT_TRUE(Shown("! DoGetAsync"));
  // The 300 ms pause lies between the data connection and the end, so a rate is shown.
  EXPECT_EQ(CheckStatsLine(lines, size, true), "");
  if (!passive) {
    // In active mode the first command the server recorded is PORT with the loopback address; the
    // port numbers depend on the listener and are not checked.
    ASSERT_GE(server.Commands().size(), 1u);
    EXPECT_EQ(server.Commands()[0].rfind("PORT 127,0,0,1,", 0), 0u) << server.Commands()[0];
  }
  // Empty means every command matched its expected step in the transcript.
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Receive,
                         ::testing::Values(ReceiveCase{true, false}, ReceiveCase{true, true},
                                           ReceiveCase{false, false}, ReceiveCase{false, true}),
                         [](const auto& info) {
                           return std::string(info.param.passive ? "Passive" : "Active") +
                                  (info.param.replyBeforeClose ? "ReplyFirst" : "CloseFirst");
                         });

TEST_F(Transfer, ListingArgumentsAndRefusedListing) {
  ScriptedFtpServer server(
      Join({{R("220 hi")},
            PortSteps(true),
            {E("LIST"),
             {Step::AcceptData},
             R("150 here"),
             {Step::SendData, "a\r\nb\r\n"},
             {Step::CloseData},
             R("226 ok")},
            PortSteps(true),
            {E("NLST -alL"), {Step::AcceptData}, R("150 here"), {Step::CloseData}, R("226 ok")},
            PortSteps(true),
            {E("LIST"), R("550 no such dir")},
            {{Step::Hang}}}));
  OpenTo(server.Port());
  ftp.SetPassive(true);
  ftp.SetLocalFileName(Path("list"));
  done.clear();
  // With no host file name set, the request sends a bare "LIST", as the transcript expects.
  ftp.StartPortList();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqList);
  EXPECT_EQ(ReadFile(Path("list")), "a\r\nb\r\n");
  done.clear();
  // The host file name becomes NLST's argument, here a string of options.
  ftp.SetHostFileName("-alL");
  ftp.StartPortNlst();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqNlst);
  EXPECT_EQ(done[0].error, 0);
  done.clear();
  ftp.SetHostFileName("");
  ftp.StartPortList();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 550);
  EXPECT_EQ(ftp.ErrorMessage(), "550 no such dir");
  // The local file stays, empty as the data-less NLST left it; the refused listing does not remove
  // it.
  EXPECT_TRUE(std::filesystem::exists(Path("list")));
  EXPECT_EQ(ReadFile(Path("list")), "");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Transfer, ActiveServerMayConnectBeforeTheTransferCommand) {
  // Servers such as pyftpdlib connect as soon as they have the PORT command.
  ScriptedFtpServer server({R("220 hi"),
                            E("*"),
                            {Step::ConnectData},
                            R("200 PORT ok"),
                            E("RETR f"),
                            R("125 already open"),
                            {Step::SendData, "early"},
                            {Step::CloseData},
                            R("226 ok"),
                            E("*"),
                            {Step::ConnectData},
                            R("200 PORT ok"),
                            E("STOR g"),
                            R("125 already open"),
                            {Step::ReadData},
                            R("226 ok"),
                            {Step::Hang}});
  // The server connects before answering the port command, then answers the transfer command with
  // 125, so the data connection already exists when the transfer starts.
  StartTransfer(server.Port(), false, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_EQ(ReadFile(Path("f")), "early");
  done.clear();
  // The local file name still points at the downloaded f, so the store uploads "early" back.
  ftp.SetHostFileName("g");
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_EQ(server.ReceivedData(), "early");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Transfer, ProgressIsThrottledToOneEventIn200Ms) {
  // Data trickles in for about half a second, so unthrottled events would come every 40 ms.
  std::vector<Step> trickle;
  // Twelve pieces of ten bytes each, 40 ms apart: 120 bytes over about 480 ms.
  for (int i = 0; i < 12; ++i) {
    trickle.push_back({Step::SendData, "0123456789"});
    trickle.push_back({Step::Sleep, "", 40});
  }
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"), {Step::AcceptData}, R("150 here")},
                                 trickle,
                                 {{Step::CloseData}, R("226 ok"), {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // At least one throttled event besides the first and the final one.
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ(progress.back(), 120);
  // The final event is exempt; every other one waits for more than 200 ms.
  for (std::size_t i = 1; i + 1 < progressAt.size(); ++i) {
    auto gap =
        std::chrono::duration_cast<std::chrono::milliseconds>(progressAt[i] - progressAt[i - 1]);
    EXPECT_GE(gap.count(), 199) << "event " << i;
  }
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// ---- resume ----

TEST_F(Transfer, RestartDownloadContinuesAtTheLocalSize) {
  const std::string remote = ScriptedFtpServer::Pattern(5000);
  // The local file holds the first 1000 bytes of the remote content, so REST must ask for 1000 and
  // RETR delivers the other 4000.
  WriteFile(Path("f"), remote.substr(0, 1000));
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("SIZE f"),
                                  R("213 5000"),
                                  E("REST 1000"),
                                  R("350 restarting"),
                                  E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendData, remote.substr(1000)},
                                  {Step::CloseData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRestRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqRestRetr);
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_EQ(ReadFile(Path("f")), remote);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 1000);  // progress counts from the restart position
  EXPECT_EQ(progress.back(), 5000);
  // The resume offset is cleared once the request ends.
  EXPECT_EQ(ftp.ResumeAt(), 0);
  EXPECT_EQ(CheckStatsLine(lines, 4000, false), "");  // the bytes moved, without the offset
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Transfer, RestartRefusedOrNotNeeded) {
  // REST answered 502: the request ends before RETR.
  WriteFile(Path("f"), "0123456789");
  {
    ScriptedFtpServer server(Join({{R("220 hi")},
                                   PortSteps(true),
                                   {E("SIZE f"),
                                    R("500 unknown command"),
                                    E("REST 10"),
                                    R("502 not implemented"),
                                    {Step::Hang}}}));
    StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRestRetr);
    ASSERT_TRUE(RunUntilDone());
    // REST refused with 502 ends the request with that code, while the SIZE answered 500 did not
    // stop it.
    EXPECT_EQ(done[0].error, 502);
    // Gives the client time to send a stray RETR, which Commands() would then show.
    Pump(100);
    EXPECT_EQ(server.Commands(), (std::vector<std::string>{"PASV", "SIZE f", "REST 10"}));
    EXPECT_EQ(ReadFile(Path("f")), "0123456789");  // the local part is untouched
    EXPECT_EQ(ftp.ResumeAt(), 0);
  }
  // No local file: no REST, the download starts at 0.
  TFtpClient other(loop);
  other.SetExtendedPassive(false);
  // The second client reports through the fixture's done list by sharing its handler.
  other.OnRequestDone = ftp.OnRequestDone;
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR g"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendData, "whole"},
                                  {Step::CloseData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  other.SetHostName("127.0.0.1");
  other.SetPort(std::to_string(server.Port()));
  done.clear();
  other.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  done.clear();
  other.SetPassive(true);
  other.SetHostFileName("g");
  other.SetLocalFileName(Path("g"));
  // With no local file g, the transcript has no SIZE or REST before RETR g, so either command
  // would be a mismatch.
  other.StartPortRestRetr();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(ReadFile(Path("g")), "whole");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// ---- what a failed or short download leaves ----

// An existing file is replaced only by complete data; whatever goes wrong, it keeps its old
// content and no temporary file stays behind.
struct SurvivalCase {
  const char* name;
  std::vector<Step> afterRetr;
  int error;
  std::string message;  // prefix of ErrorMessage
};

class ExistingFileSurvives : public EngineFixture,
                             public ::testing::WithParamInterface<SurvivalCase> {};

TEST_P(ExistingFileSurvives, AFailedDownload) {
  const SurvivalCase& c = GetParam();
  // Every case starts from a file with old content and expects exactly that content afterwards.
  WriteFile(Path("f"), "old content");
  ScriptedFtpServer server(Join({{R("220 hi")}, PortSteps(true), c.afterRetr, {{Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, c.error) << ftp.ErrorMessage();
  // Only a prefix is fixed, since some messages go on with system text.
  EXPECT_EQ(ftp.ErrorMessage().rfind(c.message, 0), 0u) << ftp.ErrorMessage();
  EXPECT_EQ(ReadFile(Path("f")), "old content");
  // Only f is in the test folder: no temporary file of the failed download remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// AbortedMidway gets seven bytes before its 426. DataConnectionReset is reported as WSAECONNRESET
// even though a 226 follows. In ShortOfTheAnnouncedSize the 150 reply announces 100 bytes and 40
// arrive, so the 226 does not make it a success.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingFileSurvives,
    ::testing::Values(
        SurvivalCase{"Refused", {E("RETR f"), R("550 no such file")}, 550, "550 no such file"},
        SurvivalCase{"AbortedMidway",
                     {E("RETR f"),
                      {Step::AcceptData},
                      R("150 here"),
                      {Step::SendData, "new par"},
                      {Step::CloseData},
                      R("426 connection closed; transfer aborted")},
                     426,
                     "426 connection closed"},
        SurvivalCase{"DataConnectionReset",
                     {E("RETR f"),
                      {Step::AcceptData},
                      R("150 here"),
                      {Step::SendDataSize, "", 100000},
                      {Step::ResetData},
                      {Step::Sleep, "", 100},
                      R("226 done")},
                     WSAECONNRESET,
                     "426 Data connection failed: "},
        SurvivalCase{"ShortOfTheAnnouncedSize",
                     {E("RETR f"),
                      {Step::AcceptData},
                      R("150 Opening BINARY mode data connection for f (100 bytes)."),
                      {Step::SendDataSize, "", 40},
                      {Step::CloseData},
                      R("226 Transfer complete.")},
                     426,
                     "426 Transfer incomplete: 40 of 100 bytes arrived"}),
    [](const auto& info) { return std::string(info.param.name); });

// The size a 150 reply announces is the last parenthesis: a name may hold parentheses of its
// own, even one that reads like a size.
TEST_F(Transfer, AnnouncedSizeIsTheLastParenthesisOfTheReply) {
  const struct {
    const char* name;
    const char* reply;
    int error;
  } cases[] = {
      {"report (1).pdf", "150 Opening BINARY mode data connection for report (1).pdf (100 bytes).",
       426},
      {"a (100 bytes).pdf",
       "150 Opening BINARY mode data connection for a (100 bytes).pdf (40 bytes).", 0},
      {"report (1).pdf", "150 Opening BINARY mode data connection for report (1).pdf.", 0},
  };
  // The first reply's last parenthesis announces 100 bytes and only 40 come, giving 426. The
  // second's last parenthesis is (40 bytes), matching what arrives, though the name holds (100
  // bytes). The third has only the name's (1), and its 40 bytes succeed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    ScriptedFtpServer server(Join({{R("220 hi")},
                                   PortSteps(true),
                                   {E(std::string("RETR ") + c.name),
                                    {Step::AcceptData},
                                    R(c.reply),
                                    {Step::SendDataSize, "", 40},
                                    {Step::CloseData},
                                    R("226 Transfer complete."),
                                    {Step::Hang}}}));
    // A fresh client and server for each case, and the local file is removed at the end, so
    // nothing carries over to the next case.
    TFtpClient engine(loop);
    OpenOther(engine, server.Port());
    engine.SetPassive(true);
    engine.SetHostFileName(c.name);
    engine.SetLocalFileName(Path("f"));
    engine.StartPortRetr();
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(done[0].error, c.error) << engine.ErrorMessage();
    if (c.error != 0) {
      EXPECT_EQ(engine.ErrorMessage(), "426 Transfer incomplete: 40 of 100 bytes arrived");
    }
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
    std::filesystem::remove(Path("f"));
  }
}

TEST_F(Transfer, CompleteDataReplacesAnExistingFileKeepingItsModeAndLinks) {
  const std::string data = ScriptedFtpServer::Pattern(3000);
  WriteFile(Path("real"), "old");
  // Mode 0640 and a link to real: a download through the link must write to real, keep its mode,
  // and leave link a link.
  std::filesystem::permissions(Path("real"), std::filesystem::perms(0640));
  std::filesystem::create_symlink("real", Path("link"));
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 Opening BINARY mode data connection for f (3000 bytes)."),
                                  {Step::SendData, data},
                                  {Step::CloseData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("link"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_EQ(ReadFile(Path("real")), data);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  EXPECT_EQ(std::filesystem::status(Path("real")).permissions(), std::filesystem::perms(0640));
  // Two entries, real and link: no temporary file remains.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

// The link and its target on two file systems: the temporary file goes beside the target, where
// it can take the target's place (beside the link, the rename across file systems would fail).
TEST_F(Transfer, LinkToAnotherFileSystemIsReplacedAtItsTarget) {
  // /dev/shm usually lies on a separate memory file system; the name with the process id keeps
  // parallel runs apart.
  const std::filesystem::path other =
      std::filesystem::path("/dev/shm") / ("kx-engine-" + std::to_string(::getpid()));
  // Removes the folder however the test ends, including through GTEST_SKIP, whose return runs this
  // destructor.
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeAtEnd{other};
  std::error_code ec;
  std::filesystem::create_directories(other, ec);
  struct stat here {
  }, there{};
  // Skips when the folder cannot be made, stat fails, or both folders share a device number, since
  // then no second file system is available.
  if (ec || ::stat(dir.c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system: " << other << " and " << dir << " share one";
  const std::string target = (other / "real").string();
  WriteFile(target, "old");
  std::filesystem::create_symlink(target, Path("link"));
  const std::string data = ScriptedFtpServer::Pattern(3000);
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here (3000 bytes)"),
                                  {Step::SendData, data},
                                  {Step::CloseData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("link"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(target) == data);
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  // Nothing left beside either of them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  // One entry in each folder: link here, real there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(other), {}), 1);
}

// A new file: a refusal leaves nothing; a transfer cut midway keeps its part for a resume and
// is reported as failed.
TEST_F(Transfer, NewFileIsRemovedWhenRefusedAndKeptWhenCut) {
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"), R("550 no such file")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here (100 bytes)"),
                                  {Step::SendDataSize, "", 60},
                                  {Step::CloseData},
                                  R("426 aborted")},
                                 {{Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 550);
  // A refused download of a file that did not exist leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(Path("f")));
  done.clear();
  // The same names as before. This time 60 of the announced 100 bytes arrive, then a 426.
  ftp.StartPortRetr();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 426);
  EXPECT_EQ(ReadFile(Path("f")), ScriptedFtpServer::Pattern(60));
}

// Resumes the server does not honour. REST answered 350 and then the whole file sent: the file
// would be the local part followed by the whole file, so the request fails and the local part
// stays as it was. REST answered with anything but 350 is no restart: the whole file comes and
// replaces the local part instead of following it.
TEST_F(Transfer, ResumeTheServerDoesNotHonour) {
  const std::string remote = ScriptedFtpServer::Pattern(5000);
  const struct {
    const char* restReply;
    bool sizeKnown;  // from the caller's listing; otherwise SIZE is asked
    int error;
  } cases[] = {
      {"350 restarting", false, 426},
      {"350 restarting", true, 426},
      {"200 whatever", false, 0},
      {"450 not now", false, 0},
  };
  // Each case writes a fresh 1000-byte local part, so an earlier case cannot affect it.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.restReply) + (c.sizeKnown ? " size known" : ""));
    WriteFile(Path("f"), remote.substr(0, 1000));
    std::vector<Step> size;
    // SIZE is in the transcript only when the size is unknown; after SetExpectedSize(5000) the
    // client must not ask.
    if (!c.sizeKnown) size = {E("SIZE f"), R("213 5000")};
    ScriptedFtpServer server(Join({{R("220 hi")},
                                   PortSteps(true),
                                   size,
                                   {E("REST 1000"),
                                    R(c.restReply),
                                    E("RETR f"),
                                    {Step::AcceptData},
                                    R("150 here"),
                                    {Step::SendData, remote},
                                    {Step::CloseData},
                                    R("226 ok"),
                                    {Step::Hang}}}));
    TFtpClient engine(loop);
    OpenOther(engine, server.Port());
    engine.SetPassive(true);
    engine.SetHostFileName("f");
    engine.SetLocalFileName(Path("f"));
    // -1 marks the size as unknown, so the client asks SIZE.
    engine.SetExpectedSize(c.sizeKnown ? 5000 : -1);
    engine.StartPortRestRetr();
    ASSERT_TRUE(RunUntilDone());
    EXPECT_EQ(done[0].error, c.error) << engine.ErrorMessage();
    // With 350 the server claimed to restart but sent all 5000 bytes. Appended, the file would
    // hold 6000 bytes, so the request fails and the 1000-byte part stays.
    if (c.error != 0) {
      EXPECT_EQ(engine.ErrorMessage().rfind("426 The server did not resume at byte 1000", 0), 0u)
          << engine.ErrorMessage();
      EXPECT_EQ(ReadFile(Path("f")), remote.substr(0, 1000));
    } else {
      // A reply other than 350 means no restart: the whole 5000 bytes replace the part.
      EXPECT_TRUE(ReadFile(Path("f")) == remote);
    }
    EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
  }
}

// ---- servers must not steer the data connection ----

TEST_F(Transfer, PassiveDataGoesToTheControlConnectionsServer) {
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow);
    // When the reply's address is followed, no data ever arrives, so the server only reads RETR
    // and answers 150.
    std::vector<Step> afterRetr = {E("RETR f"), R("150 here")};
    if (!follow)
      afterRetr = {E("RETR f"),       {Step::AcceptData}, R("150 here"), {Step::SendData, "data"},
                   {Step::CloseData}, R("226 ok")};
    ScriptedFtpServer server(Join(
        {{R("220 hi")}, {E("PASV"), {Step::Passive, "127,0,0,2"}}, afterRetr, {{Step::Hang}}}));
    TFtpClient engine(loop);
    OpenOther(engine, server.Port());
    engine.SetPassive(true);
    // With follow off, the client connects to the control connection's address and gets the data;
    // with it on, the client goes to 127.0.0.2.
    engine.SetFollowPasvAddress(follow);
    engine.SetHostFileName("f");
    engine.SetLocalFileName(Path("f"));
    engine.StartPortRetr();
    ASSERT_TRUE(RunUntilDone());
    if (follow) {
      // Nothing listens on 127.0.0.2: the reply's address was taken.
      EXPECT_NE(done[0].error, 0);
    } else {
      EXPECT_EQ(done[0].error, 0) << engine.ErrorMessage();
      EXPECT_EQ(ReadFile(Path("f")), "data");
    }
  }
}

TEST_F(Transfer, ActiveModeTakesDataOnlyFromTheServer) {
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(false),
                                 {E("RETR f"),
                                  {Step::ConnectData, "127.0.0.2"},
                                  {Step::SendData, "intruder"},
                                  {Step::CloseData},
                                  {Step::ConnectData},
                                  R("150 here"),
                                  {Step::SendData, "server data"},
                                  {Step::CloseData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  StartTransfer(server.Port(), false, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // Only the server's bytes are in the file.
  EXPECT_EQ(ReadFile(Path("f")), "server data");
  EXPECT_TRUE(Shown("! Data connection from 127.0.0.2 refused: not the server 127.0.0.1"));
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// A command line with CR, LF or NUL is refused at once, before anything is sent.
TEST_F(Transfer, UnsafeCommandTextIsRefusedAtOnce) {
  ScriptedFtpServer server(Join({{R("220 hi")}, {{Step::Hang}}}));
  OpenTo(server.Port());
  // A CR LF that would add a second command, a lone LF, and a NUL kept by the explicit length 3.
  for (const std::string& name :
       {std::string("a\r\nDELE b"), std::string("a\nb"), std::string("a\0b", 3)}) {
    refusals.clear();
    ftp.SetHostFileName(name);
    ftp.StartDele();
    // The refusal is reported synchronously, inside StartDele.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], "Command contains a line break or NUL byte");
  }
  // After a pause, the server has still seen no command.
  Pump(50);
  EXPECT_EQ(server.Commands(), std::vector<std::string>{});
}

// ---- storing ----

struct StoreCase {
  const char* name;
  bool passive;
  bool append;
  long long size;
  long long resumeAt;
};

class Store : public EngineFixture, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(Store, SendsTheFileFromTheResumePosition) {
  const StoreCase& c = GetParam();
  const std::string data = ScriptedFtpServer::Pattern(c.size);
  WriteFile(Path("up"), data);
  std::string verb = c.append ? "APPE r" : "STOR r";
  // In passive mode the client opens the data connection before sending the command; in active
  // mode the server connects after it.
  std::vector<Step> transfer =
      c.passive ? std::vector<Step>{{Step::AcceptData},
                                    E(verb),
                                    R("150 go"),
                                    {Step::ReadData},
                                    R("226 stored")}
                : std::vector<Step>{
                      E(verb), {Step::ConnectData}, R("150 go"), {Step::ReadData}, R("226 stored")};
  ScriptedFtpServer server(Join({{R("220 hi")}, PortSteps(c.passive), transfer, {{Step::Hang}}}));
  OpenTo(server.Port());
  done.clear();
  ftp.SetPassive(c.passive);
  ftp.SetHostFileName("r");
  ftp.SetLocalFileName(Path("up"));
  // The store starts at resumeAt in the local file. For PassiveAppendRest, 100000 bytes from
  // offset 40000 send 60000, so ByteCount is 60000 and the last progress event reports 100000.
  ftp.SetResumeAt(c.resumeAt);
  if (c.append)
    ftp.StartPortAppe();
  else
    ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, c.append ? rqAppe : rqStor);
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // With resumeAt 0 this compares the whole file, which is empty in the size-0 cases.
  EXPECT_EQ(server.ReceivedData(), data.substr(static_cast<std::size_t>(c.resumeAt)));
  EXPECT_EQ(ftp.ByteCount(), c.size - c.resumeAt);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), c.size);  // the final event counts the resume offset too
  EXPECT_EQ(CheckStatsLine(lines, c.size - c.resumeAt, false), "");
  EXPECT_EQ(ftp.ResumeAt(), 0);
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, Store,
                         ::testing::Values(StoreCase{"PassiveEmpty", true, false, 0, 0},
                                           StoreCase{"ActiveEmpty", false, false, 0, 0},
                                           StoreCase{"PassiveLarge", true, false, 3000000, 0},
                                           StoreCase{"ActiveLarge", false, false, 3000000, 0},
                                           StoreCase{"PassiveAppendRest", true, true, 100000,
                                                     40000}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- aborts and failures ----

// An abort from the progress event closes the data connection. Whatever the server then says,
// the download has failed, and an existing file is replaced only by complete data.
class AbortFromProgress : public EngineFixture,
                          public ::testing::WithParamInterface<std::string> {};

TEST_P(AbortFromProgress, ClosesTheDataConnectionAndFailsTheDownload) {
  // 1000 bytes, then a 400 ms pause so that a progress event can abort before the 4 MB follow,
  // then the end reply under test.
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendDataSize, "", 1000},
                                  {Step::Sleep, "", 400},
                                  {Step::SendDataSize, "", 4000000},
                                  {Step::Sleep, "", 100},
                                  R(GetParam()),
                                  {Step::Hang}}}));
  // The old file must survive the abort unchanged.
  WriteFile(Path("f"), "the old file");
  OpenTo(server.Port());
  done.clear();
  // The fixture's progress handler requests the abort.
  abortAtProgress = 1;
  ftp.SetPassive(true);
  ftp.SetHostFileName("f");
  ftp.SetLocalFileName(Path("f"));
  ftp.StartPortRetr();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_TRUE(Shown("! Abort requested"));
  EXPECT_EQ(done[0].error, 426) << ftp.ErrorMessage();
  // Fewer than all 4001000 bytes arrived, so the abort stopped the transfer.
  EXPECT_LT(ftp.ByteCount(), 4001000);
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(ReadFile(Path("f")), "the old file");
}

// Both a 426 and a 226 after the abort end the request with 426; each test is named by its reply
// code.
INSTANTIATE_TEST_SUITE_P(EndReplies, AbortFromProgress,
                         ::testing::Values("426 aborted", "226 done"),
                         [](const auto& info) { return info.param.substr(0, 3); });

// While a replacement arrives, the old file keeps its name and content and the new data goes to
// a hidden file beside it, already on its way to the disk (so that the sync before the rename
// has little left). Given up midway, nothing of it stays; complete, it takes the old one's place.
TEST_F(Transfer, ReplacementGoesBesideTheOldFileUntilComplete) {
  // 40 MiB arrive before the abort; 48 MiB make up the later complete download.
  constexpr long long kPart = 40 << 20, kWhole = 48 << 20;
  constexpr std::int64_t kSettled = 16 << 20;  // two windows of write-behind and more behind
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendDataSize, "", kPart},
                                  {Step::Sleep, "", 400},
                                  {Step::SendDataSize, "", 1000},
                                  {Step::Sleep, "", 100},
                                  R("426 aborted")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendDataSize, "", kWhole},
                                  {Step::CloseData},
                                  R("226 done"),
                                  {Step::Hang}}}));
  WriteFile(Path("f"), "the old file");
  // What a file written without write-behind leaves unwritten: none means the kernel writes
  // everything back at once here (or the pages cannot be seen), and there is nothing to check.
  WriteFile(Path("plain"), std::string(kSettled, 'x'));
  const bool seesWriteBack = test::UnwrittenBytes(Path("plain"), 0, kSettled) > 0;
  std::filesystem::remove(Path("plain"));

  std::string oldMidway, hidden;
  std::int64_t hiddenSize = -1, unwritten = -1;
  // Once 40 MiB have arrived, records the old file's content and the one other entry in the
  // folder, with its size and how much of its first 16 MiB is still unwritten, then aborts.
  ftp.OnProgress = [&](TCustomFtpCli*, std::int64_t count, bool& abort) {
    if (count < kPart) return;
    oldMidway = ReadFile(Path("f"));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename() == "f") continue;
      hidden = entry.path().filename().string();
      hiddenSize = static_cast<std::int64_t>(entry.file_size());
      unwritten = test::UnwrittenBytes(entry.path().string(), 0, kSettled);
    }
    abort = true;
  };
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 426) << ftp.ErrorMessage();
  EXPECT_EQ(oldMidway, "the old file");
  // The hidden file is named after f, starting with ".f." and ending in ".part", with something in
  // between.
  EXPECT_TRUE(hidden.rfind(".f.", 0) == 0 && hidden.size() > 8 &&
              hidden.substr(hidden.size() - 5) == ".part")
      << hidden;
  // The abort came before the last 1000 bytes, so the hidden file holds exactly the 40 MiB part.
  EXPECT_EQ(hiddenSize, kPart);
  if (seesWriteBack) {
    // The part's first 16 MiB had already been written back when the handler looked.
    EXPECT_EQ(unwritten, 0);
  }
  EXPECT_EQ(ReadFile(Path("f")), "the old file");
  // After the abort the hidden file is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

  done.clear();
  ftp.OnProgress = nullptr;
  // The same names again, now with the complete 48 MiB: f is replaced and nothing else remains.
  ftp.StartPortRetr();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Path("f")) == ScriptedFtpServer::Pattern(kWhole));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Transfer, AbortRequestDropsTheTransferWithoutARequestEnd) {
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {E("RETR f"),
                                  {Step::AcceptData},
                                  R("150 here"),
                                  {Step::SendDataSize, "", 1000},
                                  E("PWD"),
                                  R("257 \"/\""),
                                  {Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", Path("f"), &TCustomFtpCli::StartPortRetr);
  // 200 ms lets the 1000 bytes arrive while the server waits for the next command.
  Pump(200);
  // The transcript's next expected command is PWD, so the abort itself sends nothing the server
  // would have to match.
  ftp.AbortRequest();
  EXPECT_EQ(ftp.State(), fsReady);
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(ftp.DataSocket().State(), wsClosed);
  Pump(100);
  // An aborted request fires no OnRequestDone.
  EXPECT_TRUE(done.empty());
  // The next request is a plain one: it ends under its own name, once.
  ftp.StartPwd();
  ASSERT_TRUE(RunUntilDone());
  Pump(50);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(int{done[0].rq}, int{rqPwd});
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

struct FailureCase {
  const char* name;
  std::vector<Step> afterRetr;  // what the server does once RETR was sent (passive)
  std::string pasv;             // a 227 reply to use instead of a real listener
  std::string localName;        // "" = a file in the test folder
  int error;
  std::string message;  // prefix of ErrorMessage
  std::string shown;    // a line that must have been shown
};

class ReceiveFailure : public EngineFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReceiveFailure, EndsWithTheCodeAndLeavesNoFileOpen) {
  const FailureCase& c = GetParam();
  // Without pasv the normal data-port steps run; with it, the given 227 reply stands in place of a
  // real listener.
  std::vector<Step> port =
      c.pasv.empty() ? PortSteps(true) : std::vector<Step>{E("PASV"), R(c.pasv)};
  ScriptedFtpServer server(Join({{R("220 hi")}, port, c.afterRetr, {{Step::Hang}}}));
  StartTransfer(server.Port(), true, "f", c.localName.empty() ? Path("f") : c.localName,
                &TCustomFtpCli::StartPortRetr);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, c.error) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.ErrorMessage().rfind(c.message, 0), 0u) << ftp.ErrorMessage();
  if (!c.shown.empty()) {
    EXPECT_TRUE(Shown(c.shown)) << c.shown;
  }
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(ftp.State(), fsReady);
  // After the end, a short pump shows that no second end follows.
  Pump(50);
  EXPECT_EQ(done.size(), 1u);
}

// The server reads RETR and then only holds, so the outcome depends on the data connection alone.
const std::vector<Step> kRetrAndWait = {E("RETR f")};

// In the PASV replies the last two numbers give the port as first * 256 + second, so (0,1) names
// port 1, where nothing listens, and the connect is refused with 10061; a zero address is replaced
// by the control connection's server. 4000 lies outside a byte, and five numbers are too few.
// Cases with an empty afterRetr end before RETR is sent. /dev/full fails every write.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiveFailure,
    ::testing::Values(
        FailureCase{"GarbagePasv",
                    {},
                    "227 Entering Passive Mode (a,b,c)",
                    "",
                    550,
                    "550 ESocketException: invalid passive mode reply",
                    ""},
        FailureCase{"ShortPasv", {}, "227 (127,0,0,1,4)", "", 550, "550 ESocketException: ", ""},
        FailureCase{
            "HugePasvNumbers", {}, "227 (127,0,0,1,4000,1)", "", 550, "550 ESocketException: ", ""},
        // The data connection goes to the control connection's server, not to 0.0.0.0.
        FailureCase{"ZeroAddress", kRetrAndWait, "227 Entering Passive Mode (0,0,0,0,0,1)", "", 550,
                    "Unable to establish data connection, error #10061", ""},
        FailureCase{"UnreachablePort", kRetrAndWait, "227 Entering Passive Mode (127,0,0,1,0,1)",
                    "", 550, "Unable to establish data connection, error #10061", ""},
        FailureCase{"RefusedRetr",
                    {E("RETR f"), R("550 no such file")},
                    "",
                    "",
                    550,
                    "550 no such file",
                    ""},
        FailureCase{"FailureReplyDuringTransfer",
                    {E("RETR f"),
                     {Step::AcceptData},
                     R("150 here"),
                     {Step::SendData, "abc"},
                     R("451 local error")},
                    "",
                    "",
                    451,
                    "451 local error",
                    "! RETR/LIST/NLST Failed"},
        // A preliminary code after the data connection closed ends the transfer unconfirmed.
        FailureCase{"PreliminaryReplyAfterTheData",
                    {E("RETR f"),
                     {Step::AcceptData},
                     R("150 here"),
                     {Step::SendData, "abc"},
                     {Step::CloseData},
                     {Step::Sleep, "", 100},
                     R("150 0.001 seconds (measured here), 2.93 Kbytes per second")},
                    "",
                    "",
                    426,
                    "426 Transfer not confirmed by the server: 150 0.001 seconds",
                    "! Next3GetAsync"},
        FailureCase{"ResetDataConnection",
                    {E("RETR f"),
                     {Step::AcceptData},
                     R("150 here"),
                     {Step::SendDataSize, "", 100000},
                     {Step::ResetData},
                     {Step::Sleep, "", 100},
                     R("226 ok")},
                    "",
                    "",
                    WSAECONNRESET,
                    "",
                    ""},
        FailureCase{"ServerClosesMidTransfer",
                    {E("RETR f"),
                     {Step::AcceptData},
                     R("150 here"),
                     {Step::SendDataSize, "", 1000},
                     {Step::Close}},
                    "",
                    "",
                    421,
                    "421 ",
                    ""},
        FailureCase{"LocalFileCannotBeCreated",
                    {},
                    "",
                    "/nonexistent-dir/f",
                    550,
                    "550 Unable to open local file /nonexistent-dir/f: No such file",
                    ""},
        FailureCase{"DiskFull",
                    {E("RETR f"),
                     {Step::AcceptData},
                     R("150 here"),
                     {Step::SendDataSize, "", 200000},
                     {Step::CloseData},
                     R("226 ok")},
                    "",
                    "/dev/full",
                    550,
                    "550 Error writing local file /dev/full",
                    "! Error writing local file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text mode: local text files end lines with LF, the wire with CR LF, whatever the reads cut.
TEST_F(Transfer, TextModeStoresLfAndSendsCrLf) {
  // The upload source mixes a bare LF with a CR LF line end.
  WriteFile(Path("up.txt"), "one\ntwo\r\nthree\n");
  // The download sends CR LF pairs split across pieces ("a\r" then "\n..."), a lone CR inside a
  // line, and a CR at the very end.
  ScriptedFtpServer server(
      Join({{R("220 hi")},
            PortSteps(true),
            {E("RETR t.txt"),
             {Step::AcceptData},
             R("150 here"),
             {Step::SendData, "a\r"},
             {Step::Sleep, "", 50},
             {Step::SendData, "\nb\rc\r\n\r"},
             {Step::Sleep, "", 50},
             {Step::SendData, "\nlast\r"},
             {Step::CloseData},
             R("226 ok")},
            PortSteps(true),
            {{Step::AcceptData}, E("STOR up.txt"), R("150 go"), {Step::ReadData}, R("226 ok")},
            {{Step::Hang}}}));
  OpenTo(server.Port());
  ftp.SetBinary(false);
  ftp.SetPassive(true);
  ftp.SetHostFileName("t.txt");
  ftp.SetLocalFileName(Path("t.txt"));
  done.clear();
  ftp.StartPortRetr();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // Each CR LF became LF even when split across reads, the lone CR stayed, and the final CR, with
  // no LF after it, was kept.
  EXPECT_EQ(ReadFile(Path("t.txt")), "a\nb\rc\n\nlast\r");
  ftp.SetHostFileName("up.txt");
  ftp.SetLocalFileName(Path("up.txt"));
  done.clear();
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0) << ftp.ErrorMessage();
  // Each LF went out as CR LF, and the existing CR LF was not doubled.
  EXPECT_EQ(server.ReceivedData(), "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// A local file that shrinks while it is sent would leave a cut file on the server reported as
// whole: the store fails and says so.
TEST_F(Transfer, StoreOfAFileThatShrinksWhileSentFails) {
  WriteFile(Path("up"), ScriptedFtpServer::Pattern(8 * 1024 * 1024));
  ScriptedFtpServer server(Join({{R("220 hi")},
                                 PortSteps(true),
                                 {{Step::AcceptData},
                                  E("STOR r"),
                                  R("150 go"),
                                  {Step::ReadData},
                                  R("226 ok"),
                                  {Step::Hang}}}));
  bool cut = false;
  // The first progress event cuts the 8 MiB file to 100 bytes; later events do nothing.
  ftp.OnProgress = [&](TCustomFtpCli*, std::int64_t, bool&) {
    if (!cut) std::filesystem::resize_file(Path("up"), 100);
    cut = true;
  };
  StartTransfer(server.Port(), true, "r", Path("up"), &TCustomFtpCli::StartPortStor);
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 426);
  // 8388608 is the 8 MiB the store began with.
  EXPECT_NE(ftp.ErrorMessage().find("shrank while it was sent: 100 of 8388608 bytes"),
            std::string::npos)
      << ftp.ErrorMessage();
}

TEST_F(Transfer, StoreRefusedOrFailedByTheServer) {
  WriteFile(Path("up"), ScriptedFtpServer::Pattern(5000));
  ScriptedFtpServer server(
      Join({{R("220 hi")},
            PortSteps(true),
            {{Step::AcceptData}, E("STOR r"), R("553 not allowed")},
            PortSteps(true),
            {{Step::AcceptData}, E("STOR r"), R("150 go"), {Step::ReadData}, R("452 disk full")},
            {{Step::Hang}}}));
  OpenTo(server.Port());
  ftp.SetPassive(true);
  ftp.SetHostFileName("r");
  ftp.SetLocalFileName(Path("up"));
  done.clear();
  // The first STOR is refused with 553 before any data flows.
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 553);
  EXPECT_EQ(ftp.ErrorMessage(), "553 not allowed");
  EXPECT_FALSE(ftp.LocalFileOpen());
  done.clear();
  // The second store starts at byte 1000, and the server fails it with 452 after reading the data.
  ftp.SetResumeAt(1000);
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 452);
  EXPECT_TRUE(Shown("! STOR Failed"));
  EXPECT_EQ(ftp.ResumeAt(), 0);  // a failed transfer leaves no offset for the next store
  EXPECT_FALSE(ftp.LocalFileOpen());
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Transfer, StoreFailures) {
  // The first data-port steps serve the failed store, which ends before STOR; the second set
  // serves the cut upload.
  ScriptedFtpServer server(
      Join({{R("220 hi")},
            PortSteps(true),
            PortSteps(true),
            {{Step::AcceptData}, E("STOR r"), R("150 go"), {Step::ReadData}, R("226 stored")},
            {{Step::Hang}}}));
  OpenTo(server.Port());
  ftp.SetPassive(true);
  ftp.SetHostFileName("r");
  // A local file that cannot be opened.
  done.clear();
  ftp.SetLocalFileName(Path("missing"));
  // The offset is cleared even though the file could not be opened.
  ftp.SetResumeAt(7);
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 426);
  EXPECT_EQ(ftp.ResumeAt(), 0);
  EXPECT_EQ(ftp.ErrorMessage(), "426 Unable to open local file " + Path("missing"));
  EXPECT_TRUE(Shown("! 426 Unable to open local file " + Path("missing")));
  // Stopping the sender and closing the connection (the session's abort of an upload): the
  // server may take the cut file, but the request must not call it complete.
  done.clear();
  WriteFile(Path("up"), ScriptedFtpServer::Pattern(20000000));
  ftp.SetLocalFileName(Path("up"));
  // The first progress event stops sending and closes the data connection. StopSending() is then
  // true, so later events return at once.
  ftp.OnProgress = [](TCustomFtpCli* sender, std::int64_t, bool&) {
    if (sender->StopSending()) return;
    sender->SetStopSending(true);
    sender->DataSocket().Close();
  };
  ftp.StartPortStor();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 426);
  // The server got less than the whole file, and the request still ends with 426 even though the
  // server answers 226.
  EXPECT_LT(server.ReceivedData().size(), 20000000u);
  EXPECT_FALSE(ftp.LocalFileOpen());
}

}  // namespace
}  // namespace kaminex::test
