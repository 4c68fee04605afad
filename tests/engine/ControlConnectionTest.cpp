// The control connection against transcripts: greetings, reply assembly, the request table,
// refusals, QUIT, over-long lines and the synchronous wait.
#include <functional>

#include "engine/EngineFixture.h"
#include "engine/WinsockError.h"
#include "support/ScriptedFtpServer.h"

namespace kaminex::test {
namespace {

using Control = EngineFixture;

// ---- greetings ----

struct GreetingCase {
  // name becomes the test name's suffix through the lambda given to INSTANTIATE_TEST_SUITE_P, so
  // it must be unique and made of letters, digits or underscores.
  const char* name;
  std::vector<Step> script;
  int error;                       // of the open request
  std::vector<std::string> shown;  // lines that must have been shown
  bool connected;
};

// Combines the engine fixture with a GreetingCase parameter read through GetParam.
class Greeting : public EngineFixture, public ::testing::WithParamInterface<GreetingCase> {};

// Each case opens against its own scripted server and ends once the open request's done arrives.
TEST_P(Greeting, EndsTheOpenRequestAsTheFinalLineSays) {
  const GreetingCase& c = GetParam();
  ScriptedFtpServer server(c.script);
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort(std::to_string(server.Port()));
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqOpen);
  EXPECT_EQ(done[0].error, c.error) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.Connected(), c.connected);
  for (const auto& line : c.shown)
    EXPECT_TRUE(Shown(line)) << line;
  // The lookup and connect trace lines appear in every case, even ClosedBeforeGreeting, because
  // they come before any greeting is read.
  EXPECT_TRUE(Shown("! FControlSocket.DnsLookup"));
  EXPECT_TRUE(Shown("! FControlSocket.DnsLookupDone 127.0.0.1"));
  EXPECT_TRUE(Shown("! FControlSocket.Connect"));
  // Pumping 50 ms more gives a second, duplicate request end a chance to arrive before the count
  // is checked.
  Pump(50);
  EXPECT_EQ(done.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Greeting,
    ::testing::Values(
        // Every line of a multi-line greeting is shown; only the final one connects.
        GreetingCase{
            "MultiLine",
            {R("220-Welcome"), R("this is text"), R("220-more"), R("220 ready"), {Step::Hang}},
            0,
            {"< 220-Welcome", "< this is text", "< 220-more", "< 220 ready"},
            true},
        // A refusing greeting fails the open with its code once the connection is closed.
        GreetingCase{"Refused",
                     {R("421 Too many users"), {Step::WaitClose}},
                     421,
                     {"< 421 Too many users"},
                     false},
        // Arriving one byte at a time changes nothing.
        GreetingCase{"ByteByByte",
                     {{Step::RawBytewise, "220-a\r\n220 b\r\n"}, {Step::Hang}},
                     0,
                     {"< 220 b"},
                     true},
        // A bare LF ends a line as well.
        GreetingCase{"BareLf", {{Step::Raw, "220 ok\n"}, {Step::Hang}}, 0, {"< 220 ok"}, true},
        // Closing before any greeting is a failure, never a connected session.
        GreetingCase{"ClosedBeforeGreeting", {{Step::Close}}, 421, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// order must show the close ("closed 0") before "done", and the error message is the refusing line
// in full.
TEST_F(Control, RefusedGreetingReportsCloseBeforeRequestEnd) {
  ScriptedFtpServer server({R("421 busy"), {Step::WaitClose}});
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort(std::to_string(server.Port()));
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(order, (std::vector<std::string>{"closed 0", "done"}));
  EXPECT_EQ(ftp.ErrorMessage(), "421 busy");
  EXPECT_EQ(ftp.State(), fsReady);
}

TEST_F(Control, ConnectFailuresCarryTheWinsockNumber) {
  // A port nobody listens on: the OS refuses at once.
  int port = 0;
  {
    // The probe server only finds a free port; it is destroyed at the closing brace, so nobody
    // listens there when the open connects.
    ScriptedFtpServer probe(Transcript{});
    port = probe.Port();
  }
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort(std::to_string(port));
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, WSAECONNREFUSED);
  // The reply code is 500 and the message names the Winsock number; 10061 is the value of
  // WSAECONNREFUSED.
  EXPECT_EQ(ftp.ErrorMessage(), "500 Connection refused (Winsock error #10061)");
  EXPECT_EQ(ftp.ReplyCode(), 500);
  EXPECT_EQ(ftp.State(), fsReady);
  EXPECT_FALSE(ftp.Connected());

  // A name the resolver does not know.
  done.clear();
  // The .invalid top-level domain is reserved and never resolves.
  ftp.SetHostName("no-such-host.invalid");
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, WSAHOST_NOT_FOUND);
  EXPECT_EQ(ftp.ErrorMessage(), "500 Host not found (Winsock error #11001)");

  // A port that is no number nor service raises inside the connect.
  done.clear();
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort("no-such-service");
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 500);
  EXPECT_TRUE(Shown("! FControlSocket.ConnectError"));
  // rfind with position 0 only matches at the start, so this checks a prefix; the exception text
  // after it varies.
  EXPECT_EQ(ftp.ErrorMessage().rfind("500 ESocketException: ", 0), 0u) << ftp.ErrorMessage();
}

// With "localhost" the open waits in fsResolving. AbortRequest goes back to fsReady at once,
// delivers no request end, and a lookup that finishes later must not start a connect, which the
// 300 ms pump gives time to show.
TEST_F(Control, AbortWhileResolvingEndsNothing) {
  ScriptedFtpServer server({R("220 hi"), {Step::Hang}});
  ftp.SetHostName("localhost");
  ftp.SetPort(std::to_string(server.Port()));
  ftp.StartOpen();
  EXPECT_EQ(ftp.State(), fsResolving);
  ftp.AbortRequest();
  EXPECT_EQ(ftp.State(), fsReady);
  Pump(300);
  EXPECT_TRUE(done.empty());
  EXPECT_FALSE(ftp.Connected());
  EXPECT_FALSE(Shown("! FControlSocket.Connect"));
  // The engine is ready for the next attempt.
  ftp.SetHostName("127.0.0.1");
  ftp.StartOpen();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0);
}

