#include "config/HostStorage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "config/ConfigTestUtil.h"
#include "config/EConfigError.h"
#include "config/HostPrint.h"
#include "config/IniFileCode.h"

namespace kaminex {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Captions, groups, expansion and parents in absolute order: enough to tell two trees apart.
std::string Shape(const THostTree& tree) {
  std::string out;
  for (const THostNode* n : tree.Nodes()) {
    out += n->Caption();
    out += n->IsGroup ? "/g" : "/h";
    out += n->Expanded ? "+" : "-";
    out += std::to_string(n->Parent ? tree.AbsoluteIndex(n->Parent) : -1) + " ";
  }
  return out;
}

THost EveryFieldSet() {
  THost h;
  h.HostName = "開発";
  h.Host = "dev.example.jp";
  h.Port = "2121";
  h.User = "taro";
  h.Pass = " p@ss w|rd ";
  h.HostDir = "/home/taro";
  h.LocalDir = "/home/taro/作業/caf\xE9";  // a folder name of another code, as its bytes
  h.Anonymous = h.Reserved1 = h.FireWall = h.Pasv = h.UseList = h.KeepTimeStamp = true;
  h.SavePosition = h.SaveLocalPosition = h.NotFullPath = h.SavePass = h.SaveCache = true;
  h.MirrorConfirm = h.OnlyTree = h.RasDisconnect = h.NotSubDir = h.Reserved2 = true;
  h.AfterQueue = 4;
  h.TimeDiff = -1440;
  h.NameCode = 4;  // UTF-8
  h.FileCode = 2;
  h.TlsMode = 2;
  h.AttribCmd = "SITE CHMOD2";
  h.ListOption = "-la";
  return h;
}

class HostStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
  }
  TempDir dir;
  TIniGT ini;
};

TEST_F(HostStorageTest, GroupWithOneHostStoredAsTheFormatSays) {
  THostTree tree;
  THostNode* a = tree.AppendGroup("A");
  a->Expanded = true;
  THost b = EveryFieldSet();
  b.HostName = "B";
  tree.AppendHost(b, a);
  SaveHostTree(ini, tree);

  std::vector<std::string> items;
  ini.ReadStrings("Hosts", "Host", items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "A");
  EXPECT_EQ(items[1].rfind("B,dev.example.jp,2121,taro,/home/taro,", 0), 0u);
  EXPECT_EQ(std::count(items[1].begin(), items[1].end(), ','), 30);  // 31 fields
  EXPECT_EQ(ini.ReadString("Hosts", "Parent", ""), "-1,0");
  EXPECT_EQ(ini.ReadString("Hosts", "Expanded", ""), "1,0");
  EXPECT_EQ(ini.ReadInteger("Connect", "Selected", 7), -1);
}

TEST_F(HostStorageTest, TreeWrittenIsReadBackUnchanged) {
  THostTree tree;
  THostNode* g1 = tree.AppendGroup("G1");
  THostNode* g2 = tree.AppendGroup("G2", g1);
  tree.AppendHost(EveryFieldSet(), g2);
  THost plain;
  plain.HostName = "plain";
  plain.Host = "h";
  plain.AttribCmd = "SITE CHMOD";  // empty ones read back as these defaults
  plain.ListOption = "-alL";
  THostNode* top = tree.AppendHost(plain);
  THost noPass = EveryFieldSet();
  noPass.HostName = "nopass";
  noPass.SavePass = false;
  tree.AppendHost(noPass, g1);
  tree.AppendGroup("empty");
  g1->Expanded = true;
  tree.Select(top);
  ini.WriteInteger("Version", "IniVersion", kUtf8IniVersion);  // as the options save leaves it
  SaveHostTree(ini, tree);

  THostTree back;
  LoadHostTree(ini, back);
  EXPECT_EQ(Shape(back), Shape(tree));
  const auto want = tree.Nodes();
  const auto got = back.Nodes();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    THost expected = want[i]->Host;
    if (!expected.SavePass) expected.Pass = "";
    EXPECT_EQ(got[i]->Host, expected) << i;
  }
  EXPECT_EQ(back.AbsoluteIndex(back.Current()), tree.AbsoluteIndex(top));
  EXPECT_EQ(ReadBytes(ini.FileName()).find("p@ss"), std::string::npos);
}

