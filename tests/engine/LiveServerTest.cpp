// The engine against vsftpd and pyftpdlib on loopback, in passive and in active mode.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>

#include "engine/LiveFixture.h"

namespace kaminex::test {
namespace {

// One server and one mode for each instance; the server name is handed to UseServer, which reads
// that server's "_port", "_user", "_password" and "_root" entries from the harness.
struct LiveCase {
  const char* server;
  bool passive;
};

// Every test of this fixture runs once for each entry of kCases, so one test body checks each
// server in passive and in active mode.
class LiveServer : public LiveFixture, public ::testing::WithParamInterface<LiveCase> {
 protected:
  void SetUp() override {
    // A server the harness does not have skips the test instead of failing it, and the remaining
    // set-up steps are not run for it.
    if (!UseServer(GetParam().server)) GTEST_SKIP() << skipWhy;
    ftp.SetPassive(GetParam().passive);
    // Comes after UseServer because LockServer decides by the name UseServer stored; only "pyftpd"
    // tests take the lock, and it is held until the fixture is destroyed.
    LockServer();
    ftp.Timeout = 30;
    // Every shown line is kept, so that TearDown can print the dialogue of a failed test and Shown
    // can look for an exact command or notice.
    ftp.OnDisplay = [this](TCustomFtpCli*, std::string& msg) { lines.push_back(msg); };
  }
  void TearDown() override {
    // The recorded dialogue goes to stderr only for a failed test, so passing runs stay quiet.
    if (HasFailure())
      for (const auto& l : lines)
        std::fprintf(stderr, "  | %s\n", l.c_str());
    // Removes the local folder and the test's folder under the server root.
    LiveFixture::TearDown();
  }
  // Whole-line match only: a shown line that merely starts with the text does not count.
  bool Shown(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::vector<std::string> lines;
};

// Instance suffix, e.g. {"vsftpd", false} gives "vsftpdActive".
std::string Name(const ::testing::TestParamInfo<LiveCase>& info) {
  return std::string(info.param.server) + (info.param.passive ? "Passive" : "Active");
}

// Four servers times two modes gives eight instances of each test.
const auto kCases = ::testing::Values(LiveCase{"vsftpd", true}, LiveCase{"vsftpd", false},
                                      LiveCase{"pyftpd", true}, LiveCase{"pyftpd", false},
                                      LiveCase{"proftpd", true}, LiveCase{"proftpd", false},
                                      LiveCase{"pureftpd", true}, LiveCase{"pureftpd", false});

TEST_P(LiveServer, DirectoryAndFileCommands) {
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  ASSERT_TRUE(ftp.Pwd());
  // The parameterised test name holds a '/', which UseServer turns into '-', so the folder is one
  // path component; it must close the quoted path of the PWD reply.
  EXPECT_NE(ftp.LastReply().find("/" + remoteDir + "\""), std::string::npos) << ftp.LastReply();

  ftp.SetHostFileName("sub");
  ASSERT_TRUE(ftp.Mkd()) << ftp.ErrorMessage();
  EXPECT_TRUE(std::filesystem::is_directory(Remote("sub")));
  ftp.SetHostDirName("sub");
  ASSERT_TRUE(ftp.Cwd());
  ASSERT_TRUE(ftp.Cdup());
  ftp.SetHostDirName("no-such-dir");
  EXPECT_FALSE(ftp.Cwd());
  // The error message starts with the server's reply code.
  EXPECT_EQ(ftp.ErrorMessage().substr(0, 3), "550");

  WriteFile(Local("a.txt"), "hello\r\n");
  ASSERT_TRUE(Upload(Local("a.txt"), "a.txt")) << ftp.ErrorMessage();
  ftp.SetHostFileName("a.txt");
  // Rename takes the old name from the host file name and the new one from the local file name, as
  // the checks on the server root below show.
  ftp.SetLocalFileName("b.txt");
  ASSERT_TRUE(ftp.Rename()) << ftp.ErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(Remote("b.txt")));
  EXPECT_FALSE(std::filesystem::exists(Remote("a.txt")));

  // Quote sends the local file name as the raw command line.
  ftp.SetLocalFileName("NOOP");
  EXPECT_TRUE(ftp.Quote());
  ftp.SetLocalFileName("SITE NO-SUCH-THING");
  EXPECT_FALSE(ftp.Quote());
  // The refused SITE command leaves its reply code, 500 or above, in RequestResult.
  EXPECT_GE(ftp.RequestResult(), 500);
  EXPECT_TRUE(ftp.TypeAscii());
  EXPECT_TRUE(ftp.TypeBinary());

  ftp.SetHostFileName("b.txt");
  ASSERT_TRUE(ftp.Dele()) << ftp.ErrorMessage();
  EXPECT_FALSE(std::filesystem::exists(Remote("b.txt")));
  // The second DELE must fail since the first one removed the file.
  EXPECT_FALSE(ftp.Dele());  // gone already
  ftp.SetHostFileName("sub");
  ASSERT_TRUE(ftp.Rmd()) << ftp.ErrorMessage();
  EXPECT_FALSE(std::filesystem::exists(Remote("sub")));

  ASSERT_TRUE(ftp.Quit());
  EXPECT_FALSE(ftp.Connected());
}

TEST_P(LiveServer, TransfersAndListings) {
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  // Its size, 777777 bytes, is looked for in the LIST output below as the size column, and must be
  // missing from NLST's names-only output.
  const std::string small = Varied(777777, 3);
  WriteFile(Local("small"), small);
  WriteFile(Local("empty"), "");
  ASSERT_TRUE(Upload(Local("small"), "small.bin")) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Remote("small.bin")) == small);
  ASSERT_TRUE(Upload(Local("empty"), "empty.bin")) << ftp.ErrorMessage();
  EXPECT_TRUE(std::filesystem::exists(Remote("empty.bin")));
  EXPECT_EQ(std::filesystem::file_size(Remote("empty.bin")), 0u);