// ---- the request table ----

struct RequestCase {
  const char* name;
  // start may set properties before starting; the engine keeps them, so later cases reuse values
  // set by earlier ones, such as "bob" or "d".
  std::function<void(TFtpClient&)> start;
  std::string command;
  std::string reply;
  TFtpRequest rq;
  int error;
};

// One session plays every case in turn, so each one also proves the engine is ready again.
TEST_F(Control, EachRequestSendsItsLineAndJudgesItsCodes) {
  std::vector<RequestCase> cases = {
      {"user 331",
       [](TFtpClient& f) {
         f.SetUserName("bob");
         f.StartUser();
       },
       "USER bob", "331 pw", rqUser, 0},
      {"user 230", [](TFtpClient& f) { f.StartUser(); }, "USER bob", "230 in", rqUser, 0},
      {"user 530", [](TFtpClient& f) { f.StartUser(); }, "USER bob", "530 no", rqUser, 530},
      {"pass",
       [](TFtpClient& f) {
         f.SetPassWord("s3cret");
         f.StartPass();
       },
       "PASS s3cret", "230 ok", rqPass, 0},
      {"pass 332", [](TFtpClient& f) { f.StartPass(); }, "PASS s3cret", "332 acct", rqPass, 332},
      {"cwd 250",
       [](TFtpClient& f) {
         f.SetHostDirName("/a b");
         f.StartCwd();
       },
       "CWD /a b", "250 ok", rqCwd, 0},
      {"cwd 257", [](TFtpClient& f) { f.StartCwd(); }, "CWD /a b", "257 ok", rqCwd, 0},
      {"cwd 200", [](TFtpClient& f) { f.StartCwd(); }, "CWD /a b", "200 ok", rqCwd, 0},
      {"cwd 550", [](TFtpClient& f) { f.StartCwd(); }, "CWD /a b", "550 no", rqCwd, 550},
      {"pwd", [](TFtpClient& f) { f.StartPwd(); }, "PWD", "257 \"/\"", rqPwd, 0},
      {"pwd 250", [](TFtpClient& f) { f.StartPwd(); }, "PWD", "250 \"/\"", rqPwd, 0},
      {"pwd 251", [](TFtpClient& f) { f.StartPwd(); }, "PWD", "251 \"/\"", rqPwd, 0},
      {"pwd 200 not listed", [](TFtpClient& f) { f.StartPwd(); }, "PWD", "200 what", rqPwd, 200},
      {"cdup", [](TFtpClient& f) { f.StartCdup(); }, "CDUP", "250 ok", rqCdup, 0},
      {"cdup 200 not listed", [](TFtpClient& f) { f.StartCdup(); }, "CDUP", "200 ok", rqCdup, 200},
      {"type I", [](TFtpClient& f) { f.StartTypeBinary(); }, "TYPE I", "200 ok", rqType, 0},
      {"type A", [](TFtpClient& f) { f.StartTypeAscii(); }, "TYPE A", "200 ok", rqType, 0},
      {"mkd",
       [](TFtpClient& f) {
         f.SetHostFileName("d");
         f.StartMkd();
       },
       "MKD d", "257 made", rqMkd, 0},
      {"mkd 250 not listed", [](TFtpClient& f) { f.StartMkd(); }, "MKD d", "250 made", rqMkd, 250},
      {"rmd", [](TFtpClient& f) { f.StartRmd(); }, "RMD d", "250 gone", rqRmd, 0},
      {"rmd 257", [](TFtpClient& f) { f.StartRmd(); }, "RMD d", "257 gone", rqRmd, 0},
      {"rmd 200 not listed", [](TFtpClient& f) { f.StartRmd(); }, "RMD d", "200 gone", rqRmd, 200},
      {"dele", [](TFtpClient& f) { f.StartDele(); }, "DELE d", "250 gone", rqDele, 0},
      {"dele 200", [](TFtpClient& f) { f.StartDele(); }, "DELE d", "200 gone", rqDele, 0},
      {"dele 257", [](TFtpClient& f) { f.StartDele(); }, "DELE d", "257 gone", rqDele, 0},
      {"dele 450", [](TFtpClient& f) { f.StartDele(); }, "DELE d", "450 busy", rqDele, 450},
      {"rnfr",
       [](TFtpClient& f) {
         f.SetHostFileName("old");
         f.StartRnfr();
       },
       "RNFR old", "350 go", rqRnfr, 0},
      {"rnto takes LocalFileName",
       [](TFtpClient& f) {
         f.SetLocalFileName("new");
         f.StartRnto();
       },
       "RNTO new", "250 ok", rqRnto, 0},
      {"rnto 200", [](TFtpClient& f) { f.StartRnto(); }, "RNTO new", "200 ok", rqRnto, 0},
      {"rnto 257", [](TFtpClient& f) { f.StartRnto(); }, "RNTO new", "257 ok", rqRnto, 0},
      {"rnto 350 not listed", [](TFtpClient& f) { f.StartRnto(); }, "RNTO new", "350 ok", rqRnto,
       350},
      {"rnfr 250 not listed", [](TFtpClient& f) { f.StartRnfr(); }, "RNFR old", "250 ok", rqRnfr,
       250},
      {"quote 200",
       [](TFtpClient& f) {
         // StartQuote sends LocalFileName as the raw command line.
         f.SetLocalFileName("SITE CHMOD 644 x");
         f.StartQuote();
       },
       "SITE CHMOD 644 x", "200 ok", rqQuote, 0},
      {"quote 350", [](TFtpClient& f) { f.StartQuote(); }, "SITE CHMOD 644 x", "350 more", rqQuote,
       0},
      {"quote 550", [](TFtpClient& f) { f.StartQuote(); }, "SITE CHMOD 644 x", "550 no", rqQuote,
       550},
      {"rest",
       [](TFtpClient& f) {
         f.SetOptions(ftpNoAutoResumeAt);
         // 3221225472 is above the 32-bit signed maximum 2147483647, so the REST line checks the
         // offset is written in full.
         f.SetResumeAt(3221225472LL);
         f.StepRest();
       },
       "REST 3221225472", "350 ok", rqRest, 0},
      {"rest 200 is below 500", [](TFtpClient& f) { f.StepRest(); }, "REST 3221225472", "200 ok",
       rqRest, 0},
      {"rest 502", [](TFtpClient& f) { f.StepRest(); }, "REST 3221225472", "502 no", rqRest, 502},
      {"type 504", [](TFtpClient& f) { f.StartTypeBinary(); }, "TYPE I", "504 no", rqType, 504},
  };
  // The script is the greeting, then command/reply pairs in case order, then Hang to hold the
  // connection open.
  std::vector<Step> script = {R("220 hi")};
  for (const auto& c : cases) {
    script.push_back(E(c.command));
    script.push_back(R(c.reply));
  }
  script.push_back({Step::Hang});
  ScriptedFtpServer server(script);
  OpenTo(server.Port());
  for (const auto& c : cases) {
    done.clear();
    c.start(ftp);
    ASSERT_TRUE(RunUntilDone()) << c.name;
    EXPECT_EQ(done[0].rq, c.rq) << c.name;
    EXPECT_EQ(done[0].error, c.error) << c.name;
    // ErrorMessage is empty after success and the full reply line after a failure.
    EXPECT_EQ(ftp.ErrorMessage(), c.error == 0 ? "" : c.reply) << c.name;
    EXPECT_TRUE(Shown("< " + c.reply)) << c.name;
    EXPECT_EQ(ftp.State(), fsReady) << c.name;
  }
  EXPECT_TRUE(Shown("> PASS s3cret"));  // the log shows the password as sent
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
  // No start was refused, so every case really went to the server.
  EXPECT_TRUE(refusals.empty());
}

