// The executor against the real servers: listings, transfers in both types, resume, directory
// changes, remote file operations, tree deletion, abort, and the synchronous mode.
#include <sys/stat.h>

#include "SessionFixture.h"
#include "session/SessionTexts.h"

namespace kaminex::test {
namespace {

// Fixture parameterised by a server key such as "vsftpd". Open reads four harness entries made
// from that key ("_port", "_root", "_user", "_password"), so every value given to
// INSTANTIATE_TEST_SUITE_P needs all four.
class Live : public SessionFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  // Logs in to the server of the parameter with a folder of this test as "remote".
  void Open() {
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "pyftpd_port");
    const std::string key = GetParam();
    // For a parameterised test the name carries the parameter after a slash, so
    // "ListingFetchedAndParsed/vsftpd" becomes the folder "kx-ListingFetchedAndParsed-vsftpd".
    // That gives each test and server its own folder, one path level deep.
    folder = std::string("kx-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : folder) {
      if (c == '/') c = '-';
    }
    // local is the same folder seen through the host's file system, so tests create and check
    // "remote" files directly. remote is that folder as the FTP client names it, relative to the
    // server's root.
    local = servers.Get(key + "_root") + "/" + folder;
    // Clearing what an earlier run left keeps the counts below exact, such as the two-entry
    // listing.
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(local);
    Own();
    remote = "/" + folder;
    // pyftpdlib takes NLST options for a path.
    cfg.UseList = key == "pyftpd";
    ASSERT_TRUE(LogIn(servers.Port(key + "_port"), servers.Get(key + "_user"),
                      servers.Get(key + "_password")));
    // Emptying both records after login means Seen, Count and Sent below see only the test's own
    // actions.
    events.clear();
    status.clear();
  }
  // local stays empty when Open never reached it, for example when the servers are missing, so
  // nothing is removed in that case.
  void TearDown() override {
    if (!local.empty()) std::filesystem::remove_all(local);
    SessionFixture::TearDown();
  }
  // Files put into the server's folder must belong to the server's user.
  void Own() {
    // Only the vsftpd parameter needs this. Tests call Own again after creating files, because
    // files made later belong to the test's user again.
    if (GetParam() == "vsftpd") {
      ASSERT_TRUE(servers.GiveToVsftpdUser(local));
    }
  }
  // Every queued action here runs through this: start the next one and settle with a limit of
  // 30000.
  bool Run() {
    s->RunNext();
    return Settle(30000);
  }
  // p is shared fixture state. Resetting Resume and both sizes on every call keeps a resume set up
  // for one transfer from leaking into the next one.
  void SetTransfer(const std::string& remoteDir, const std::string& remoteName,
                   const std::string& localDir, const std::string& localName, bool binary) {
    p.RemoteDir = remoteDir;
    p.RemoteName = remoteName;
    p.LocalDir = localDir;
    p.LocalName = localName;
    p.Binary = binary;
    p.Resume = 0;
    p.RemoteSize = p.LocalSize = "";
  }
  bool Get(const std::string& remoteName, const std::string& localName, bool binary = true) {
    SetTransfer(remote, remoteName, dir.string(), localName, binary);
    p.ActionText = "GetFile ";
    Queue(PlanGet(p, Ctx()));
    return Run();
  }
  bool Put(const std::string& localName, const std::string& remoteName, bool binary = true) {
    SetTransfer(remote, remoteName, dir.string(), localName, binary);
    p.ActionText = "PutFile RefreshNodeData ";
    Queue(PlanPut(p, Ctx()));
    return Run();
  }
  // Status lines record commands with "> " in front. status.clear() calls in Open and the tests
  // decide which commands still count.
  bool Sent(const std::string& command) const { return StatusSeen("> " + command); }
  std::string Remote(const std::string& name) const { return local + "/" + name; }

  ServerHarness servers;
  std::string folder, local, remote;
};