TEST_F(HostStorageTest, WindowsFileWithOldVersionAndNoParents) {
  WriteBytes(ini.FileName(), ReadBytes(test::DataFile("Kaminex-win139.ini")));
  THostTree tree;
  LoadHostTree(ini, tree);
  // All expanded (no Expanded key); the Shift_JIS names read in UTF-8.
  EXPECT_EQ(Shape(tree), "社内サーバ/g+-1 開発機/h+0 ミラー/h+0 公開/g+-1 www/h+3 ");

  const THost& dev = tree.NodeAt(1)->Host;  // 21 fields
  EXPECT_EQ(dev.Host, "dev.example.jp");
  EXPECT_EQ(dev.LocalDir, "C:\\Users\\taro\\work");
  EXPECT_EQ(dev.Pass, "p@ss,w0rd");
  EXPECT_TRUE(dev.SavePass);  // forced below version 140
  EXPECT_EQ(dev.TimeDiff, 540);
  EXPECT_EQ(dev.NameCode, 1);  // lowered below version 151
  EXPECT_EQ(dev.FileCode, 0);
  EXPECT_TRUE(dev.SaveCache);
  EXPECT_TRUE(dev.MirrorConfirm);
  EXPECT_EQ(dev.AfterQueue, 0);
  EXPECT_TRUE(dev.KeepTimeStamp);

  const THost& mir = tree.NodeAt(2)->Host;  // 28 fields, RasDisconnect set
  EXPECT_EQ(mir.AfterQueue, 2);
  EXPECT_TRUE(mir.Anonymous);
  EXPECT_EQ(mir.AttribCmd, "SITE CHMOD");
  EXPECT_EQ(mir.ListOption, "-alL");

  const THost& www = tree.NodeAt(4)->Host;
  EXPECT_EQ(tree.Current(), tree.NodeAt(4));  // Selected=4
  EXPECT_EQ(www.NameCode, 2);
  EXPECT_EQ(www.FileCode, 1);
  EXPECT_EQ(www.AfterQueue, 4);
  EXPECT_EQ(www.TimeDiff, -60);
  EXPECT_EQ(www.ListOption, "-al");

  // Written back (UTF-8, and the current version once the options are saved) and read again:
  // the same.
  SaveHostTree(ini, tree);
  ini.WriteInteger("Version", "IniVersion", kUtf8IniVersion);
  EXPECT_NE(ReadBytes(ini.FileName()).find("Host.1=｢開発機,dev.example.jp,"), std::string::npos);
  THostTree back;
  LoadHostTree(ini, back);
  EXPECT_EQ(Shape(back), Shape(tree));
  for (int i = 0; i < tree.Count(); ++i)
    EXPECT_EQ(back.NodeAt(i)->Host, tree.NodeAt(i)->Host);
}

TEST_F(HostStorageTest, OldFileHostBeforeAnyGroupStaysOnTop) {
  WriteBytes(
      ini.FileName(),
      "[Version]\r\nIniVersion=160\r\n[Hosts]\r\nHost.Count=4\r\n"
      "Host.0=\xA2top,t\xA3\r\nHost.1=\xA2G\xA3\r\nHost.2=\xA2h1,x\xA3\r\nHost.3=\xA2h2,y\xA3\r\n");
  THostTree tree;
  LoadHostTree(ini, tree);
  EXPECT_EQ(Shape(tree), "top/h+-1 G/g+-1 h1/h+1 h2/h+1 ");
  EXPECT_EQ(tree.Current(), nullptr);
}

// Each flag alone, read back in its own column: a swap of two neighbours (passive and LIST,
// say) would otherwise pass every round trip that sets both or neither.
TEST_F(HostStorageTest, EachFlagIsReadBackFromItsOwnColumn) {
  bool THost::*const flags[] = {
      &THost::Anonymous,   &THost::Reserved1,     &THost::FireWall,     &THost::Pasv,
      &THost::UseList,     &THost::KeepTimeStamp, &THost::SavePosition, &THost::SaveLocalPosition,
      &THost::NotFullPath, &THost::SavePass,      &THost::SaveCache,    &THost::MirrorConfirm,
      &THost::OnlyTree,    &THost::RasDisconnect, &THost::NotSubDir,    &THost::Reserved2,
      &THost::FollowPasv,
  };
  for (std::size_t i = 0; i < std::size(flags); ++i) {
    for (bool on : {true, false}) {
      THost h;
      h.HostName = "h";
      h.Host = "a";
      h.AttribCmd = "SITE CHMOD";
      h.ListOption = "-alL";
      for (auto flag : flags)
        h.*flag = !on;
      h.*flags[i] = on;
      h.AfterQueue = h.RasDisconnect ? 2 : 0;
      const THost back = HostFromLine(HostToLine(h), 164);
      EXPECT_EQ(back, h) << "flag " << i << (on ? " alone on" : " alone off") << ": "
                         << HostToLine(h);
    }
  }
}