// Reply assembly: "2020 text" has no space after its first three digits and "  250 indented"
// starts with spaces, so neither ends the reply; only "250 done" does, and it is the only reply
// line shown.
TEST_F(Control, RepliesAreAssembledLineByLineWhateverTheReads) {
  ScriptedFtpServer server({
      R("220 hi"),
      E("CWD x"),
      // A multi-line reply split across reads, whose text lines start with digits.
      {Step::RawBytewise, "250-first\r\n"},
      {Step::Raw, "2020 text\r\n  250 indented\r\n250-more\r\n250 done\r\n"},
      E("RNFR a"),
      // Both replies of the rename in one read, before RNTO was even sent.
      {Step::Raw, "350 ready\r\n250 renamed\r\n"},
      E("RNTO b"),
      {Step::Hang},
  });
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(ftp.LastReply(), "250 done");
  EXPECT_TRUE(Shown("< 250 done"));
  EXPECT_FALSE(Shown("< 250-first"));  // continuation lines are not shown
  done.clear();
  ftp.SetHostFileName("a");
  ftp.SetLocalFileName("b");
  // Both rename replies arrive in one read before RNTO is sent; the second must be kept for RNTO,
  // which must still go out.
  ftp.StartRename();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqRename);
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// Each line of a multi-line reply in a read of its own: only "250 " ends it, however many
// "250-" lines come first; a reply ended early would hand its last line to the next request.
TEST_F(Control, MultiLineReplyInSeparateReadsEndsOnlyAtItsFinalLine) {
  ScriptedFtpServer server({
      R("220 hi"),
      E("CWD x"),
      {Step::Raw, "250-first\r\n"},
      {Step::Sleep, "", 50},
      {Step::Raw, "250-second\r\n"},
      {Step::Sleep, "", 50},
      {Step::Raw, "250-third\r\n"},
      {Step::Sleep, "", 50},
      {Step::Raw, "250 done\r\n"},
      E("NOOP"),
      R("200 noop ok"),
      {Step::Hang},
  });
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(ftp.LastReply(), "250 done");
  done.clear();
  // A raw NOOP shows whether the next reply pairs with its own command, and not with a leftover
  // "250" line.
  ftp.SetLocalFileName("NOOP");
  ftp.StartQuote();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(ftp.LastReply(), "200 noop ok");
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// After a refused RNFR no RNTO may follow; the script expects NOOP next, so a stray RNTO would
// show as a mismatch.
TEST_F(Control, RenameStopsAtARefusedRnfr) {
  ScriptedFtpServer server(
      {R("220 hi"), E("RNFR a"), R("550 no such file"), E("NOOP"), R("200 ok"), {Step::Hang}});
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostFileName("a");
  ftp.SetLocalFileName("b");
  ftp.StartRename();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].rq, rqRename);
  EXPECT_EQ(done[0].error, 550);
  // The next request is a plain one: nothing of the dropped step may run after it.
  done.clear();
  ftp.SetLocalFileName("NOOP");
  ftp.StartQuote();
  ASSERT_TRUE(RunUntilDone());
  Pump(50);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].rq, rqQuote);
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// Each refused start reports its message and sends nothing; the server's command list ends up
// holding the one PWD.
TEST_F(Control, RefusalsEndNothing) {
  ScriptedFtpServer server(
      {R("220 hi"), E("PWD"), {Step::Sleep, "", 200}, R("257 \"/\""), {Step::Hang}});
  // Before connecting; an active transfer leaves no listening socket behind.
  ftp.StartPwd();
  ftp.SetLocalFileName(Path("list"));
  ftp.StartPortList();
  EXPECT_EQ(refusals, (std::vector<std::string>{"FTP component not connected",
                                                "FTP component not connected"}));
  // The refused active listing never opened its listening data socket.
  EXPECT_EQ(ftp.DataSocket().State(), wsClosed);
  OpenTo(server.Port());
  done.clear();
  refusals.clear();
  ftp.StartOpen();
  ftp.StartCwd();
  ftp.SetUserName("");
  ftp.StartUser();
  ftp.StartPass();
  // A CR LF in the name is refused before sending, so no second command can ride on DELE.
  ftp.SetHostFileName("a\r\nDELE b");
  ftp.StartDele();
  EXPECT_EQ(refusals, (std::vector<std::string>{
                          "FTP component already connected", "HostDirName emtpy", "UserName emtpy",
                          "Password emtpy", "Command contains a line break or NUL byte"}));
  refusals.clear();
  ftp.StartPwd();
  // A second start while the first request runs is refused, and only one request end follows.
  ftp.StartPwd();  // while the first one runs
  EXPECT_EQ(refusals, std::vector<std::string>{"FTP component not ready"});
  ASSERT_TRUE(RunUntilDone());
  Pump(50);
  EXPECT_EQ(done.size(), 1u);
  EXPECT_EQ(server.Commands(), std::vector<std::string>{"PWD"});
}

