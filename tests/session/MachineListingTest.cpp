// Listings by MLSD when FEAT lists MLST: exact sizes, kinds and times to the second from the
// real servers that offer it (vsftpd does not: LIST there), and a server that offers MLST but
// refuses MLSD (LIST for the rest of the connection).
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "SessionFixture.h"

namespace kaminex::test {
namespace {

// The parameter is a server key, and the harness settings are looked up by that key plus a suffix
// (_port, _root, _user, _password), so a server added to the list below needs all four settings.
class MachineListing : public SessionFixture, public ::testing::WithParamInterface<std::string> {};

// Builds a folder holding a 70000-byte file and a subfolder directly in the server's root on disk,
// lists it through the session, then checks size and kind, and the exact modify time where MLSD
// was used.
TEST_P(MachineListing, ExactSizesAndTimes) {
  ServerHarness servers;
  const std::string key = GetParam();
  KX_SKIP_WITHOUT_SERVERS(servers, (key + "_port").c_str());
  // The process id keeps parallel runs apart, and remove_all first clears anything an aborted run
  // left behind.
  const std::string folder = "kx-mlsd-" + std::to_string(::getpid());
  const std::string local = servers.Get(key + "_root") + "/" + folder;
  std::filesystem::remove_all(local);
  std::filesystem::create_directories(local + "/sub");
  WriteFile(local + "/f.bin", std::string(70000, 'x'));
  // 2024-02-29 13:45:07 UTC, seen in local time.
  const std::time_t stamp = 1709214307;
  // utimensat takes the access time first and the modification time second; zero nanoseconds lets
  // a listing that has only whole seconds match exactly.
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ::utimensat(AT_FDCWD, (local + "/f.bin").c_str(), times, 0);
  if (key == "vsftpd") {
    ASSERT_TRUE(servers.GiveToVsftpdUser(local));
  }
  // UseList is on, yet MLSD is still expected for servers that list MLST, so this setting does not
  // override what FEAT reports.
  cfg.LearnFeatures = true;
  cfg.UseList = true;
  ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                    servers.Get(key + "_password")));
  p.RemoteDir = "/" + folder;
  p.ActionText = "RefreshNodeData";
  s->QueueList(p, true);
  ASSERT_TRUE(Settle());
  // The folder is removed before the assertions, because a failing ASSERT returns early and would
  // otherwise leave it on disk.
  std::filesystem::remove_all(local);
  const bool mlsd = key != "vsftpd";
  // Every key except the one compared here is expected to send MLSD.
  EXPECT_EQ(StatusSeen("> MLSD"), mlsd);
  const TremoteFileData* f = FindRemoteEntry(s->Listing, "f.bin");
  const TremoteFileData* sub = FindRemoteEntry(s->Listing, "sub");
  ASSERT_TRUE(f && sub);
  EXPECT_EQ(f->Size(), "70000");
  EXPECT_EQ(sub->Kind, rkDirectory);
  if (mlsd) {
    std::tm local{};
    // The expected text is the stamp in the machine's local zone, formatted as zero-padded
    // year/month/day hour:minute:second, so the session must convert the listed time to local
    // time.
    localtime_r(&stamp, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S", &local);
    EXPECT_EQ(f->Date(), expected);
  }
}

// The lambda names each instance after its key, which gives test names such as
// Servers/MachineListing.ExactSizesAndTimes/pyftpd.
INSTANTIATE_TEST_SUITE_P(Servers, MachineListing,
                         ::testing::Values("vsftpd", "pyftpd", "proftpd", "pureftpd"),
                         [](const auto& info) { return info.param; });

// A host that keeps time stamps: an upload takes the local file's time along by MFMT where the
// server offers it (vsftpd does not: the file keeps the time of its arrival).
TEST_P(MachineListing, UploadKeepsTheTimeByMfmt) {
  ServerHarness servers;
  const std::string key = GetParam();
  KX_SKIP_WITHOUT_SERVERS(servers, (key + "_port").c_str());
  const std::string folder = "kx-mfmt-" + std::to_string(::getpid());
  const std::string local = servers.Get(key + "_root") + "/" + folder;
  std::filesystem::remove_all(local);
  std::filesystem::create_directories(local);
  if (key == "vsftpd") {
    ASSERT_TRUE(servers.GiveToVsftpdUser(local));
  }
  // The source file lives in the fixture's own directory, and only the target folder sits in the
  // server root.
  WriteFile(Path("t.txt"), "stamped");
  const std::time_t stamp = 1709214307;  // 2024-02-29 13:45:07 UTC
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ::utimensat(AT_FDCWD, Path("t.txt").c_str(), times, 0);
  cfg.LearnFeatures = true;
  // With LearnFeatures on, KeepTimeStamp leads to MFMT only where FEAT offers it; the excepted key
  // expects no MFMT and an unchanged arrival time.
  cfg.KeepTimeStamp = true;
  ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                    servers.Get(key + "_password")));
  p.RemoteDir = "/" + folder;
  p.RemoteName = "t.txt";
  p.LocalDir = dir.string();
  p.LocalName = "t.txt";
  p.Binary = true;
  p.Resume = 0;
  p.ActionText = "PutFile ";
  Queue(PlanPut(p, Ctx()));
  s->RunNext();
  ASSERT_TRUE(Settle(20000));
  Pump(300);  // an upload reported before its MFMT ended would report (and send) again
  struct stat st {};
  // stat must run before remove_all, because it reads the time the server actually stored on disk.
  ASSERT_EQ(::stat((local + "/t.txt").c_str(), &st), 0);
  std::filesystem::remove_all(local);
  const bool mfmt = key != "vsftpd";
  // The exact command (the stamp in UTC as digits, then the remote name) must appear once, or
  // never for the excepted key.
  EXPECT_EQ(std::count(status.begin(), status.end(), "> MFMT 20240229134507 t.txt"), mfmt ? 1 : 0);
  EXPECT_EQ(st.st_mtime == stamp, mfmt);
  // Exactly one UploadDone with code 0 shows that the upload was not reported a second time.
  EXPECT_EQ(Count("UploadDone 0 /" + folder), 1);
}