TEST_F(HostStorageTest, LineFieldsByCount) {
  const struct {
    const char* line;
    int version;
    bool saveCache, mirrorConfirm, savePass;
    int afterQueue, nameCode, fileCode;
    int tlsMode = 0;
  } cases[] = {
      // 21 fields: the later ones default.
      {"h,a,21,u,/,,0,0,0,,,0,0,1,2,,0,0,0,0,1", 163, true, true, false, 0, 2, 1},
      // 28 fields, RasDisconnect (23) set: the older form of "RAS切断".
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,0,0,0,1,0,0,0,0,0", 163, false, false, false, 2, 0, 0},
      // 29 fields: field 29 wins over RasDisconnect.
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,1,0,1,1,0,0,1,0,0,1", 163, true, true, true, 1, 0, 0},
      // Version 150: codes lowered; 139: SavePass forced.
      {"h,a,21,u,/,,0,0,0,,,0,0,1,1,,0,0,0,0,2", 150, true, true, false, 0, 0, 1},
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,0,0", 139, true, true, true, 0, 0, 0},
      // Two fields only.
      {"h,a", 163, true, true, false, 0, 0, 0},
      // Name code 4 is UTF-8, 5 automatic; nothing above it, and no file code above 2.
      {"h,a,21,u,/,,0,0,0,,,0,0,1,4,,0,0,0,0,2", 164, true, true, false, 0, 4, 2},
      {"h,a,21,u,/,,0,0,0,,,0,0,1,5,,0,0,0,0,2", 164, true, true, false, 0, 5, 2},
      {"h,a,21,u,/,,0,0,0,,,0,0,1,6,,0,0,0,0,3", 164, true, true, false, 0, 0, 0},
      // 30 fields (FollowPasv last) are plain FTP; field 31 is the TLS mode, 0 to 3.
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,1,0,1,0,0,0,1,0,0,0,1", 164, true, true, true, 0, 0, 0,
       0},
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,1,0,1,0,0,0,1,0,0,0,1,3", 164, true, true, true, 0, 0, 0,
       3},
      {"h,a,21,u,/,,0,0,0,,,0,0,1,0,,0,0,0,1,0,1,0,0,0,1,0,0,0,1,7", 164, true, true, true, 0, 0, 0,
       0},
  };
  for (const auto& c : cases) {
    const THost h = HostFromLine(c.line, c.version);
    EXPECT_EQ(h.SaveCache, c.saveCache) << c.line;
    EXPECT_EQ(h.MirrorConfirm, c.mirrorConfirm) << c.line;
    EXPECT_EQ(h.SavePass, c.savePass) << c.line;
    EXPECT_EQ(h.AfterQueue, c.afterQueue) << c.line;
    EXPECT_EQ(h.NameCode, c.nameCode) << c.line;
    EXPECT_EQ(h.FileCode, c.fileCode) << c.line;
    EXPECT_EQ(h.TlsMode, c.tlsMode) << c.line;
  }
}

TEST_F(HostStorageTest, CommaInsideAFieldShiftsOldLinesAndIsNotWritten) {
  // An old line with "a,b" as its start directory: every later field moves one place on.
  const THost shifted = HostFromLine("h,host,21,u,/a,b,/local,1,0,30", 163);
  EXPECT_EQ(shifted.HostDir, "/a");
  EXPECT_EQ(shifted.LocalDir, "b");
  EXPECT_EQ(shifted.TimeDiff, 0);  // "1" went to Reserved1, "0" here
  EXPECT_FALSE(shifted.Anonymous);

  // Written by us: the comma becomes "，" and every field stays in its place.
  THostTree tree;
  THost h = EveryFieldSet();
  h.HostDir = "/a,b";
  h.HostName = "x,y";
  tree.AppendHost(h);
  tree.AppendGroup("g,1");
  SaveHostTree(ini, tree);
  THostTree back;
  LoadHostTree(ini, back);
  const THost& got = back.NodeAt(0)->Host;
  EXPECT_EQ(got.HostDir, "/a，b");
  EXPECT_EQ(got.HostName, "x，y");
  EXPECT_EQ(got.ListOption, h.ListOption);
  EXPECT_EQ(got.AfterQueue, h.AfterQueue);
  EXPECT_TRUE(back.NodeAt(1)->IsGroup);
}