TEST_F(Control, RefusalWithoutHandlerRaises) {
  // Without a refusal handler, a refused start throws FtpException.
  ftp.OnRequestError = nullptr;
  EXPECT_THROW(ftp.StartPwd(), FtpException);
}

TEST_F(Control, CommandHandlerMayRewriteTheLine) {
  ScriptedFtpServer server({R("220 hi"), E("XPWD"), R("257 \"/\""), {Step::Hang}});
  OpenTo(server.Port());
  // OnCommand gets the line by reference before it goes out, so both the log and the server see
  // the rewritten command.
  ftp.OnCommand = [](TCustomFtpCli*, std::string& cmd) {
    if (cmd == "PWD") cmd = "XPWD";
  };
  ftp.StartPwd();
  ASSERT_TRUE(RunUntilDone(2));
  EXPECT_TRUE(Shown("> XPWD"));
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

TEST_F(Control, RequestDoneIsNeverDeliveredInsideTheCall) {
  ScriptedFtpServer server(
      {R("220 hi"), E("PWD"), R("257 \"/\""), E("PWD"), R("257 \"/\""), {Step::Hang}});
  OpenTo(server.Port());
  // A handler may start the next request at once.
  int started = 0;
  // This handler replaces the fixture's and starts a second PWD from inside the first request's
  // end, once only.
  ftp.OnRequestDone = [&](TCustomFtpCli* sender, TFtpRequest rq, int error) {
    done.push_back({rq, error});
    if (started++ == 0) sender->StartPwd();
  };
  done.clear();
  ftp.StartPwd();
  // done is still empty right after StartPwd, so the end is delivered later from the event loop,
  // never inside the call.
  EXPECT_TRUE(done.empty());
  ASSERT_TRUE(RunUntilDone(2));
  EXPECT_EQ(server.Mismatches(), std::vector<std::string>{});
}

// QUIT ends only after the close is reported; WaitFinished confirms the server script ran through
// its WaitClose step.
TEST_F(Control, QuitEndsAfterTheCloseWasReported) {
  ScriptedFtpServer server({R("220 hi"), E("QUIT"), R("221 bye"), {Step::WaitClose}});
  OpenTo(server.Port());
  order.clear();
  done.clear();
  ftp.StartQuit();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(order, (std::vector<std::string>{"closed 0", "done"}));
  EXPECT_EQ(done[0].rq, rqQuit);
  EXPECT_EQ(done[0].error, 0);
  EXPECT_FALSE(ftp.Connected());
  EXPECT_TRUE(server.WaitFinished());
}

// The server closes after CWD without a reply: the request fails with a nonzero error, its end is
// the last event, and the engine is ready again.
TEST_F(Control, LossOfTheConnectionFailsTheRunningRequest) {
  ScriptedFtpServer server({R("220 hi"), E("CWD x"), {Step::Close}});
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_NE(done[0].error, 0);
  EXPECT_EQ(order.back(), "done");
  EXPECT_FALSE(ftp.Connected());
  EXPECT_EQ(ftp.State(), fsReady);
}

TEST_F(Control, OverlongReplyLineFailsTheRequestAndTheSessionGoesOn) {
  // A 10 KB line is longer than the 4096-byte line limit.
  std::string longLine = "250 " + std::string(10 * 1024, 'x');
  ScriptedFtpServer server(
      {R("220 hi"), E("CWD x"), R(longLine), E("PWD"), R("257 \"/\""), {Step::Hang}});
  OpenTo(server.Port());
  done.clear();
  ftp.SetHostDirName("x");
  ftp.StartCwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 500);
  EXPECT_EQ(ftp.ErrorMessage(), "500 Reply line too long (more than 4096 bytes)");
  bool shownCut = false;
  for (const auto& l : lines)
    shownCut |= l.size() == 2 + 4096 && l.rfind("< 250 xxx", 0) == 0;
  EXPECT_TRUE(shownCut);
  // The rest of the long line is skipped, and the next reply pairs with the next command.
  done.clear();
  ftp.StartPwd();
  ASSERT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 0);
  EXPECT_EQ(ftp.LastReply(), "257 \"/\"");
}