// Removes every CR so text-type transfers compare by content alone: "line one\r\n" and "line
// one\n" both become "line one\n".
std::string Unix(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST_P(Live, ListingFetchedAndParsed) {
  Open();
  WriteFile(local + "/a.bin", std::string(1234, 'a'));
  std::filesystem::create_directories(local + "/sub");
  Own();
  p.RemoteDir = remote;
  p.ActionText = "RefreshNodeData";
  s->QueueList(p, true);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Seen("ListDone 0 " + remote));
  // The expected command follows the session's own choice for this connection rather than the
  // server key.
  EXPECT_TRUE(Sent(s->ListsWithList() ? "LIST" : "NLST -alL"));
  // The folder holds only a.bin and sub, so two entries means nothing else was reported as an
  // entry.
  ASSERT_EQ(s->Listing.size(), 2u);
  const TremoteFileData* file = FindRemoteEntry(s->Listing, "a.bin");
  const TremoteFileData* sub = FindRemoteEntry(s->Listing, "sub");
  ASSERT_TRUE(file && sub);
  EXPECT_EQ(file->Size(), "1234");
  EXPECT_EQ(file->Kind, rkFile);
  EXPECT_EQ(sub->Kind, rkDirectory);
  EXPECT_EQ(s->ListingDir, remote);
}

TEST_P(Live, TransfersInBinaryAndTextType) {
  Open();
  const std::string binary = Varied(300000, 7);
  // Text with CRLF line ends and non-ASCII bytes. After Unix() it must arrive unchanged in both
  // directions, so text type may change line ends but nothing else.
  const std::string text = "line one\r\nline two\r\n\x83\x65\x83\x4c\x83\x58\x83\x67\r\n";
  WriteFile(Path("up.bin"), binary);
  WriteFile(Path("up.txt"), text);
  ASSERT_TRUE(Put("up.bin", "r.bin"));
  ASSERT_TRUE(Put("up.txt", "r.txt", false));
  EXPECT_TRUE(Seen("UploadDone 0 " + remote));
  // Both uploads report the same remote folder, so the count of 2 proves each finished, not just
  // one.
  EXPECT_EQ(Count("UploadDone 0 " + remote), 2);
  EXPECT_EQ(ReadFile(Remote("r.bin")), binary);
  EXPECT_EQ(Unix(ReadFile(Remote("r.txt"))), Unix(text));
  EXPECT_TRUE(Sent("TYPE I"));
  EXPECT_TRUE(Sent("TYPE A"));
  // The user's own files stay where they were.
  EXPECT_EQ(ReadFile(Path("up.bin")), binary);

  // Cleared so the TYPE checks after the downloads come from the downloads alone.
  status.clear();
  ASSERT_TRUE(Get("r.bin", "down.bin"));
  ASSERT_TRUE(Get("r.txt", "down.txt", false));
  EXPECT_TRUE(Seen("DownloadDone 0 " + Path("down.bin")));
  EXPECT_EQ(ReadFile(Path("down.bin")), binary);
  EXPECT_EQ(Unix(ReadFile(Path("down.txt"))), Unix(text));
  EXPECT_TRUE(Sent("TYPE I") && Sent("TYPE A"));
  EXPECT_TRUE(Seen("Log " + std::string(sessiontext::kNoteDownload) + "down.bin" +
                   sessiontext::kArrow + dir.string()));
}