TEST_F(HostStorageTest, DamagedFieldsTakeSafeDefaultsAndNothingElseIsLost) {
  WriteBytes(
      ini.FileName(),
      "[Version]\r\nIniVersion=163\r\n[Hosts]\r\nHost.Count=5\r\n"
      "Host.0=\xA2G\xA3\r\n"
      "Host.1=\xA2"
      "bad,a,21,u,/,,0,0,abc,,,0,0,1,z,,0,0,0,0,99,,1,0,0,,0,0,x\xA3\r\n"
      "Host.2=\xA2huge,a,21,u,/,,0,0,99999999999999,,,0,0,1,0,,0,0,0,0,0,1,0,0,0,1,0,0,77\xA3\r\n"
      "Host.3=\xA2range,a,21,u,/,,0,0,-5000,oddpass,,0,0,1,0,,0,0,0,0,0,1,0,0,0,1,0,0,-1\xA3\r\n"
      "Host.4=\xA2good,b,21,u,/,,0,0,15,,,0,0,1,1,,0,0,0,0,2,1,0,0,0,1,0,0,3\xA3\r\n"
      "Hosts.x=1\r\n"
      "Parent=\xA2-1,-1,zz,1,0,7\xA3\r\nExpanded=\xA2"
      "1,x\xA3\r\n"
      "[Connect]\r\nSelected=banana\r\n");
  THostTree tree;
  LoadHostTree(ini, tree);
  // "zz", a host and a missing node as parents are skipped: those nodes stay on top.
  EXPECT_EQ(Shape(tree), "G/g+-1 good/h-0 bad/h--1 huge/h--1 range/h--1 ");
  auto host = [&](const std::string& caption) -> const THost& {
    for (const THostNode* n : tree.Nodes())
      if (n->Caption() == caption) return n->Host;
    throw std::runtime_error("no " + caption);
  };
  EXPECT_EQ(host("bad").TimeDiff, 0);
  EXPECT_EQ(host("bad").NameCode, 0);
  EXPECT_EQ(host("bad").FileCode, 0);
  EXPECT_EQ(host("bad").AfterQueue, 2);  // not a number: by RasDisconnect, as an empty field
  EXPECT_EQ(host("huge").TimeDiff, 0);
  EXPECT_EQ(host("huge").AfterQueue, 0);
  EXPECT_EQ(host("range").TimeDiff, -1440);
  EXPECT_EQ(host("range").Pass, "");
  EXPECT_EQ(host("good").TimeDiff, 15);
  EXPECT_EQ(host("good").AfterQueue, 3);
  EXPECT_EQ(host("good").NameCode, 1);
  EXPECT_EQ(tree.Current(), nullptr);

  SaveHostTree(ini, tree);
  THostTree back;
  LoadHostTree(ini, back);
  EXPECT_EQ(Shape(back), Shape(tree));
  for (int i = 0; i < tree.Count(); ++i)
    EXPECT_EQ(back.NodeAt(i)->Host, tree.NodeAt(i)->Host);
}

TEST_F(HostStorageTest, ParentsThatWouldMakeACycleAreIgnored) {
  WriteBytes(ini.FileName(),
             "[Hosts]\r\nHost.Count=3\r\nHost.0=\xA2"
             "A\xA3\r\nHost.1=\xA2"
             "B\xA3\r\n"
             "Host.2=\xA2h,x\xA3\r\nParent=\xA2"
             "1,0,1\xA3\r\n");
  THostTree tree;
  LoadHostTree(ini, tree);
  // A under B is applied first; B under A would be a cycle and is skipped.
  EXPECT_EQ(tree.Count(), 3);
  EXPECT_EQ(tree.Roots().size(), 1u);
}

TEST_F(HostStorageTest, UnsupportedPasswordStopsBeforeAnythingIsErased) {
  THostTree tree;
  tree.AppendHost(EveryFieldSet());
  SaveHostTree(ini, tree);
  const std::string before = ReadBytes(ini.FileName());

  THost bad = EveryFieldSet();
  bad.Pass = "パス";
  tree.AppendHost(bad);
  EXPECT_THROW(SaveHostTree(ini, tree), EConfigError);
  EXPECT_EQ(ReadBytes(ini.FileName()), before);

  bad.SavePass = false;  // not stored, so nothing to encode
  tree.NodeAt(1)->Host = bad;
  SaveHostTree(ini, tree);
  THostTree back;
  LoadHostTree(ini, back);
  EXPECT_EQ(back.Count(), 2);
}

TEST_F(HostStorageTest, LongParentAndExpandedTextsSurvive) {
  // A chain of 700 groups: the Parent text alone is far past the 2047 bytes a value can hold.
  THostTree tree;
  THostNode* parent = nullptr;
  for (int i = 0; i < 700; ++i) {
    parent = tree.AppendGroup("g" + std::to_string(i), parent);
    parent->Expanded = i % 3 == 0;
  }
  THost h;
  h.HostName = "leaf";
  h.Host = "x";
  tree.AppendHost(h, parent);
  SaveHostTree(ini, tree);
  EXPECT_GT(ReadBytes(ini.FileName()).find("Parent.1="), 0u);

  THostTree back;
  LoadHostTree(ini, back);
  EXPECT_EQ(Shape(back), Shape(tree));
}

TEST_F(HostStorageTest, EmptyListGivesEmptyTree) {
  THostTree tree;
  tree.AppendGroup("stale");
  LoadHostTree(ini, tree);
  EXPECT_TRUE(tree.Empty());
}

}  // namespace
}  // namespace kaminex