  // An empty host file name lists the current folder, the test's own.
  ftp.SetHostFileName("");
  ftp.SetLocalFileName(Local("list"));
  ASSERT_TRUE(ftp.PortList()) << ftp.ErrorMessage();
  std::string list = ReadFile(Local("list"));
  EXPECT_NE(list.find("small.bin"), std::string::npos) << list;
  EXPECT_NE(list.find("777777"), std::string::npos) << list;
  ASSERT_TRUE(ftp.PortNlst()) << ftp.ErrorMessage();
  std::string names = ReadFile(Local("list"));
  EXPECT_NE(names.find("empty.bin"), std::string::npos) << names;
  EXPECT_EQ(names.find("777777"), std::string::npos) << names;

  ASSERT_TRUE(Download("small.bin", Local("small.back"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("small.back")) == small);
  ASSERT_TRUE(Download("empty.bin", Local("empty.back"))) << ftp.ErrorMessage();
  EXPECT_EQ(std::filesystem::file_size(Local("empty.back")), 0u);
  // The local file is closed again after each finished download.
  EXPECT_FALSE(ftp.LocalFileOpen());

  // A file the server does not have: the request fails with the server's code.
  EXPECT_FALSE(Download("missing.bin", Local("missing")));
  EXPECT_EQ(ftp.ErrorMessage().substr(0, 1), "5") << ftp.ErrorMessage();
  // Even a failed download leaves no local file open.
  EXPECT_FALSE(ftp.LocalFileOpen());
}

// A download cut off by the local disk (a file-size limit stands in for a full disk), then
// resumed from the local size; an upload resumed by appending the rest.
TEST_P(LiveServer, InterruptedTransfersResume) {
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  const std::string data = Varied(5 * 1024 * 1024 + 123, 7);
  PlaceOnServer("big.bin", data);

  // With RLIMIT_FSIZE at 1 MiB, writes past 1048576 bytes fail; SIGXFSZ is ignored so that the
  // write returns an error instead of the signal ending the process.
  const rlim_t cut = 1024 * 1024;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = old;
  limited.rlim_cur = cut;
  setrlimit(RLIMIT_FSIZE, &limited);
  bool ok = Download("big.bin", Local("big.bin"));
  // Limit and handler are restored at once, so later writes of the test are not cut.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Shown("! Error writing local file"));
  EXPECT_EQ(ftp.ErrorMessage().rfind("550 Error writing local file", 0), 0u) << ftp.ErrorMessage();
  // Exactly 1048576 bytes were kept, the position the resumed download must start from.
  ASSERT_EQ(std::filesystem::file_size(Local("big.bin")), cut);

  ASSERT_TRUE(Download("big.bin", Local("big.bin"), true)) << ftp.ErrorMessage();
  // The resume asks the server with REST for the local size, 1048576.
  EXPECT_TRUE(Shown("> REST " + std::to_string(cut)));
  EXPECT_TRUE(ReadFile(Local("big.bin")) == data);

  // Upload: the server holds the first part; APPE sends the rest from that position.
  WriteFile(Local("up.bin"), data);
  PlaceOnServer("up.bin", data.substr(0, 2000000));
  // SetResumeAt(2000000) plus APPE: ByteCount counts only the rest, 5243003 - 2000000 = 3243003
  // bytes.
  ASSERT_TRUE(Upload(Local("up.bin"), "up.bin", 2000000)) << ftp.ErrorMessage();
  EXPECT_EQ(ftp.ByteCount(), static_cast<std::int64_t>(data.size()) - 2000000);
  EXPECT_TRUE(ReadFile(Remote("up.bin")) == data);
}

// A download that replaces a file and is cut off by the local disk (the file-size limit again)
// leaves the old file as it was and nothing beside it; the next one replaces it.
TEST_P(LiveServer, ReplacementCutOffKeepsTheOldFile) {
  ASSERT_TRUE(LogIn()) << ftp.ErrorMessage();
  ASSERT_TRUE(EnterOwnFolder()) << ftp.ErrorMessage();
  const std::string data = Varied(5 * 1024 * 1024 + 123, 9);
  const std::string old = Varied(3 * 1024 * 1024, 4);
  PlaceOnServer("big.bin", data);
  WriteFile(Local("big.bin"), old);

  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit limited = limit;
  // Same 1 MiB limit; the old local file of 3 MiB is larger than the limit.
  limited.rlim_cur = 1024 * 1024;
  setrlimit(RLIMIT_FSIZE, &limited);
  bool ok = Download("big.bin", Local("big.bin"));
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ftp.ErrorMessage().rfind("550 Error writing local file", 0), 0u) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("big.bin")) == old);
  // Only big.bin is in the local folder, so no partial file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local), {}), 1);

  // Without the limit the download replaces the old file.
  ASSERT_TRUE(Download("big.bin", Local("big.bin"))) << ftp.ErrorMessage();
  EXPECT_TRUE(ReadFile(Local("big.bin")) == data);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(local), {}), 1);
}

// Instance names come from Name, e.g. "pyftpdPassive".
INSTANTIATE_TEST_SUITE_P(Servers, LiveServer, kCases, Name);

}  // namespace
}  // namespace kaminex::test