TEST_P(Live, ResumeInBothDirections) {
  Open();
  const std::string whole = Varied(200000, 3);
  WriteFile(Remote("big.bin"), whole);
  Own();
  // Local holds the first 51200 of 200000 bytes. With Resume=1 the get must send REST 51200, and
  // the file ends whole only if the remaining 148800 bytes land after the existing ones.
  WriteFile(Path("big.bin"), whole.substr(0, 51200));
  SetTransfer(remote, "big.bin", dir.string(), "big.bin", true);
  p.ActionText = "GetFile ";
  p.Resume = 1;
  p.LocalSize = "51200";
  p.RemoteSize = "200000";
  Queue(PlanGet(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Sent("REST 51200"));
  EXPECT_TRUE(Seen("DownloadDone 0 " + Path("big.bin")));
  EXPECT_EQ(ReadFile(Path("big.bin")), whole);
  ASSERT_FALSE(progress.empty());
  // The first progress report already counts the 51200 bytes present before the transfer.
  EXPECT_GE(progress.front().count, 51200);

  // Now the remote copy holds the first 70000 bytes and the local one all 200000. A resumed put
  // goes out as APPE, and the file equals the whole only if bytes from 70000 on were appended.
  WriteFile(Remote("part.bin"), whole.substr(0, 70000));
  Own();
  SetTransfer(remote, "part.bin", dir.string(), "big.bin", true);
  p.ActionText = "PutFile RefreshNodeData ";
  p.Resume = 1;
  p.LocalSize = "200000";
  Queue(PlanPut(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(Sent("APPE part.bin"));
  EXPECT_TRUE(Seen("UploadDone 0 " + remote));
  EXPECT_EQ(ReadFile(Remote("part.bin")), whole);
}

TEST_P(Live, DirectoryChangesByFullPathAndStepByStep) {
  Open();
  std::filesystem::create_directories(local + "/x/y");
  WriteFile(local + "/x/y/f.txt", "deep file");
  Own();
  // Both rounds share one session; the second depends on the first ending at "/".
  for (bool stepwise : {false, true}) {
    SCOPED_TRACE(stepwise ? "NotFullPath" : "full path");
    cfg.NotFullPath = stepwise;
    // Apply hands the changed setting to the live session, so the second round walks step by step
    // without a new login.
    s->Apply(cfg);
    status.clear();
    ASSERT_TRUE(s->CurrentDir == "/" || !stepwise);
    SetTransfer(remote + "/x/y", "f.txt", dir.string(), stepwise ? "2.txt" : "1.txt", true);
    p.ActionText = "GetFile ";
    Queue(PlanGet(p, Ctx()));
    ASSERT_TRUE(Run());
    EXPECT_EQ(s->CurrentDir, remote + "/x/y");
    EXPECT_EQ(ReadFile(Path(stepwise ? "2.txt" : "1.txt")), "deep file");
    if (stepwise) {
      // The stepwise walk asks PWD first and then enters one path part per CWD: the test folder,
      // x, then y.
      EXPECT_TRUE(Sent("PWD") && Sent("CWD x") && Sent("CWD y"));
      EXPECT_TRUE(Sent("CWD " + folder));
    } else {
      EXPECT_TRUE(Sent("CWD " + remote + "/x/y"));
    }
    // Back to the top for the next round.
    p.RemoteDir = "/";
    // Back at "/" so the stepwise round starts its walk from the root.
    Queue(PlanCwd(p, true, Ctx()), true);
    ASSERT_TRUE(Run());
    EXPECT_EQ(s->CurrentDir, "/");
  }
}

TEST_P(Live, RemoteFileOperations) {
  Open();
  WriteFile(Remote("old.txt"), "content");
  WriteFile(Remote("gone.txt"), "x");
  Own();
  p.RemoteDir = remote;
  p.RemoteName = "newdir";
  p.ActionText = "";
  Queue(PlanMkd(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_TRUE(std::filesystem::is_directory(Remote("newdir")));
  p.RemoteName = "old.txt";
  p.LocalName = "new.txt";
  Queue(PlanRename(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_EQ(ReadFile(Remote("new.txt")), "content");
  p.RemoteName = "gone.txt";
  p.ActionText = "DeleFile";
  Queue(PlanDelete(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_FALSE(std::filesystem::exists(Remote("gone.txt")));
  p.RemoteDir = remote;
  p.RemoteName = "newdir";
  // The removal is queued as a bare action with only RemoteName set, not through a Plan function.
  // In the expected events below it is the only action without a DirChanged before it.
  QueueAction(akRmd).RemoteName = "newdir";
  ASSERT_TRUE(Run());
  EXPECT_FALSE(std::filesystem::exists(Remote("newdir")));
  // PlanQuote sends LocalName as the raw command. MDTM of an existing file succeeds, and the
  // unknown XYZZY must come back as QuoteDone 500.
  p.LocalName = "MDTM new.txt";
  p.ActionText = "";
  Queue(PlanQuote(p, true, Ctx()), true);
  ASSERT_TRUE(Run());
  p.LocalName = "XYZZY";
  Queue(PlanQuote(p, true, Ctx()), true);
  ASSERT_TRUE(Run());
  // Exact list: every planned action is preceded by a DirChanged to the folder, and each finished
  // action reports once in queue order.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "DirChanged 0 " + remote, "MkdDone 0 newdir", "DirChanged 0 " + remote,
                        "RenameDone 0", "DirChanged 0 " + remote, "DeleteDone 0 gone.txt",
                        "DeleteDone 0 newdir", "DirChanged 0 " + remote, "QuoteDone 0",
                        "DirChanged 0 " + remote, "QuoteDone 500"}));
}

// The tree goes depth first; a link inside it is removed as a link, never followed.
TEST_P(Live, TreeDeletionRemovesEverythingBelowAndNothingElse) {
  Open();
  const std::string tree = local + "/tree";
  std::filesystem::create_directories(tree + "/s1/s2");
  std::filesystem::create_directories(tree + "/empty");
  std::filesystem::create_directories(local + "/outside");
  // Four files, including one two levels down, so the deletion has to recurse before it can remove
  // s1.
  for (const char* f : {"/f1", "/f2", "/s1/g1", "/s1/s2/h1"})
    WriteFile(tree + f, f);
  WriteFile(local + "/outside/keep", "keep");
  // A directory link out of the tree. If it were followed, outside/keep would be deleted.
  std::filesystem::create_directory_symlink("../outside", tree + "/ln");
  Own();
  int deleted = 0;
  // Counts every completion. The nine expected are f1, f2, g1, h1 and ln, then s2, s1, empty and
  // tree itself.
  s->OnDeleteDone = [&](TActFTP*, int e) {
    EXPECT_EQ(e, 0) << s->LastAction().RemoteName;
    ++deleted;
  };
  p.RemoteDir = remote + "/tree";
  p.ActionText = "DeleDir";
  Queue(PlanDelete(p, Ctx()));
  ASSERT_TRUE(Run());
  EXPECT_FALSE(std::filesystem::exists(tree));
  EXPECT_EQ(ReadFile(local + "/outside/keep"), "keep");
  EXPECT_EQ(deleted, 9);  // five files and links, four directories
  // The owner heard of the parent's refreshed listing last.
  EXPECT_EQ(events.back(), "ListDone 0 " + remote);
}

TEST_P(Live, ReOpenListsEverySubdirectory) {
  Open();
  std::filesystem::create_directories(local + "/a/b/c");
  std::filesystem::create_directories(local + "/a/d");
  WriteFile(local + "/a/file", "f");
  Own();
  p.RemoteDir = remote + "/a";
  p.ActionText = "ReOpen";
  s->QueueList(p, true);
  ASSERT_TRUE(Settle());
  std::vector<std::string> listed;
  // Strips "ListDone 0 " (11 characters) and the remote prefix, so "ListDone 0 /kx-X/a/b" becomes
  // "/a/b".
  for (const auto& e : events)
    if (e.rfind("ListDone 0 ", 0) == 0) listed.push_back(e.substr(11 + remote.size()));
  // The folder opened must come first, but the order of the subdirectory listings is not fixed, so
  // only those are sorted.
  std::sort(listed.begin() + 1, listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"/a", "/a/b", "/a/b/c", "/a/d"}));
}

// An aborted transfer ends through its own completion and leaves the server usable.
TEST_P(Live, AbortedTransfersLeaveTheServerUsable) {
  Open();
  // 512 << 20 is 536870912 bytes. That is large enough that the transfer is still running when the
  // abort arrives. resize_file fills the files with zeros without the test writing them.
  const std::int64_t size = 512ll << 20;
  for (const std::string& path : {Remote("huge.bin"), Path("huge.bin")}) {
    WriteFile(path, "");
    std::filesystem::resize_file(path, size);
  }
  WriteFile(Remote("small.txt"), "small");
  Own();
  for (bool upload : {false, true}) {
    SCOPED_TRACE(upload ? "upload" : "download");
    progress.clear();
    events.clear();
    std::string aborted = "-";
    bool requested = false;
    // The owner's abort command, from the loop as a user's click would come.
    s->OnTransferProgress = [&](TActFTP*, int, std::int64_t, double, std::int64_t,
                                const std::string& kind) {
      // Reacts only to the first non-listing progress report. The upload's refresh listing must
      // not trigger it, and requested keeps a second report from posting another abort.
      if (requested || kind == "list") return;
      requested = true;
      // Posted to the loop rather than called inside the callback, so the abort comes from outside
      // the transfer's own call, as a click would.
      loop.Post([&] { aborted = s->AbortSession(); });
    };
    if (upload) {
      SetTransfer(remote, "up.bin", dir.string(), "huge.bin", true);
      p.ActionText = "PutFile RefreshNodeData ";
      Queue(PlanPut(p, Ctx()));
    } else {
      SetTransfer(remote, "huge.bin", dir.string(), "down.bin", true);
      p.ActionText = "GetFile ";
      Queue(PlanGet(p, Ctx()));
    }
    ASSERT_TRUE(Run());
    EXPECT_TRUE(s->Aborted);
    // An aborted upload returns the remote folder from AbortSession; an aborted download returns
    // "" and must have sent ABOR. Either way the target stays short of 536870912 bytes.
    if (upload) {
      EXPECT_EQ(aborted, remote);
      EXPECT_LT(std::filesystem::file_size(Remote("up.bin")), static_cast<std::uintmax_t>(size));
    } else {
      EXPECT_EQ(aborted, "");
      EXPECT_TRUE(Sent("ABOR"));
      EXPECT_LT(std::filesystem::file_size(Path("down.bin")), static_cast<std::uintmax_t>(size));
    }
    // Removed so the following check transfer is not aborted as well.
    s->OnTransferProgress = nullptr;
    events.clear();
    // A download and a raw PWD on the same connection show the abort left the server in a usable
    // state.
    ASSERT_TRUE(Get("small.txt", "small.txt"));
    EXPECT_EQ(events.back(), "DownloadDone 0 " + Path("small.txt"));
    EXPECT_EQ(ReadFile(Path("small.txt")), "small");
    p.LocalName = "PWD";
    p.ActionText = "";
    s->QueueQuote(p, false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(events.back(), "QuoteDone 0");
  }
}

TEST_P(Live, SynchronousModeRunsEachRequestThroughTheWait) {
  Open();
  WriteFile(Remote("s.bin"), Varied(100000));
  Own();
  // Get still queues and settles as usual, so this checks that blocking mode finishes the same
  // sequence.
  s->Blocking = true;
  ASSERT_TRUE(Get("s.bin", "s.bin"));
  EXPECT_EQ(ReadFile(Path("s.bin")), Varied(100000));
  // Disconnect must both send QUIT and report Disconnected.
  s->Disconnect();
  EXPECT_TRUE(Seen("Disconnected"));
  EXPECT_TRUE(Sent("QUIT"));
}

// The file sent is deleted afterwards only when it is a converted copy.
TEST_P(Live, UploadDeletesOnlyAConvertedCopy) {
  Open();
  // Stands in for a conversion step: it records the user's file in UserFilePath, writes a copy
  // named tmpcoded0 beside it, and points LocalName at that copy before letting the transfer go
  // on.
  struct Converting : TTransferCheck {
    std::string copy;
    void Check(TActFTP&, TActRec& rec, TDecide decide) override {
      rec.UserFilePath = rec.LocalDir + "/" + rec.LocalName;
      copy = rec.LocalDir + "/tmpcoded0";
      WriteFile(copy, "converted");
      rec.LocalName = "tmpcoded0";
      decide({});
    }
  } converting;
  WriteFile(Path("mine.txt"), "mine");
  ASSERT_TRUE(Put("mine.txt", "a.txt"));
  // Without a check the user's file survives the upload, and the extra word the session adds to
  // ActionText is removed again.
  EXPECT_EQ(ReadFile(Path("mine.txt")), "mine");
  EXPECT_EQ(s->LastAction().ActionText, "PutFile RefreshNodeData ");  // the keep word is gone again
  // converting lives until the end of the test, which covers the second upload that uses it.
  s->TransferCheck = &converting;
  ASSERT_TRUE(Put("mine.txt", "b.txt"));
  EXPECT_EQ(ReadFile(Remote("b.txt")), "converted");
  // The copy is gone after the upload while mine.txt remains, and the last action reports the
  // user's name and folder instead of the copy's.
  EXPECT_FALSE(std::filesystem::exists(converting.copy));
  EXPECT_EQ(ReadFile(Path("mine.txt")), "mine");
  EXPECT_EQ(s->LastAction().LocalName, "mine.txt");  // reported as the user's file
  EXPECT_EQ(s->LastAction().LocalDir, dir.string());
}

INSTANTIATE_TEST_SUITE_P(Servers, Live,
                         ::testing::Values("vsftpd", "pyftpd", "proftpd", "pureftpd"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kaminex::test