// ---- synchronous wait ----

TEST_F(Control, WaitIdleTimesOutOnASilentServer) {
  // Open and Pwd wait synchronously for their request to end.
  ScriptedFtpServer server({R("220 hi"), E("PWD"), {Step::Hang}});
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort(std::to_string(server.Port()));
  ASSERT_TRUE(ftp.Open());
  ftp.Timeout = 1;
  EXPECT_FALSE(ftp.Pwd());
  // A timeout gives reply code 426 and leaves the engine ready.
  EXPECT_EQ(ftp.ErrorMessage(), "426 Timeout");
  EXPECT_EQ(ftp.ReplyCode(), 426);
  EXPECT_EQ(ftp.State(), fsReady);
}

// The synchronous call returns as soon as the request ends, and its done event only arrives with
// the next pump.
TEST_F(Control, WaitIdleReturnsBeforeTheRequestEndIsDelivered) {
  ScriptedFtpServer server({R("220 hi"),
                            E("CWD x"),
                            R("550 no"),
                            E("PWD"),
                            {Step::Sleep, "", 1300},
                            R("257 \"/\""),
                            {Step::Hang}});
  ftp.SetHostName("127.0.0.1");
  ftp.SetPort(std::to_string(server.Port()));
  // With no limit, Pwd still succeeds although the server waits 1300 ms before answering.
  ftp.Timeout = 0;  // waits without limit
  ASSERT_TRUE(ftp.Open());
  // Collects the open's request end so that done.clear leaves only the Cwd's end to check.
  ASSERT_TRUE(RunUntilDone());
  done.clear();
  ftp.SetHostDirName("x");
  EXPECT_FALSE(ftp.Cwd());
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(RunUntilDone());
  EXPECT_EQ(done[0].error, 550);
  EXPECT_TRUE(ftp.Pwd());
  // Refused requests return false at once.
  ftp.SetHostDirName("");
  // An empty HostDirName is refused at the start, so Cwd returns false without waiting.
  EXPECT_FALSE(ftp.Cwd());
}

}  // namespace
}  // namespace kaminex::test
