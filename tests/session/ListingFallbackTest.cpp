// A long listing asked for with "NLST -alL" and answered with names alone (ProFTPD, Pure-FTPd)
// or refused (pyftpdlib, Pure-FTPd now and then): the session lists again with LIST and keeps
// LIST for the connection.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

std::vector<Step> With(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data part of a listing request: PASV, the command, its data and the end.
std::vector<Step> Fetch(const std::string& command, const std::string& data) {
  return {E("PASV"),          {Step::Passive},        E(command),        R("150 here"),
          {Step::AcceptData}, {Step::SendData, data}, {Step::CloseData}, R("226 done")};
}

// Positioning and type in front of a listing; the type only while the connection has not
// been set to it yet.
std::vector<Step> Enter(const std::string& dir, bool typeSet = false) {
  if (typeSet) return {E("CWD " + dir), R("250 ok")};
  return {E("CWD " + dir), R("250 ok"), E("TYPE A"), R("200 ok")};
}

const std::string kNames = ".\r\n..\r\na.txt\r\nsub\r\n";
const std::string kLong =
    "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n"
    "-rw-r--r-- 1 u g   10 Jan  1  2020 a.txt\r\n";

class ListingFallback : public SessionFixture {
 protected:
  bool List(const std::string& dir, const std::string& action = "RefreshNodeData") {
    p.RemoteDir = dir;
    p.ActionText = action;
    s->QueueList(p, true);
    return Settle();
  }
  std::string Described() const {
    std::string out;
    for (const TremoteFileData& e : s->Listing)
      out +=
          std::string(e.Name()) + ":" + std::to_string(e.Kind) + ":" + std::string(e.Size()) + " ";
    return out;
  }
  // The log lines of a turn to LIST.
  int FallbackLines() const {
    int n = 0;
    for (const std::string& e : events)
      n += e.rfind("Log NLST", 0) == 0 && e.find("この接続では LIST") != std::string::npos;
    return n;
  }
};

// Names alone: fetched again with LIST at once, and the next listing uses LIST directly.
TEST_F(ListingFallback, NamesOnlyAnswerIsFetchedAgainWithList) {
  ScriptedFtpServer peer({With(
      With(With(With(LoginSteps(), Enter("/d")), Fetch("NLST -alL", kNames)), Fetch("LIST", kLong)),
      With(With(Enter("/e", true), Fetch("LIST", kLong)), {{Step::Hang}}))});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  ASSERT_TRUE(List("/d"));
  EXPECT_EQ(Described(), "sub:1:4096 a.txt:0:10 ");
  EXPECT_EQ(s->ListingDir, "/d");
  EXPECT_TRUE(s->ListsWithList());
  ASSERT_TRUE(List("/e"));
  EXPECT_EQ(Described(), "sub:1:4096 a.txt:0:10 ");
  EXPECT_TRUE(Seen("Log NLST -alL は名前だけを返しました。この接続では LIST で一覧を取ります"));
  EXPECT_EQ(FallbackLines(), 1);
  EXPECT_EQ(Count("ListDone 0 /d"), 1) << "the name-only listing must not reach the owner";
  EXPECT_TRUE(Seen("ListDone 0 /e"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A permanent refusal of NLST in the folder just entered: LIST at once, and from then on. A
// passing refusal (4xx) fails the listing as before and changes nothing.
TEST_F(ListingFallback, RefusedNlstIsFetchedAgainWithList) {
  struct Case {
    const char* reply;
    bool turns;
  };
  for (const Case c : {Case{"550 Can't check for file existence", true},
                       Case{"501 Unknown option", true}, Case{"450 Try again later", false}}) {
    SCOPED_TRACE(c.reply);
    std::vector<Step> script = With(LoginSteps(), Enter("/d"));
    script = With(script, {E("PASV"), {Step::Passive}, E("NLST -alL"), R(c.reply)});
    const std::string next = c.turns ? "LIST" : "NLST -alL";
    if (c.turns) script = With(script, Fetch("LIST", kLong));
    script = With(With(With(script, Enter("/e", true)), Fetch(next, kLong)), {{Step::Hang}});
    ScriptedFtpServer peer({script});
    MakeSession(20);
    ASSERT_TRUE(LogIn(peer.Port()));
    events.clear();
    ASSERT_TRUE(List("/d"));
    EXPECT_EQ(Seen("ListDone 0 /d"), c.turns);
    EXPECT_EQ(Described(), c.turns ? "sub:1:4096 a.txt:0:10 " : "");
    ASSERT_TRUE(List("/e"));
    EXPECT_EQ(Described(), "sub:1:4096 a.txt:0:10 ");
    EXPECT_EQ(s->ListsWithList(), c.turns);
    if (c.turns) {
      const std::string code = std::string(c.reply).substr(0, 3);
      EXPECT_TRUE(Seen("Log NLST -alL は拒否されました (" + code +
                       ")。この接続では LIST で一覧を取ります"));
    }
    EXPECT_EQ(FallbackLines(), c.turns ? 1 : 0);
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
  }
}

// Answers that are no reason to change: a long listing, an empty one, and names from a LIST
// the host already uses (a style the parser reads by first fields only) do not loop.
TEST_F(ListingFallback, OtherAnswersKeepTheCommand) {
  struct Case {
    const char* what;
    bool useList;
    std::string data;
    std::string entries;
  };
  const std::vector<Case> cases = {
      {"long answer to NLST", false, kLong, "sub:1:4096 a.txt:0:10 "},
      {"empty folder", false, "", ""},
      {"header only", false, "total 0\r\n", ""},
      {"names from LIST", true, "FOO.TXT;1  2  1-JAN-2000 12:00:00\r\n", "FOO.TXT;1:0:2147483647 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string command = c.useList ? "LIST" : "NLST -alL";
    ScriptedFtpServer peer({With(
        With(With(With(LoginSteps(), Enter("/d")), Fetch(command, c.data)), Enter("/e", true)),
        With(Fetch(command, c.data), {{Step::Hang}}))});
    MakeSession(20);
    cfg.UseList = c.useList;
    ASSERT_TRUE(LogIn(peer.Port()));
    events.clear();
    ASSERT_TRUE(List("/d"));
    EXPECT_EQ(Described(), c.entries);
    ASSERT_TRUE(List("/e"));
    EXPECT_EQ(s->ListsWithList(), c.useList);
    EXPECT_EQ(FallbackLines(), 0);
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
  }
}

// A tree deletion on such a server: with names alone, the folder "sub" would be deleted as a
// file and the tree never emptied; through LIST it recurses and removes the folder.
TEST_F(ListingFallback, TreeDeletionWorksFromTheLongListing) {
  ScriptedFtpServer peer({With(
      With(With(With(LoginSteps(), Enter("/d")), Fetch("NLST -al", kNames)), Fetch("LIST", kLong)),
      With(With(With(With(With(With({E("DELE a.txt"), R("250 deleted")}, Enter("/d/sub", true)),
                               Fetch("LIST", "total 0\r\n")),
                          Enter("/d", true)),
                     Fetch("LIST", "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n")),
                {E("RMD sub"), R("250 removed")}),
           With(With(Enter("/", true), Fetch("LIST", "drwxr-xr-x 2 u g 4096 Jan  1  2020 d\r\n")),
                {E("RMD d"), R("250 removed"), {Step::Hang}})))});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  p.RemoteDir = "/d";
  p.ActionText = "DeleDir";
  Queue(PlanDelete(p, Ctx()));
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Seen("DeleteDone 0 a.txt"));
  EXPECT_TRUE(Seen("DeleteDone 0 sub"));
  EXPECT_TRUE(Seen("DeleteDone 0 d"));
  EXPECT_EQ(FallbackLines(), 1);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// The real servers, each in its own way: vsftpd answers "NLST -alL" in long form and keeps
// NLST; ProFTPD and Pure-FTPd answer with names, pyftpdlib (and Pure-FTPd now and then) refuse
// it. Every one ends with sizes, folders and links, and turns to LIST at most once.
class LiveListingFallback : public ListingFallback,
                            public ::testing::WithParamInterface<std::string> {
 protected:
  void TearDown() override {
    if (!local.empty()) std::filesystem::remove_all(local);
    ListingFallback::TearDown();
  }
  std::string local;
};

TEST_P(LiveListingFallback, EveryServerListsInLongForm) {
  const std::string server = GetParam();
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, (server + "_port").c_str());
  const std::string folder = "kx-fallback-" + std::to_string(::getpid()) + "-" + server;
  local = servers.Get(server + "_root") + "/" + folder;
  std::filesystem::remove_all(local);
  std::filesystem::create_directories(local + "/sub/deeper");
  WriteFile(local + "/a.bin", std::string(1234, 'a'));
  std::filesystem::create_symlink("a.bin", local + "/ln");
  if (server == "vsftpd") {
    ASSERT_TRUE(servers.GiveToServerUser(server, local));
  }
  ASSERT_TRUE(LogIn(servers.Port(server + "_port"), servers.Get(server + "_user"),
                    servers.Get(server + "_password")));
  events.clear();

  ASSERT_TRUE(List("/" + folder));
  const TremoteFileData* file = FindRemoteEntry(s->Listing, "a.bin");
  const TremoteFileData* sub = FindRemoteEntry(s->Listing, "sub");
  const TremoteFileData* link = FindRemoteEntry(s->Listing, "ln");
  ASSERT_TRUE(file && sub && link) << Described();
  EXPECT_EQ(file->Size(), "1234");
  EXPECT_EQ(sub->Kind, rkDirectory);
  EXPECT_EQ(link->Kind, rkLink);
  EXPECT_EQ(link->LinkTo(), "a.bin");
  ASSERT_TRUE(List("/" + folder + "/sub"));
  ASSERT_EQ(s->Listing.size(), 1u) << Described();
  EXPECT_EQ(s->Listing[0].Kind, rkDirectory);

  const bool turns = server != "vsftpd";
  EXPECT_EQ(s->ListsWithList(), turns);
  EXPECT_EQ(FallbackLines(), turns ? 1 : 0);
  EXPECT_EQ(StatusSeen("> LIST"), turns);
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveListingFallback,
                         ::testing::Values("vsftpd", "pyftpd", "proftpd", "pureftpd"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kaminex::test
