// The demo INI file that scripts/run.sh writes (scripts/demo/demo_ini.py), read back by the
// program's own loaders: the host lines, the "-c" name it prints, and a rewrite for a new port
// that keeps what the program saved in the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "config/ConfigTestUtil.h"
#include "config/HostConnect.h"
#include "config/HostPrint.h"
#include "config/HostStorage.h"
#include "config/OptionsStore.h"
#include "config/ThostData.h"

namespace kaminex {
namespace {

using test::ReadBytes;
using test::TempDir;

const char* const kSjisHost = "Kaminex デモ (Shift_JIS)";
const char* const kEucHost = "Kaminex デモ (EUC-JP)";

// Runs the script for the file and port; returns what it printed (the "-c" name).
std::string RunDemoIni(const std::string& ini, int port) {
  const std::string command = "python3 '" KAMINEX_SOURCE_DIR "/scripts/demo/demo_ini.py' --ini '" +
                              ini + "' --port " + std::to_string(port);
  FILE* out = popen(command.c_str(), "r");
  if (!out) return "popen failed";
  std::string printed;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out))
    printed += buf;
  const int status = pclose(out);
  EXPECT_EQ(status, 0) << command;
  if (!printed.empty() && printed.back() == '\n') printed.pop_back();
  return printed;
}

THost DemoHost(const char* name, const char* dir, int code, int port) {
  THost h;
  h.HostName = name;
  h.Host = "127.0.0.1";
  h.Port = std::to_string(port);
  h.User = "anonymous";
  h.HostDir = dir;
  h.Anonymous = h.Pasv = h.UseList = h.KeepTimeStamp = h.MirrorConfirm = true;
  h.NameCode = h.FileCode = code;
  h.AttribCmd = "SITE CHMOD";
  h.ListOption = "-alL";
  return h;
}

class DemoIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(path);
  }
  THostTree LoadTree() {
    THostTree tree;
    LoadHostTree(ini, tree);
    return tree;
  }
  TempDir dir;
  std::string path = dir.File("Kaminex.ini");
  TIniGT ini;
};

TEST_F(DemoIniTest, FreshFileHoldsBothDemoHostsAndTheConnectName) {
  EXPECT_EQ(RunDemoIni(path, 40021), kSjisHost);

  TAppOptionsRec options;
  TAppFlagsRec flags;
  TMainLayoutRec layout;
  EXPECT_EQ(LoadOptions(ini, options, flags, layout), kIniVersion);
  const THostTree tree = LoadTree();
  ASSERT_EQ(tree.Nodes().size(), 2u);
  EXPECT_EQ(tree.Nodes()[0]->Host, DemoHost(kSjisHost, "/sjis", 0, 40021));
  EXPECT_EQ(tree.Nodes()[1]->Host, DemoHost(kEucHost, "/euc", 1, 40021));
  EXPECT_EQ(tree.Current(), tree.Nodes()[0]);

  // "-c" with the printed name finds the host, and the connection gets the port as a number.
  const THostNode* found = FindHostByName(tree, kSjisHost);
  ASSERT_EQ(found, tree.Nodes()[0]);
  ThostData data;
  FillHostData(data, found->Host, "guest@example.jp");
  EXPECT_EQ(data.Port, 40021);
  EXPECT_EQ(data.User, "anonymous");
  EXPECT_EQ(data.HostDir, "/sjis");
}

TEST_F(DemoIniTest, NewPortKeepsOptionsOtherHostsAndTheUsersChanges) {
  RunDemoIni(path, 40021);
  // A session of the program: options changed, a group with a host of the user's own added,
  // a demo host edited, the other demo host deleted; all saved as at shutdown.
  TAppOptionsRec options;
  TAppFlagsRec flags;
  TMainLayoutRec layout;
  LoadOptions(ini, options, flags, layout);
  options.MailAddress = "taro@example.jp";
  SaveOptions(ini, options, flags, layout);
  THostTree tree = LoadTree();
  THost own = DemoHost("社内サーバー", "/home/taro", 0, 21);
  own.Host = "ftp.example.jp";
  own.Anonymous = false;
  own.User = "taro";
  THostNode* group = tree.AppendGroup("仕事");
  tree.AppendHost(own, group);
  tree.NodeAt(1)->Host.Pasv = false;
  tree.Delete(tree.NodeAt(0));
  SaveHostTree(ini, tree);

  RunDemoIni(path, 40022);
  const std::string once = ReadBytes(path);
  RunDemoIni(path, 40022);
  EXPECT_EQ(ReadBytes(path), once) << "a second run with the same port changes nothing";

  TAppOptionsRec reread;
  LoadOptions(ini, reread, flags, layout);
  EXPECT_EQ(reread, options);
  const THostTree after = LoadTree();
  const auto nodes = after.Nodes();
  ASSERT_EQ(nodes.size(), 4u);
  THost euc = DemoHost(kEucHost, "/euc", 1, 40022);
  euc.Pasv = false;
  EXPECT_EQ(nodes[0]->Host, euc);
  EXPECT_EQ(nodes[1]->Caption(), "仕事");
  EXPECT_EQ(nodes[2]->Host, own);
  EXPECT_EQ(nodes[2]->Parent, nodes[1]);
  // The deleted demo host comes back at the end, at the top level.
  EXPECT_EQ(nodes[3]->Host, DemoHost(kSjisHost, "/sjis", 0, 40022));
  EXPECT_EQ(nodes[3]->Parent, nullptr);
}

}  // namespace
}  // namespace kaminex