// FEAT advertises MLST among a malformed line, and the first listing's MLSD is refused; the
// session must use LIST there and in the next folder without trying MLSD again.
TEST_F(MachineListing, RefusedMlsdTurnsToList) {
  // The type only before the first listing: the connection keeps it.
  const auto enter = [](const std::string& dir) {
    if (dir != std::string("/d")) return std::vector<Step>{E("CWD " + dir), R("250 ok")};
    return std::vector<Step>{E("CWD " + dir), R("250 ok"), E("TYPE A"), R("200 ok")};
  };
  // The passive setup and LIST exchange used by both folders, with one Unix-style line on the data
  // connection.
  const std::vector<Step> list = {
      E("PASV"),          {Step::Passive},
      E("LIST"),          R("150 here"),
      {Step::AcceptData}, {Step::SendData, "-rw-r--r-- 1 u g 10 Jan  1  2020 a.txt\r\n"},
      {Step::CloseData},  R("226 done")};
  std::vector<Step> steps = {R("220 scripted"),
                             E("USER u"),
                             R("331 pass"),
                             E("PASS p"),
                             R("230 in"),
                             E("FEAT"),
                             R("211-Features:"),
                             R(" MLST type*;size*;modify*;"),
                             R("garbage, not a feature"),
                             R("211 End"),
                             E("PWD"),
                             R("257 \"/\" is current")};
  // /d gets CWD, TYPE A, a PASV, the refused MLSD, then the LIST exchange; /e gets only CWD and
  // the LIST exchange, so any second MLSD becomes a mismatch.
  for (const char* dir : {"/d", "/e"}) {
    const std::vector<Step> in = enter(dir);
    steps.insert(steps.end(), in.begin(), in.end());
    if (std::string(dir) == "/d")
      steps.insert(steps.end(), {E("PASV"), {Step::Passive}, E("MLSD"), R("500 MLSD not here")});
    steps.insert(steps.end(), list.begin(), list.end());
  }
  // Hang keeps the control connection open and silent after the script, so the session never sees
  // the server close it.
  steps.push_back({Step::Hang});
  ScriptedFtpServer peer({steps});
  cfg.LearnFeatures = true;
  cfg.UseList = true;
  ASSERT_TRUE(LogIn(peer.Port()));
  EXPECT_TRUE(s->Engine().Features().Has("MLST"));
  EXPECT_TRUE(StatusSeen("! FEAT: not a feature line, ignored: garbage, not a feature"));
  for (const char* dir : {"/d", "/e"}) {
    p.RemoteDir = dir;
    p.ActionText = "RefreshNodeData";
    s->QueueList(p, true);
    ASSERT_TRUE(Settle());
    // On failure, the events, the peer's mismatches and the status lines are printed.
    ASSERT_NE(FindRemoteEntry(s->Listing, "a.txt"), nullptr)
        << ::testing::PrintToString(events) << ::testing::PrintToString(peer.Mismatches())
        << ::testing::PrintToString(status);
  }
  // The fallback notice appears once over both listings.
  EXPECT_EQ(Count("Log MLSD は拒否されました (500)。この接続では LIST で一覧を取ります"), 1);
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

}  // namespace
}  // namespace kaminex::test
