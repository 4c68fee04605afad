// Tree deletion against servers whose listings could lead it astray: links followed by the
// listing command, and a folder that shows itself again at every level.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

std::vector<Step> Then(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A listing of dir; the type only while the connection has not been set to it yet.
std::vector<Step> Listed(const std::string& dir, const std::string& command,
                         const std::string& data, bool typeSet = false) {
  std::vector<Step> steps = {E("CWD " + dir), R("250 ok")};
  if (!typeSet) steps.insert(steps.end(), {E("TYPE A"), R("200 ok")});
  steps.insert(steps.end(), {E("PASV"),
                             {Step::Passive},
                             E(command),
                             R("150 here"),
                             {Step::AcceptData},
                             {Step::SendData, data},
                             {Step::CloseData},
                             R("226 done")});
  return steps;
}

const std::string kLoopDir = "drwxr-xr-x 2 u g 4096 Jan  1  2020 loop\r\n";

class TreeDeletion : public SessionFixture {
 protected:
  void DeleteTree(const std::string& dir) {
    p.RemoteDir = dir;
    p.ActionText = "DeleDir";
    Queue(PlanDelete(p, Ctx()));
    s->RunNext();
  }
};

// Every folder lists a subfolder "loop" the same way (a server following a link back up): the
// whole deletion stops at the first repetition, says why, and removes nothing.
TEST_F(TreeDeletion, SelfSimilarTreeStopsWithAMessage) {
  ScriptedFtpServer peer({Then({LoginSteps(),
                                Listed("/t", "NLST -al", kLoopDir),
                                Listed("/t/loop", "NLST -al", kLoopDir, true),
                                {{Step::Hang}}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  DeleteTree("/t");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(
      Seen("Log 削除を中止しました。フォルダーが親フォルダーと同じ内容を表示しています "
           "(リンクのループ): /t/loop"));
  EXPECT_TRUE(Seen("DeleteDone 550 loop"));
  Pump(200);
  EXPECT_EQ(peer.Commands().back(), "NLST -al") << "nothing more after the loop was seen";
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// A link back up more than one level: /t/a/b lists like /t (period 2), or /t/a/b/c does
// (period 3). The deletion stops where a folder lists like any folder above it and says why;
// the whole deletion ends there, the sibling folder z and the RMDs of every level above
// included, instead of going on for 256 levels.
TEST_F(TreeDeletion, LoopSeveralLevelsDeepStopsTheWholeDeletion) {
  const auto folders = [](std::initializer_list<std::string> names) {
    std::string listing;
    for (const std::string& name : names)
      listing += "drwxr-xr-x 2 u g 4096 Jan  1  2020 " + name + "\r\n";
    return listing;
  };
  for (const std::vector<std::string>& cycle :
       {std::vector<std::string>{"a", "b"}, std::vector<std::string>{"a", "b", "c"}}) {
    SCOPED_TRACE(cycle.size());
    std::vector<std::vector<Step>> parts = {LoginSteps()};
    std::string path = "/t";
    for (std::size_t level = 0; level <= cycle.size(); ++level) {
      const std::string& child = cycle[level % cycle.size()];
      parts.push_back(Listed(path, "NLST -al",
                             level % cycle.size() == 0 ? folders({"a", "z"}) : folders({child}),
                             level > 0));
      if (level < cycle.size()) path += "/" + child;
    }
    parts.push_back({{Step::Hang}});
    ScriptedFtpServer peer({Then(parts)});
    MakeSession(20);
    ASSERT_TRUE(LogIn(peer.Port()));
    events.clear();
    DeleteTree("/t");
    ASSERT_TRUE(Settle(3000)) << ::testing::PrintToString(peer.Commands());
    EXPECT_TRUE(
        Seen("Log 削除を中止しました。フォルダーが上位のフォルダーと同じ内容を表示"
             "しています (リンクのループ): " +
             path))
        << ::testing::PrintToString(events);
    EXPECT_TRUE(Seen("DeleteDone 550 " + cycle.back()));
    Pump(200);
    EXPECT_EQ(peer.Commands().back(), "NLST -al") << "nothing more after the loop was seen";
    EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
  }
}

// The listing option that follows links ("-alL") is not used for a deletion: a link to a
// folder outside the tree is deleted as a link, and nothing is entered through it.
TEST_F(TreeDeletion, LinksAreDeletedAsLinks) {
  const std::string listing =
      "lrwxrwxrwx 1 u g 4 Jan  1  2020 out -> /etc\r\n"
      "-rw-r--r-- 1 u g 10 Jan  1  2020 a.txt\r\n";
  ScriptedFtpServer peer(
      {Then({LoginSteps(),
             Listed("/t", "NLST -al", listing),
             {E("DELE out"), R("250 ok"), E("DELE a.txt"), R("250 ok")},
             Listed("/", "NLST -al", "drwxr-xr-x 3 u g 4096 Jan  1  2020 t\r\n", true),
             {E("RMD t"), R("250 ok"), {Step::Hang}}})});
  ASSERT_TRUE(LogIn(peer.Port()));
  events.clear();
  DeleteTree("/t");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Seen("DeleteDone 0 out"));
  EXPECT_TRUE(Seen("DeleteDone 0 t"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

}  // namespace
}  // namespace kaminex::test
