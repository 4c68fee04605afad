#include "config/QuickConnect.h"

#include <gtest/gtest.h>

#include "config/ConfigTestUtil.h"
#include "config/TlsChoice.h"

namespace kaminex {
namespace {

TEST(QuickConnectTest, AddressSyntax) {
  const struct {
    const char* address;
    const char *host, *user, *pass, *dir, *file, *name;
  } cases[] = {
      {"ftp://taro:se:cret@ftp.example.jp/pub/dir/file.txt", "ftp.example.jp", "taro", "se:cret",
       "/pub/dir", "file.txt", "taro@ftp.example.jp"},
      {"ftp.example.jp", "ftp.example.jp", "boxuser", "boxpass", "", "", "ftp.example.jp"},
      {"FTP://h/pub/", "h", "boxuser", "boxpass", "/pub/", "", "h"},
      {"h/file.txt", "h", "boxuser", "boxpass", "/", "file.txt", "h"},
      {"u@h/a.b/c", "h", "u", "", "/a.b/c", "", "u@h"},
      {"h/a.b/", "h", "boxuser", "boxpass", "/a.b/", "", "h"},
      // Read as every ftp:// address: escapes, the last "@", a port, an IPv6 host.
      {"ftp://a%40b:p@ss@h/%E6%97%A5.txt", "h", "a@b", "p@ss", "/", "日.txt", "a@b@h"},
      {"ftp://[::1]:2121/pub/", "::1", "boxuser", "boxpass", "/pub/", "", "[::1]:2121"},
      {"http://h/x", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const TQuickTarget t = ParseQuickAddress(c.address, "boxuser", "boxpass");
    EXPECT_EQ(t.Host, c.host) << c.address;
    EXPECT_EQ(t.User, c.user) << c.address;
    EXPECT_EQ(t.Pass, c.pass) << c.address;
    EXPECT_EQ(t.HostDir, c.dir) << c.address;
    EXPECT_EQ(t.SelectFile, c.file) << c.address;
    EXPECT_EQ(t.HostName, c.name) << c.address;
    EXPECT_EQ(CheckQuickTarget(t).empty(), *c.host != '\0') << c.address;
  }
  EXPECT_EQ(CheckQuickTarget(ParseQuickAddress("", "u", "p")),
            "接続先のアドレスが指定されていません");
}

TEST(QuickConnectTest, HistoryKeepsFifteenDistinctAddresses) {
  std::vector<std::string> h;
  AddQuickHistory(h, "a");
  AddQuickHistory(h, "a");
  AddQuickHistory(h, "");
  EXPECT_EQ(h, std::vector<std::string>{"a"});
  for (int i = 1; i < 15; ++i)
    AddQuickHistory(h, "h" + std::to_string(i));
  EXPECT_EQ(h.size(), 15u);
  EXPECT_EQ(h.back(), "a");
  AddQuickHistory(h, "h16");  // the 16th distinct address pushes out the oldest
  EXPECT_EQ(h.size(), 15u);
  EXPECT_EQ(h.front(), "h16");
  EXPECT_EQ(h.back(), "h1");
  AddQuickHistory(h, "h5");  // an older one moves to the front, once
  EXPECT_EQ(h.front(), "h5");
  EXPECT_EQ(std::count(h.begin(), h.end(), "h5"), 1);
  EXPECT_EQ(h.size(), 15u);

  // Stored in its own section, erased first so that a shorter list leaves no stale items.
  test::TempDir dir;
  TIniGT ini;
  ini.SetDefaultDir(TDefaultDir::ddNone);
  ini.SetFileName(dir.File("Kaminex.ini"));
  SaveQuickHistory(ini, h);
  SaveQuickHistory(ini, {"only"});
  EXPECT_EQ(LoadQuickHistory(ini), std::vector<std::string>{"only"});
  EXPECT_EQ(test::ReadBytes(ini.FileName()).find("Items.1"), std::string::npos);
}

// No history keeps a password: the address goes in without it, and a file written by an
// older version loses it on loading and on the next save.
TEST(QuickConnectTest, HistoryNeverKeepsAPassword) {
  const struct {
    const char* address;
    const char* stored;
  } cases[] = {
      {"ftp://taro:s3cret@example.jp/pub", "ftp://taro@example.jp/pub"},
      {"taro:s3cret@example.jp:2121", "taro@example.jp:2121"},
      {"ftp://taro:p@ss:w@rd@example.jp/a@b", "ftp://taro@example.jp/a@b"},  // the last "@"
      {"ftp://taro:@example.jp", "ftp://taro@example.jp"},
      {"ftp://taro@example.jp/x:y", "ftp://taro@example.jp/x:y"},
      {"example.jp:21/a:b@c", "example.jp:21/a:b@c"},  // "@" only in the path
      {"ftp://[::1]:2121/", "ftp://[::1]:2121/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(WithoutPassword(c.address), c.stored);
    std::vector<std::string> h;
    AddQuickHistory(h, c.address);
    EXPECT_EQ(h, std::vector<std::string>{c.stored});
  }

  test::TempDir dir;
  TIniGT ini;
  ini.SetDefaultDir(TDefaultDir::ddNone);
  ini.SetFileName(dir.File("Kaminex.ini"));
  // As an older version wrote it.
  ini.WriteStrings("QuickHosts", "Items",
                   {"ftp://taro:s3cret@example.jp/", "ftp://taro@example.jp/"});
  const std::vector<std::string> loaded = LoadQuickHistory(ini);
  EXPECT_EQ(loaded, std::vector<std::string>{"ftp://taro@example.jp/"});
  SaveQuickHistory(ini, {"ftp://jiro:pw2@example.jp/", "ftp://taro:s3cret@example.jp/"});
  const std::string text = test::ReadBytes(ini.FileName());
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("pw2"), std::string::npos);
  EXPECT_EQ(LoadQuickHistory(ini),
            (std::vector<std::string>{"ftp://jiro@example.jp/", "ftp://taro@example.jp/"}));
}

TEST(QuickConnectTest, FillsTheQuickRecord) {
  ThostData d;
  d.HomeDir = "/stale";
  d.LocalDir = "/stale";
  d.Reconnect = true;
  const TQuickTarget t = ParseQuickAddress("u:p@h/pub/x.txt", "", "");
  FillQuickHostData(d, t, "2121", true, false, 3);
  EXPECT_EQ(d.Host, "h");
  EXPECT_EQ(d.User, "u");
  EXPECT_EQ(d.Pass, "p");
  EXPECT_EQ(d.HostDir, "/pub");
  EXPECT_EQ(d.HostName, "u@h");
  EXPECT_EQ(d.LocalDir, "");
  EXPECT_EQ(d.HomeDir, "");
  EXPECT_EQ(d.Port, 2121);
  EXPECT_EQ(d.AttribCmd, "SITE CHMOD");
  EXPECT_EQ(d.ListOption, "-alL");
  EXPECT_TRUE(d.FireWall && d.UseList && d.Quick && d.SaveCache && d.OnlyTree && d.MirrorConfirm);
  EXPECT_FALSE(d.Pasv || d.Reconnect || d.NotFullPath || d.KeepTimeStamp || d.NotSubDir);
  EXPECT_EQ(d.AfterQueue, 3);
  FillQuickHostData(d, t, "x", false, true, 0);
  EXPECT_EQ(d.Port, 21);
  // A port in the address wins over the box.
  FillQuickHostData(d, ParseQuickAddress("h:990/", "", ""), "2121", false, false, 0);
  EXPECT_EQ(d.Port, 990);
}

// "ftps://" is implicit TLS on 990 whatever the boxes say; the TLS box alone moves the port
// only off the plain default.
TEST(QuickConnectTest, TlsFromTheAddressAndTheTlsBox) {
  const struct {
    const char* address;
    const char* portBox;
    int tlsBox;
    int port, tls;
  } cases[] = {
      {"ftps://h/", "21", 0, 990, 3},
      {"FTPS://u:p@h:2990/pub/", "21", 2, 2990, 3},
      {"ftps://h/", "2121", 0, 2121, 3},
      {"h", "21", 3, 990, 3},
      {"h", "", 3, 990, 3},
      {"h", "2990", 3, 2990, 3},
      {"ftp://h", "21", 2, 21, 2},
      {"h", "21", 1, 21, 1},
      {"h", "21", 7, 990, 3},  // a stored index out of range is held to the captions
  };
  for (const auto& c : cases) {
    ThostData d;
    FillQuickHostData(d, ParseQuickAddress(c.address, "", ""), c.portBox, false, true, 0, c.tlsBox);
    EXPECT_EQ(d.Port, c.port) << c.address << " " << c.portBox << " " << c.tlsBox;
    EXPECT_EQ(d.TlsMode, c.tls) << c.address << " " << c.portBox << " " << c.tlsBox;
    EXPECT_EQ(d.Host, "h") << c.address;
  }
  EXPECT_EQ(QuickTlsModeOf("ftps://h", 0), 3);
  EXPECT_EQ(QuickTlsModeOf("FTPS://h", 2), 3);
  EXPECT_EQ(QuickTlsModeOf("ftp://h", 3), 0);
  EXPECT_EQ(QuickTlsModeOf("ftp://h", 2), 2);
  EXPECT_EQ(QuickTlsModeOf("h", 3), 3);
  EXPECT_EQ(QuickTlsModeOf("u@h/ftps://x", 1), 1);
}

TEST(QuickConnectTest, ImplicitTlsProposesItsPortAndGivesItBack) {
  const struct {
    const char* port;
    int from, to;
    const char* proposed;
  } cases[] = {
      {"21", 0, 3, "990"},  {"", 2, 3, "990"},    {" 21 ", 1, 3, "990"},  {"2121", 0, 3, "2121"},
      {"990", 3, 0, "21"},  {"990", 3, 2, "21"},  {"2990", 3, 0, "2990"}, {"21", 0, 2, "21"},
      {"990", 1, 2, "990"}, {"abc", 0, 3, "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProposedTlsPort(c.port, c.from, c.to), c.proposed)
        << "'" << c.port << "' " << c.from << "->" << c.to;
}

TEST(QuickConnectTest, BoxesFromACommandLineAddress) {
  const struct {
    const char *url, *address, *user, *pass;
  } cases[] = {
      {"host/pub", "host/pub", "anonymous", "me@x"},
      {"taro@host/pub", "host/pub", "taro", "me@x"},
      {"taro:pw@host", "host", "taro", "pw"},
      {"host/a@b", "host/a@b", "anonymous", "me@x"},  // "@" only counts before the first "/"
      {"a%40b:p@w@host/x", "host/x", "a@b", "p@w"},   // escapes, and the last "@" of the user part
  };
  for (const auto& c : cases) {
    const TQuickBoxes b = QuickBoxesFromUrl(c.url, "anonymous", "me@x");
    EXPECT_EQ(b.Address, c.address) << c.url;
    EXPECT_EQ(b.User, c.user) << c.url;
    EXPECT_EQ(b.Pass, c.pass) << c.url;
  }
}

}  // namespace
}  // namespace kaminex
