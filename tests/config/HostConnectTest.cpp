/*
 * Tests the steps before a connection. CheckConnectHost returns an empty string when a host can be
 * used and a message otherwise. FillHostData and ApplyHostSettings copy a stored host into the
 * connection data. FindHostByName looks a host up by its name or by a group path.
 */
#include "config/HostConnect.h"

#include <gtest/gtest.h>

namespace kaminex {
namespace {

TEST(HostConnectTest, ChecksOfConnect) {
  THost h;
  h.Host = "ftp.example.jp";
  h.Port = "21";
  EXPECT_EQ(CheckConnectHost(&h), "");
  EXPECT_EQ(CheckConnectHost(nullptr), "接続先が選択されていません");
  // Empty, non-numeric, partly numeric and overflowing ports all give the same message.
  for (const char* port : {"", "abc", "21x", "99999999999"}) {
    h.Port = port;
    EXPECT_EQ(CheckConnectHost(&h), "Portを決定できません") << port;
  }
  h.Host = "";  // the address is checked before the port
  EXPECT_EQ(CheckConnectHost(&h), "接続先のアドレスが指定されていません");
}

TEST(HostConnectTest, FillFromHost) {
  THost h;
  h.HostName = "name";
  h.Host = "addr";
  h.Port = "2121";
  h.User = "taro";
  h.Pass = "pw";
  h.HostDir = "/pub";
  h.LocalDir = "/home";
  h.AttribCmd = "SITE CHMOD";
  h.ListOption = "-la";
  h.TimeDiff = 30;
  h.NameCode = 1;
  h.FileCode = 2;
  h.Pasv = h.UseList = h.SaveCache = h.NotSubDir = h.Reserved2 = true;
  h.AfterQueue = 3;

  ThostData d;
  d.HomeDir = "/old/home";
  // These session fields are set beforehand: FillHostData clears them, while ApplyHostSettings
  // below keeps them.
  d.Reconnect = d.Quick = d.IgnoreCase = d.Flag = true;
  d.Text = "x";
  FillHostData(d, h, "me@example.jp");
  EXPECT_EQ(d.User, "taro");
  EXPECT_EQ(d.Pass, "pw");
  EXPECT_EQ(d.Port, 2121);
  EXPECT_EQ(d.HostName, "name");
  EXPECT_EQ(d.ListOption, "-la");
  EXPECT_EQ(d.TimeDiff, 30);
  EXPECT_EQ(d.FileCode, 2);
  EXPECT_TRUE(d.Pasv && d.UseList && d.SaveCache && d.NotSubDir && d.Reserved2);
  EXPECT_FALSE(d.FireWall || d.OnlyTree || d.MirrorConfirm);
  EXPECT_EQ(d.AfterQueue, 3);
  EXPECT_EQ(d.HomeDir, "");
  EXPECT_EQ(d.Text, "");
  EXPECT_FALSE(d.Reconnect || d.Quick || d.IgnoreCase || d.Flag);

  // An anonymous host logs in as anonymous, with the given mail address as its password, in place
  // of the stored user and password.
  h.Anonymous = true;
  FillHostData(d, h, "me@example.jp");
  EXPECT_EQ(d.User, "anonymous");
  EXPECT_EQ(d.Pass, "me@example.jp");

  // Applied to the connection in use: the session's own fields stay.
  d.HomeDir = "/home/taro";
  d.Reconnect = d.IgnoreCase = true;
  h.TimeDiff = -60;
  ApplyHostSettings(d, h, "me@example.jp");
  EXPECT_EQ(d.TimeDiff, -60);
  EXPECT_EQ(d.HomeDir, "/home/taro");
  EXPECT_TRUE(d.Reconnect && d.IgnoreCase);
}

TEST(HostConnectTest, FindByNameAndPath) {
  THostTree tree;
  THost h;
  h.HostName = "h2";
  THostNode* topH2 = tree.AppendHost(h);
  THostNode* g = tree.AppendGroup("G");
  THostNode* inG = tree.AppendHost(h, g);
  THostNode* sub = tree.AppendGroup("S", g);
  h.HostName = "deep";
  THostNode* deep = tree.AppendHost(h, sub);
  tree.AppendGroup("h3");

  // A leading slash makes the name a path of group captions that ends in a host, with empty
  // segments skipped. A bare name finds the first host with that caption in tree order, at any
  // depth. Groups are never returned.
  const struct {
    const char* name;
    THostNode* want;
  } cases[] = {
      {"/G/h2", inG},      {"h2", topH2},        {"/G", nullptr},    {"/G/", nullptr},
      {"/G/S/deep", deep}, {"/G//S/deep", deep}, {"/X/h2", nullptr}, {"/G/nope", nullptr},
      {"deep", deep},      {"h3", nullptr},      {"", nullptr},      {"/h2", topH2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindHostByName(tree, c.name), c.want) << c.name;
}

}  // namespace
}  // namespace kaminex
