// The executor against scripted servers: jobs, directory planning, listings, MKD codes,
// refused names and progress.
#include "SessionFixture.h"
#include "session/SessionTexts.h"

namespace kaminex::test {
namespace {

class Executor : public SessionFixture {
 protected:
  void SetGet(const std::string& name) {
    p.RemoteDir = "/";
    p.RemoteName = name;
    p.LocalDir = dir.string();
    p.LocalName = name;
    p.ActionText = "GetFile";
    p.Binary = true;
  }
};

std::vector<Step> With(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Step> ListingSteps(const std::string& listing) {
  return {E("TYPE A"),       R("200 ok"),   E("PASV"),          {Step::Passive},
          E("NLST -alL"),    R("150 here"), {Step::AcceptData}, {Step::SendData, listing},
          {Step::CloseData}, R("226 done")};
}

const char* const kListing =
    "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n"
    "-rw-r--r-- 1 u g   10 Jan  1  2020 f.txt\r\n"
    "lrwxrwxrwx 1 u g    4 Jan  1  2020 ln -> /etc\r\n";

// A failing CWD ends its job: the TYPE and the download behind it never run; the next job does.
TEST_F(Executor, FailedStepDropsTheRestOfItsJobOnly) {
  ScriptedFtpServer peer({With(
      LoginSteps(),
      {E("CWD /missing"), R("550 no such directory"), E("NOOP"), R("200 ok"), {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  p.RemoteDir = "/missing";
  p.ActionText = "GetFile";
  p.RemoteName = "x";
  p.LocalDir = dir.string();
  p.LocalName = "x";
  Queue(PlanGet(p, Ctx()));
  p.LocalName = "NOOP";
  p.ActionText = "";
  p.RemoteDir = "/";
  Queue(PlanQuote(p, true, Ctx()), true);  // a job of its own; its CWD to "/" needs no command
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events,
            (std::vector<std::string>{"DirChanged 550 /missing", "DirChanged 0 /", "QuoteDone 0"}));
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// Step by step: PWD, then the way from where the server is; CurrentDir is true after every
// step, so a second change to the same place sends nothing and one to an ancestor only CDUPs.
TEST_F(Executor, NotFullPathPlansTheWayFromTheServersDirectory) {
  ScriptedFtpServer peer({With(LoginSteps("/a/b"), {E("PWD"),
                                                    R("257 \"/a/b\""),
                                                    E("CDUP"),
                                                    R("250 ok"),
                                                    E("CWD c"),
                                                    R("250 ok"),
                                                    E("CWD d"),
                                                    R("250 ok"),
                                                    E("PWD"),
                                                    R("257 \"/a/c/d\""),
                                                    E("CDUP"),
                                                    R("250 ok"),
                                                    E("CDUP"),
                                                    R("250 ok"),
                                                    {Step::Hang}})});
  cfg.NotFullPath = true;
  ASSERT_TRUE(LogIn(peer.Port()));
  EXPECT_EQ(s->CurrentDir, "/a/b");
  s->CurrentDir = "";  // unknown: the check asks the server
  events.clear();
  for (const char* target : {"/a/c/d", "/a/c/d", "/a"}) {
    p.RemoteDir = target;
    Queue(PlanCwd(p, true, Ctx()), true);
    s->RunNext();
    ASSERT_TRUE(Settle()) << target;
    EXPECT_EQ(s->CurrentDir, target);
    if (std::string(target) == "/a/c/d") s->CurrentDir = "/a/c/d";
  }
  EXPECT_EQ(events, (std::vector<std::string>{"DirChanged 0 /a", "DirChanged 0 /a/c/d",
                                              "DirChanged 0 /a/c/d", "DirChanged 0 /a/c",
                                              "DirChanged 0 /a"}));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A failed step in the middle leaves CurrentDir where the server really is.
TEST_F(Executor, FailedPlannedStepKeepsCurrentDirTrue) {
  ScriptedFtpServer peer({With(LoginSteps("/a/b"), {E("PWD"),
                                                    R("257 \"/a/b\""),
                                                    E("CDUP"),
                                                    R("250 ok"),
                                                    E("CWD c"),
                                                    R("250 ok"),
                                                    E("CWD d"),
                                                    R("550 no"),
                                                    {Step::Hang}})});
  cfg.NotFullPath = true;
  ASSERT_TRUE(LogIn(peer.Port()));
  p.RemoteDir = "/a/c/d";
  p.RemoteName = "f";
  p.ActionText = "DeleFile";
  Queue(PlanDelete(p, Ctx()));
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(s->CurrentDir, "/a/c");
  EXPECT_FALSE(Seen("DeleteDone 0 f"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

TEST_F(Executor, ListingsFetchedReusedGivenUpOrFailed) {
  ScriptedFtpServer peer({With(With(LoginSteps(), {E("CWD /d"), R("250 ok")}),
                               With(ListingSteps(kListing), {E("CWD /gone"),
                                                             R("250 ok"),
                                                             E("PASV"),
                                                             {Step::Passive},
                                                             E("NLST -alL"),
                                                             R("550 cannot list"),
                                                             E("PASV"),
                                                             {Step::Passive},
                                                             E("LIST"),
                                                             R("550 cannot list"),
                                                             E("NOOP"),
                                                             R("200 ok"),
                                                             {Step::Hang}}))});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  auto list = [this](const char* dir, const char* action) {
    p.RemoteDir = dir;
    p.ActionText = action;
    s->QueueList(p, true);
    return Settle();
  };
  ASSERT_TRUE(list("/d", ""));
  EXPECT_EQ(s->ListingDir, "/d");
  ASSERT_EQ(s->Listing.size(), 3u);
  EXPECT_EQ(s->Listing[0].Name(), "sub");
  EXPECT_EQ(s->Listing[0].Kind, rkDirectory);
  EXPECT_EQ(s->Listing[1].Size(), "10");
  EXPECT_EQ(s->Listing[2].Kind, rkLink);
  EXPECT_EQ(s->CachedListing, &s->Listing);
  ASSERT_TRUE(list("/d", "SelectNode"));  // the same directory again: nothing is sent
  ASSERT_TRUE(list("/gone", ""));         // the listing fails: no event
  p.LocalName = "NOOP";
  p.ActionText = "";
  s->QueueQuote(p, false);
  ASSERT_TRUE(Settle());
  // The listing positions itself again in front of its fetch, which needs no command.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "DirChanged 0 /d", "DirChanged 0 /d", "ListDone 0 /d", "DirChanged 0 /d",
                        "ListDone 0 /d", "DirChanged 0 /gone", "DirChanged 0 /gone",
                        "Log NLST -alL は拒否されました (550)。この接続では LIST "
                        "で一覧を取ります",
                        "QuoteDone 0"}));
  EXPECT_EQ(s->LastAction().ActionText, "");
  EXPECT_TRUE(s->Listing.empty());
  EXPECT_EQ(s->ListingDir, "");  // the old entries no longer pass for /d
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];

  s->Disconnect();
  events.clear();
  p.RemoteDir = "/m";
  p.ActionText = "MirrorDown NoNeedMove ";
  // No new job: a disconnected session is not logged in for it.
  Queue(PlanList(p, false, Ctx()), false);
  s->RunNext();
  EXPECT_EQ(events, (std::vector<std::string>{"ListDone 0 notfetched /m"}));
  EXPECT_EQ(s->LastAction().ActionText,
            std::string("MirrorDown NoNeedMove ") + sessiontext::kGaveUp);
  EXPECT_TRUE(s->Queue.empty());

  const std::string listingFile = s->ListingFile;
  EXPECT_TRUE(std::filesystem::exists(listingFile));
  session.reset();
  EXPECT_FALSE(std::filesystem::exists(listingFile));
}

// The owner answers a listing from its cache: nothing is sent.
TEST_F(Executor, ListingAnsweredByTheOwner) {
  ScriptedFtpServer peer({With(LoginSteps(), {{Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  TremoteFileList cached;
  cached.emplace_back(TremoteFileTexts{.Name = "cached.txt", .Size = "5"});
  s->OnBeforeAction = [&](TActFTP* sender, TActRec& rec, bool& skip) {
    if (rec.Kind != akList) return;
    sender->CachedListing = &cached;
    skip = true;
  };
  events.clear();
  p.RemoteDir = "/c";
  p.ActionText = "RefreshNodeData NoNeedMove";
  s->QueueList(p, true);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events, (std::vector<std::string>{"ListDone 0 notfetched /c"}));
  ASSERT_EQ(s->Listing.size(), 1u);
  EXPECT_EQ(s->Listing[0].Name(), "cached.txt");
  EXPECT_EQ(s->ListingDir, "/c");
  EXPECT_EQ(peer.Commands().size(), 3u);  // USER, PASS, PWD
}

// MKD by its reply code: a directory that is there already counts as made, whatever words
// the server chooses; every other refusal is reported as it is.
TEST_F(Executor, MkdCodes) {
  const std::pair<const char*, int> cases[] = {
      {"257 \"/n\" created", 0},
      {"257 \"/deep\" created", 0},  // a success whatever its text says
      // Existing directories: vsftpd, pyftpdlib, ProFTPD, Pure-FTPd, and servers that use 521.
      {"550 Create directory operation failed.", 0},
      {"550 File exists.", 0},
      {"550 n: File exists", 0},
      {"550 Can't create directory: File exists", 0},
      {"521 \"/n\" directory already exists", 0},
      // The reply code decides, not the words.
      {"550 Path too deep", 0},
      {"450 Directory exists, busy", 450},
      {"450 Busy, try later", 450},
      {"553 Name not allowed", 553},
      {"502 MKD not implemented", 502},
      {"530 Not logged in", 530},
  };
  std::vector<Step> script = LoginSteps();
  for (const auto& [reply, code] : cases) {
    script.push_back(E("MKD n"));
    script.push_back(R(reply));
  }
  script.push_back({Step::Hang});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  for (const auto& [reply, code] : cases) {
    events.clear();
    p.RemoteDir = "/";
    p.RemoteName = "n";
    p.ActionText = "";
    Queue(PlanMkd(p, Ctx()));
    s->RunNext();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(events, (std::vector<std::string>{"DirChanged 0 /", "MkdDone " + Num(code) + " n"}))
        << reply;
  }
}

// Names that would leave the target folder never become local paths; the queue goes on.
TEST_F(Executor, DownloadRefusesNamesOutsideTheTargetFolder) {
  // The type is set once: the connection keeps it for the names that follow.
  ScriptedFtpServer peer(
      {With(LoginSteps(), {E("TYPE I"), R("200 ok"), E("NOOP"), R("200 ok"), {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  const std::string target = (dir / "in").string();
  for (const char* name : {"..", "../escape", "."}) {
    p.RemoteDir = "/";
    p.RemoteName = name;
    p.LocalDir = target;
    p.LocalName = name;
    p.ActionText = "GetFile";
    p.Binary = true;
    Queue(PlanGet(p, Ctx()));
  }
  p.LocalName = "NOOP";
  s->QueueQuote(p, true);  // a job of its own
  ASSERT_TRUE(Settle());
  for (const char* name : {"..", "../escape", "."}) {
    EXPECT_TRUE(Seen("Log " + std::string(sessiontext::kBadLocalName) + name)) << name;
    EXPECT_TRUE(Seen("DownloadDone 553 " + target + "/" + name)) << name;
  }
  EXPECT_TRUE(Seen("QuoteDone 0"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escape"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A check that says no, later (a dialog the user answers): nothing is sent while it is open;
// then one decision line, no command, and the session's remaining actions go.
TEST_F(Executor, TransferTheCheckRefusesIsNeverStarted) {
  ScriptedFtpServer peer({With(LoginSteps(), {E("NOOP"), R("200 ok"), {Step::Hang}})});
  struct Refusing : TTransferCheck {
    std::vector<std::function<void()>> open;
    void Check(TActFTP&, TActRec& rec, TDecide decide) override {
      open.push_back([decide, name = rec.RemoteName] { decide({false, "no " + name}); });
    }
  } refusing;
  s->TransferCheck = &refusing;
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  for (const char* name : {"one", "two"}) {
    SetGet(name);
    Queue(PlanGet(p, Ctx()));
  }
  s->RunNext();
  Pump(200);
  ASSERT_EQ(refusing.open.size(), 1u);
  const auto sent = peer.Commands();
  EXPECT_NE(sent.back().rfind("TYPE", 0), 0u) << "the type step waits for the decision";
  refusing.open[0]();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(events, (std::vector<std::string>{"DirChanged 0 /", "Log no one"}));
  p.LocalName = "NOOP";
  s->QueueQuote(p, true);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A request the engine refuses never ends, so the queue waiting for it is emptied.
TEST_F(Executor, RefusedRequestEmptiesTheQueue) {
  ScriptedFtpServer peer({With(LoginSteps(), {{Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  QueueAction(akCwd);  // no directory to change to
  QueueAction(akQuote).LocalName = "NOOP";
  s->RunNext();
  EXPECT_TRUE(StatusSeen("HostDirName emtpy"));
  EXPECT_TRUE(s->Queue.empty());
  EXPECT_EQ(s->SessionState(), ssIdle);
}

// The abort of a download: Telnet interrupt as urgent data (the last IAC never reaches the
// ordinary stream), synch and ABOR; the queue goes on only after the reply to ABOR, which a
// following command must not take for its own.
TEST_F(Executor, AbortedDownloadWaitsForTheAborReply) {
  ScriptedFtpServer peer({With(LoginSteps(), {E("TYPE I"),
                                              R("200 ok"),
                                              E("PASV"),
                                              {Step::Passive},
                                              E("RETR big"),
                                              R("150 here"),
                                              {Step::AcceptData},
                                              {Step::SendData, std::string(65536, 'x')},
                                              E("\xff\xf4\xf2"
                                                "ABOR"),
                                              R("426 Transfer aborted"),
                                              {Step::Sleep, {}, 300},
                                              R("226 ABOR successful"),
                                              E("CWD /next"),
                                              R("250 ok"),
                                              {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  s->OnTransferProgress = [this](TActFTP*, int, std::int64_t, double, std::int64_t,
                                 const std::string& kind) {
    if (kind == "down" && !s->Aborted)
      loop.Post([this] { status.push_back(">>" + s->AbortSession()); });
  };
  SetGet("big");
  Queue(PlanGet(p, Ctx()));
  p.RemoteDir = "/next";
  Queue(PlanCwd(p, true, Ctx()), true);
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(s->Aborted);
  EXPECT_TRUE(StatusSeen(sessiontext::kAborting));
  EXPECT_TRUE(StatusSeen(">>"));  // a download's abort names no directory
  EXPECT_EQ(events,
            (std::vector<std::string>{"DirChanged 0 /",
                                      "Log " + std::string(sessiontext::kNoteDownload) + "big" +
                                          sessiontext::kArrow + dir.string(),
                                      "DownloadDone 426 " + Path("big"), "DirChanged 0 /next"}));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// Any other request is abandoned at once and the queue emptied.
TEST_F(Executor, AbortedListingEmptiesTheQueue) {
  ScriptedFtpServer peer({With(LoginSteps(), {E("CWD /d"),
                                              R("250 ok"),
                                              E("TYPE A"),
                                              R("200 ok"),
                                              E("PASV"),
                                              {Step::Passive},
                                              E("NLST -alL"),
                                              R("150 here"),
                                              {Step::AcceptData},
                                              E("NOOP"),
                                              R("200 ok"),
                                              {Step::Hang}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  p.RemoteDir = "/d";
  p.ActionText = "";
  s->QueueList(p, true);
  p.RemoteDir = "/e";
  s->QueueList(p, true);
  ASSERT_TRUE(RunUntil([&] { return peer.Commands().size() >= 7; }));
  Pump(50);
  EXPECT_EQ(s->AbortSession(), "");
  EXPECT_TRUE(s->Queue.empty());
  EXPECT_EQ(s->Engine().State(), fsReady);
  s->QueueKeepAlive("NOOP");
  ASSERT_TRUE(RunUntil([this] { return Seen("QuoteDone 0"); }));
  EXPECT_FALSE(Seen("ListDone 0 /d"));
}

// The type is sent when the connection's type changes, and again after a raw command, which
// may have changed it behind the session's back.
TEST_F(Executor, TypeIsSentOnlyWhenItMayHaveChanged) {
  const auto retr = [](const char* name) {
    return std::vector<Step>{E("PASV"),         {Step::Passive},    E(std::string("RETR ") + name),
                             R("150 here"),     {Step::AcceptData}, {Step::SendData, "x"},
                             {Step::CloseData}, R("226 done")};
  };
  std::vector<Step> script = With(LoginSteps(), {E("TYPE I"), R("200 ok")});
  script = With(With(script, retr("a")), retr("b"));
  script = With(script, {E("TYPE A"), R("200 ok")});  // the raw command
  script = With(With(script, {E("TYPE I"), R("200 ok")}), retr("c"));
  script.push_back({Step::Hang});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  const auto get = [&](const char* name) {
    SetGet(name);
    Queue(PlanGet(p, Ctx()));
  };
  get("a");
  get("b");
  p.LocalName = "TYPE A";
  Queue(PlanQuote(p, false, Ctx()));
  get("c");
  s->RunNext();
  ASSERT_TRUE(Settle());
  for (const char* name : {"a", "b", "c"})
    EXPECT_TRUE(Seen("DownloadDone 0 " + Path(name))) << ::testing::PrintToString(events);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// Percent, count and time left as the owner sees them: known size, unknown size, and a size
// that the transfer outgrows.
TEST_F(Executor, ProgressArithmetic) {
  const std::string chunk(100000, 'x');
  auto download = [&](const char* name) {
    return std::vector<Step>{E("PASV"),
                             {Step::Passive},
                             E(std::string("RETR ") + name),
                             R("150 here"),
                             {Step::AcceptData},
                             {Step::SendData, chunk},
                             {Step::Sleep, {}, 250},
                             {Step::SendData, chunk},
                             {Step::Sleep, {}, 250},
                             {Step::SendData, chunk},
                             {Step::CloseData},
                             R("226 done")};
  };
  // TYPE once: the connection keeps it for the next files.
  std::vector<Step> script = With(LoginSteps(), {E("TYPE I"), R("200 ok")});
  for (const char* name : {"known", "unknown", "outgrown"})
    script = With(script, download(name));
  script.push_back({Step::Hang});
  ScriptedFtpServer peer({script});
  ASSERT_TRUE(LogIn(peer.Port()));
  auto get = [&](const char* name, const char* size) {
    progress.clear();
    p.RemoteDir = "/";
    p.RemoteName = name;
    p.RemoteSize = size;
    p.LocalDir = dir.string();
    p.LocalName = name;
    p.ActionText = "GetFile";
    p.Binary = true;
    Queue(PlanGet(p, Ctx()));
    s->RunNext();
    return Settle();
  };
  ASSERT_TRUE(get("known", "300000"));
  ASSERT_GE(progress.size(), 3u);
  for (std::size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].percent, progress[i - 1].percent);
    EXPECT_EQ(progress[i].percent, progress[i].count * 100 / 300000);
    EXPECT_EQ(progress[i].kind, "down");
  }
  EXPECT_EQ(progress.back().count, 300000);
  EXPECT_EQ(progress.back().percent, 100);
  EXPECT_EQ(progress.back().secondsLeft, 0);

  ASSERT_TRUE(get("unknown", ""));
  ASSERT_GE(progress.size(), 3u);
  for (const auto& p : progress) {
    EXPECT_EQ(p.percent, 0);
    EXPECT_EQ(p.secondsLeft, 0);
  }

  ASSERT_TRUE(get("outgrown", "150000"));
  bool passed = false;
  for (const auto& p : progress) {
    passed = passed || p.count > 150000;
    if (passed) {
      EXPECT_EQ(p.percent, 0) << p.count;
    }
  }
  EXPECT_TRUE(passed);
  EXPECT_EQ(s->ExpectedSize, kUnknownTransferSize);
  EXPECT_EQ(ReadFile(Path("known")).size(), 300000u);
}

}  // namespace
}  // namespace kaminex::test
