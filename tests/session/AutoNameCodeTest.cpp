// The name code "自動" against the real servers: FEAT decides after the log-in. pyftpdlib and
// Pure-FTPd list UTF8 (and get OPTS UTF8 ON); vsftpd and ProFTPD as configured here do not.
// On a UTF-8 server, names in and outside Shift_JIS are listed and fetched byte for byte.
#include "SessionFixture.h"

namespace kaminex::test {
namespace {

struct AutoCase {
  const char* server;
  int code;  // the name code the session decides on
};

class AutoNameCode : public SessionFixture, public ::testing::WithParamInterface<AutoCase> {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    const std::string key = GetParam().server;
    KX_SKIP_WITHOUT_SERVERS(servers, (key + "_port").c_str());
    folder = std::string("kx-auto-") + std::to_string(::getpid());
    local = servers.Get(key + "_root") + "/" + folder;
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(local);
  }
  void TearDown() override {
    if (!local.empty()) std::filesystem::remove_all(local);
    SessionFixture::TearDown();
  }
  ServerHarness servers;
  std::string folder, local;
};

std::string Name(const ::testing::TestParamInfo<AutoCase>& info) {
  return info.param.server;
}

TEST_P(AutoNameCode, FeatDecides) {
  const std::string key = GetParam().server;
  // Japanese in Shift_JIS's range, and a character it lacks.
  const std::string kanji = "日本語の名前.txt";
  const std::string beyond = "絵文字😀.txt";
  WriteFile(local + "/" + kanji, "kanji");
  WriteFile(local + "/" + beyond, "beyond");
  if (key == "vsftpd") {
    ASSERT_TRUE(servers.GiveToVsftpdUser(local));
  }
  cfg.LearnFeatures = true;
  cfg.UseList = true;
  cfg.NameCode = 5;  // 自動
  ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                    servers.Get(key + "_password")));
  EXPECT_EQ(s->NameCode(), GetParam().code);
  EXPECT_EQ(StatusSeen("> OPTS UTF8 ON"), GetParam().code == 4);
  EXPECT_TRUE(StatusSeen("> FEAT"));
  if (GetParam().code != 4) return;

  p.RemoteDir = "/" + folder;
  p.ActionText = "RefreshNodeData";
  s->QueueList(p, true);
  ASSERT_TRUE(Settle());
  EXPECT_NE(FindRemoteEntry(s->Listing, kanji), nullptr);
  EXPECT_NE(FindRemoteEntry(s->Listing, beyond), nullptr);

  p.RemoteDir = "/" + folder;
  p.RemoteName = beyond;
  p.LocalDir = dir.string();
  p.LocalName = beyond;
  p.Binary = true;
  p.Resume = 0;
  p.ActionText = "GetFile ";
  Queue(PlanGet(p, Ctx()));
  s->RunNext();
  ASSERT_TRUE(Settle(20000));
  EXPECT_EQ(ReadFile(Path(beyond)), "beyond");
}

INSTANTIATE_TEST_SUITE_P(Servers, AutoNameCode,
                         ::testing::Values(AutoCase{"vsftpd", 0}, AutoCase{"pyftpd", 4},
                                           AutoCase{"proftpd", 0}, AutoCase{"pureftpd", 4}),
                         Name);

}  // namespace
}  // namespace kaminex::test

namespace kaminex::test {
namespace {

// The facts a listing needs are switched on only when the server offers them switched off.
TEST(MlstOptions, AsksForOfferedFactsThatAreOff) {
  const struct {
    std::vector<std::pair<std::string, std::string>> lines;
    const char* expected;
  } cases[] = {
      {{}, ""},
      {{{"MLST", "type*;size*;modify*;unix.mode*;"}}, ""},
      {{{"MLST", "type*;perm*;size*;modify*;unique*;unix.mode;unix.uid;unix.gid;"}},
       "OPTS MLST type;perm;size;modify;unix.mode;unix.uid;unix.gid;"},
      {{{"MLST", "Type*;Size*;UNIX.mode;lang;"}}, "OPTS MLST Type;Size;UNIX.mode;"},
  };
  for (const auto& c : cases) {
    TFtpFeatures features;
    features.Known = true;
    features.Lines = c.lines;
    EXPECT_EQ(MlstOptions(features), c.expected);
  }
}

}  // namespace
}  // namespace kaminex::test
