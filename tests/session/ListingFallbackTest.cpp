// A long listing asked for with "NLST -alL" and answered with names alone (ProFTPD, Pure-FTPd):
// the session lists again with LIST and keeps LIST for the connection.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

std::vector<PeerStep> With(std::vector<PeerStep> a, const std::vector<PeerStep>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data part of a listing request: PASV, the command, its data and the end.
std::vector<PeerStep> Fetch(const std::string& command, const std::string& data) {
  return {Want("PASV"),
          Do(PeerStep::Passive),
          Want(command),
          Say("150 here"),
          Do(PeerStep::AcceptData),
          Do(PeerStep::SendData, data),
          Do(PeerStep::CloseData),
          Say("226 done")};
}

// Positioning and type in front of a listing.
std::vector<PeerStep> Enter(const std::string& dir) {
  return {Want("CWD " + dir), Say("250 ok"), Want("TYPE A"), Say("200 ok")};
}

const std::string kNames = ".\r\n..\r\na.txt\r\nsub\r\n";
const std::string kLong =
    "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n"
    "-rw-r--r-- 1 u g   10 Jan  1  2020 a.txt\r\n";

class ListingFallback : public SessionFixture {
 protected:
  bool List(const std::string& dir, const std::string& action = "RefreshNodeData") {
    s->RemoteDir = dir;
    s->ActionText = action;
    s->QueueList(true);
    return Settle();
  }
  std::string Described() const {
    std::string out;
    for (const TremoteFileData& e : s->Listing)
      out +=
          std::string(e.Name()) + ":" + std::to_string(e.Kind) + ":" + std::string(e.Size()) + " ";
    return out;
  }
  // The one log line the fallback writes, if any.
  int FallbackLines() const {
    int n = 0;
    for (const std::string& e : events)
      n += e.rfind("Log NLST -alL ", 0) == 0 && e.find("LIST") != std::string::npos;
    return n;
  }
};

// Names alone: fetched again with LIST at once, and the next listing uses LIST directly.
TEST_F(ListingFallback, NamesOnlyAnswerIsFetchedAgainWithList) {
  ScriptedPeer peer({With(
      With(With(With(LoginSteps(), Enter("/d")), Fetch("NLST -alL", kNames)), Fetch("LIST", kLong)),
      With(With(Enter("/e"), Fetch("LIST", kLong)), {Do(PeerStep::Hang)}))});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  ASSERT_TRUE(List("/d"));
  EXPECT_EQ(Described(), "sub:1:4096 a.txt:0:10 ");
  EXPECT_EQ(s->ListingDir, "/d");
  EXPECT_TRUE(s->UseList);
  ASSERT_TRUE(List("/e"));
  EXPECT_EQ(Described(), "sub:1:4096 a.txt:0:10 ");
  EXPECT_EQ(FallbackLines(), 1);
  EXPECT_EQ(Count("ListDone 0 /d"), 1) << "the name-only listing must not reach the owner";
  EXPECT_TRUE(Seen("ListDone 0 /e"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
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
    ScriptedPeer peer(
        {With(With(With(With(LoginSteps(), Enter("/d")), Fetch(command, c.data)), Enter("/e")),
              With(Fetch(command, c.data), {Do(PeerStep::Hang)}))});
    MakeSession(20);
    s->UseList = c.useList;
    ASSERT_TRUE(LogIn(peer.Port()));
    events.clear();
    ASSERT_TRUE(List("/d"));
    EXPECT_EQ(Described(), c.entries);
    ASSERT_TRUE(List("/e"));
    EXPECT_EQ(s->UseList, c.useList);
    EXPECT_EQ(FallbackLines(), 0);
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
  }
}

// A tree deletion on such a server: with names alone, the folder "sub" would be deleted as a
// file and the tree never emptied; through LIST it recurses and removes the folder.
TEST_F(ListingFallback, TreeDeletionWorksFromTheLongListing) {
  ScriptedPeer peer({With(
      With(With(With(LoginSteps(), Enter("/d")), Fetch("NLST -al", kNames)), Fetch("LIST", kLong)),
      With(With(With(With(With(With({Want("DELE a.txt"), Say("250 deleted")}, Enter("/d/sub")),
                               Fetch("LIST", "total 0\r\n")),
                          Enter("/d")),
                     Fetch("LIST", "drwxr-xr-x 2 u g 4096 Jan  1  2020 sub\r\n")),
                {Want("RMD sub"), Say("250 removed")}),
           With(With(Enter("/"), Fetch("LIST", "drwxr-xr-x 2 u g 4096 Jan  1  2020 d\r\n")),
                {Want("RMD d"), Say("250 removed"), Do(PeerStep::Hang)})))});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  s->RemoteDir = "/d";
  s->ActionText = "DeleDir";
  s->BuildDelete();
  s->CommitStaged();
  s->RunNext();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Seen("DeleteDone 0 a.txt"));
  EXPECT_TRUE(Seen("DeleteDone 0 sub"));
  EXPECT_TRUE(Seen("DeleteDone 0 d"));
  EXPECT_EQ(FallbackLines(), 1);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

}  // namespace
}  // namespace kaminex::test
