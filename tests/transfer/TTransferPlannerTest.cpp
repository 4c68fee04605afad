// The planner against real servers: a tree with Japanese names downloaded one directory at a
// time (depth first), text converted to the local text code as nkf converts it, and a tree
// uploaded with its folders made first.
#include "transfer/TTransferPlanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/PollEventLoop.h"
#include "support/HarnessHosts.h"
#include "support/QueueRig.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"
#include "transfer/TMirror.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  return test::ReadFile(path.string());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  // Creates the parent folders first, so a nested path such as root / sub / file can be written
  // without preparing its directories.
  fs::create_directories(path.parent_path());
  test::WriteFile(path.string(), bytes);
}

// The same seed always yields the same bytes, so a failing comparison can be reproduced; each byte
// is the low eight bits of one mt19937 draw.
std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s)
    c = static_cast<char>(gen());
  return s;
}

// What a tool writes for input, run as a child (nkf, iconv).
std::string Filter(const std::string& command, const fs::path& input) {
  // The output lands beside the input with ".out" appended and is removed once read, so the
  // input's folder keeps no extra file.
  const fs::path out = input.string() + ".out";
  // The command runs through the shell with stdin and stdout redirected; a nonzero exit status
  // records a failure but the output is still read and returned.
  EXPECT_EQ(std::system((command + " < '" + input.string() + "' > '" + out.string() + "'").c_str()),
            0)
      << command;
  std::string bytes = ReadFile(out);
  fs::remove(out);
  return bytes;
}

// 日本語.txt, サブ, 深い.bin in EUC-JP.
const std::string kEucText = "\xC6\xFC\xCB\xDC\xB8\xEC.txt";
const std::string kEucSub = "\xA5\xB5\xA5\xD6";
const std::string kEucBin = "\xBF\xBC\xA4\xA4.bin";

// Members used here but not declared (loop, options, flags, layout, logs, hub) come from the
// TQueueRig base; the fixture adds the queue, the planner built on it, an event record and a local
// folder for each test.
class Planner : public ::testing::Test, protected TQueueRig {
 protected:
  void SetUp() override {
    // A skip here ends the test before local or queue are set, and TearDown still runs, which is
    // why it checks both before touching them.
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
    // The process id and the test name keep concurrent runs and separate tests out of each other's
    // folders.
    local = fs::temp_directory_path() /
            ("kx-planner-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(local);
    fs::create_directories(local);
    // Only *.txt counts as text, so the .bin files and z.bin are planned as binary.
    options.Text = {"*.txt"};
    queue = std::make_unique<TBookQueue>(QueueContext(), TBookQueueServices{});
    // The planner receives a reference to the queue, so it must be destroyed before the queue;
    // TearDown resets them in that order.
    planner = std::make_unique<TTransferPlanner>(TTransferPlannerContext{
        options, flags, layout, logs, hub, *queue, [this]() -> TCodeConv& { return conv; }});
    // Every session event is kept in events for ConnectMain and the checks below.
    listener = hub.Subscribe([this](const TSessionEvent& e) { events.push_back(e); });
  }
  void TearDown() override {
    // On failure the log and the three queue lists are written to stderr, as those are all that is
    // left to explain a failed run.
    if (HasFailure())
      for (const auto& line : logs.reLog.Lines())
        std::cerr << "log: " << line.Text << "\n";
    if (HasFailure())
      for (TBookListKind list :
           {TBookListKind::Queue, TBookListKind::Unprocessed, TBookListKind::Done})
        for (int i = 0; queue && i < queue->Count(list); ++i)
          std::cerr << "list " << int(list) << ": " << queue->Item(list, i).Columns.Caption << " "
                    << queue->Item(list, i).Content << "\n";
    // Sessions are closed and the loop given 50 ms to retire them while the planner and queue they
    // report to still exist.
    hub.DisconnectAll();
    loop.ProcessPending(50);
    planner.reset();
    queue.reset();
    if (!local.empty()) fs::remove_all(local);
  }

  bool RunUntil(const std::function<bool()>& done, int limitMs = 30000) {
    return RunLoopUntil(loop, done, limitMs);
  }
  // Drained needs both lists empty and the main session back at ssIdle; the lists alone can empty
  // while the last transfer is still running.
  bool QueueDrained() {
    return RunUntil([&] {
      return queue->Count(TBookListKind::Queue) == 0 &&
             queue->Count(TBookListKind::Unprocessed) == 0 &&
             hub.State(TSessionRole::Main) == ssIdle;
    });
  }

  ThostData Server(const std::string& name, int nameCode) const {
    // Copies the harness host for the named server and changes only its name code.
    ThostData host = HarnessHost(servers, name, name);
    host.NameCode = nameCode;
    return host;
  }
  // Adds the host as a connection row and connects the main role, then waits for any LoggedIn,
  // enough since only the main role connects in these tests. A failed ASSERT returns only from
  // this helper, hence ASSERT_NO_FATAL_FAILURE around it in the mirror test.
  void ConnectMain(const ThostData& host) {
    const TConnectionId row = queue->AddConnection(host);
    hub.Connect(TSessionRole::Main, host, row);
    ASSERT_TRUE(RunUntil([&] {
      for (const auto& e : events)
        if (e.Kind == TSessionEventKind::LoggedIn) return true;
      return false;
    }));
  }
  bool Logged(const std::string& part) const {
    for (const auto& line : logs.reLog.Lines())
      if (line.Text.find(part) != std::string::npos) return true;
    return false;
  }

  TCodeConv conv;
  std::unique_ptr<TBookQueue> queue;
  std::unique_ptr<TTransferPlanner> planner;
  std::vector<TSessionEvent> events;
  TSubscription listener;
  ServerHarness servers;
  fs::path local;
};

TEST_F(Planner, TreeDownloadsDepthFirstWithNamesAndTextConverted) {
  // The tree is written straight into the server's root folder on disk, which the server then
  // lists.
  const fs::path root = fs::path(servers.Get("vsftpd_root")) / "planner-tree";
  fs::remove_all(root);
  WriteFile(root / "utf8.src", "日本語のテキスト\nかな漢字カナ、ＡＢＣ\nplain ascii\n");
  // iconv turns the UTF-8 source into EUC-JP text; the source is then removed so it is not part of
  // the downloaded tree.
  const std::string eucText = Filter("iconv -f UTF-8 -t EUC-JP", root / "utf8.src");
  fs::remove(root / "utf8.src");
  WriteFile(root / kEucText, eucText);
  const std::string binary = RandomBytes(300000, 7);
  WriteFile(root / kEucSub / kEucBin, binary);
  // An empty folder checks that a directory with no files is still made locally.
  fs::create_directories(root / kEucSub / "empty");
  WriteFile(root / "z.bin", "last");
  // Files made by the test process are handed to the server's user so the server can read them.
  ASSERT_TRUE(servers.GiveToVsftpdUser(root));
  ConnectMain(Server("vsftpd", 1));

  planner->DirectoryDownload("/planner-tree", (local / "a").string(), false, true);
  // Queued after the tree: it must run once the whole tree is done.
  TDownloadRequest after;
  // A one-file reservation built by hand; Size "4" matches the four bytes of "last".
  TremoteFileTexts z;
  z.Name = "z.bin";
  z.Size = "4";
  after.Entries = {TremoteFileData(z)};
  after.RemoteDir = "/planner-tree";
  after.LocalDir = (local / "b").string();
  planner->Download(after, TPlacement{});
  // Two reservations: the tree as one directory job, not yet expanded, and z.bin.
  EXPECT_EQ(queue->Count(TBookListKind::Queue), 2);
  // Nothing ran before this, so the queue starts with the two reservations in the order they were
  // planned.
  queue->SetGoing(true);
  queue->PostRun();
  ASSERT_TRUE(QueueDrained());

  const fs::path tree = local / "a" / "planner-tree";
  // nkf -w -Lu gives the expected bytes: UTF-8 with LF line ends.
  EXPECT_EQ(ReadFile(tree / "日本語.txt"), Filter("nkf -w -Lu", root / kEucText));
  // EXPECT_TRUE on == keeps the 300000 binary bytes out of a failure message.
  EXPECT_TRUE(ReadFile(tree / "サブ" / "深い.bin") == binary) << "深い.bin differs";
  EXPECT_TRUE(fs::is_directory(tree / "サブ" / "empty"));
  EXPECT_EQ(ReadFile(tree / "z.bin"), "last");
  EXPECT_EQ(ReadFile(local / "b" / "z.bin"), "last");
  // The reservation planned after the tree ran last; the directory jobs are done too.
  const int done = queue->Count(TBookListKind::Done);
  ASSERT_GE(done, 6);
  // The last done item is the reservation for local/b, so the jobs the tree expanded into ran
  // ahead of it rather than after it.
  EXPECT_EQ(queue->Item(TBookListKind::Done, done - 1).Columns.Local, (local / "b").string());
  EXPECT_TRUE(Logged("予約追加："));

  // Shift_JIS as the local text code, line ends still LF.
  options.LocalTextCode = kcSjis;
  TDownloadRequest text;
  TremoteFileTexts t;
  t.Name = kEucText;
  text.Entries = {TremoteFileData(t)};
  text.RemoteDir = "/planner-tree";
  text.LocalDir = (local / "c").string();
  fs::create_directories(local / "c");
  // Start = true starts the queue without the SetGoing and PostRun used above.
  planner->Download(text, TPlacement{.Start = true});
  ASSERT_TRUE(QueueDrained());
  // nkf -s gives Shift_JIS, and -Lu keeps the LF line ends.
  EXPECT_EQ(ReadFile(local / "c" / "日本語.txt"), Filter("nkf -s -Lu", root / kEucText));
  fs::remove_all(root);
}

TEST_F(Planner, TreeUploadMakesFoldersThenFillsThem) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port", "pyftpd_root");
  const fs::path src = local / "upload-tree";
  const std::string binary = RandomBytes(200000, 9);
  WriteFile(src / "a.bin", binary);
  WriteFile(src / "日本" / "b.bin", "bee");
  WriteFile(src / "日本" / "深い" / "c.bin", "sea");
  fs::create_directories(src / "空");
  const fs::path remote = fs::path(servers.Get("pyftpd_root")) / "upload-tree";
  // The remote tree is cleared so every folder must be made by the upload itself.
  fs::remove_all(remote);
  ConnectMain(Server("pyftpd", 4));

  TUploadRequest request;
  request.LocalPaths = {src.string()};
  // Uploading the folder into "/" places it as /upload-tree under the server's root, where the
  // checks read it from disk.
  request.RemoteDir = "/";
  planner->Upload(request, TPlacement{.Start = true});
  ASSERT_TRUE(QueueDrained());

  EXPECT_TRUE(ReadFile(remote / "a.bin") == binary) << "a.bin differs";
  EXPECT_EQ(ReadFile(remote / "日本" / "b.bin"), "bee");
  EXPECT_EQ(ReadFile(remote / "日本" / "深い" / "c.bin"), "sea");
  EXPECT_TRUE(fs::is_directory(remote / "空"));
  fs::remove_all(remote);
}

// A mirror run on the main session: a second start while it compares is refused and keeps the
// plan, a start while the session works is refused, 中断 plans nothing more, and a directory
// that cannot be listed deletes nothing of the local folder.
TEST_F(Planner, MirrorRefusesRestartsAbortsAndSkipsFailedListings) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port", "pyftpd_root");
  const fs::path remote = fs::path(servers.Get("pyftpd_root")) / "mirror-run";
  fs::remove_all(remote);
  WriteFile(remote / "a.bin", "aaaa");
  WriteFile(remote / "sub" / "b.bin", "bb");
  // extra.bin has no remote counterpart, so a downward mirror plans its deletion.
  WriteFile(local / "extra.bin", "x");
  ASSERT_NO_FATAL_FAILURE(ConnectMain(Server("pyftpd", 4)));
  TMirror mirror(TMirrorContext{options, logs, hub, *queue, *planner});
  // With Confirm the plan waits for review, and Start stops the queue.
  mirror.Confirm = true;
  int finished = 0;
  TMirrorEnd end = TMirrorEnd::Compared;
  // Waits for the work that followed the login so that Start is not refused for a busy main
  // session.
  ASSERT_TRUE(RunUntil([&] { return !mirror.MainHasWork(); }));
  mirror.OnFinished = [&](TMirrorDirection, TMirrorEnd e) {
    ++finished;
    end = e;
  };

  // The queue is set going first so the check after Start shows that Start stopped it.
  queue->SetGoing(true);
  ASSERT_TRUE(mirror.Start(TMirrorDirection::Down, "/mirror-run", local.string()));
  EXPECT_FALSE(queue->Going());  // 予約確認: nothing runs before the review
  EXPECT_FALSE(mirror.Start(TMirrorDirection::Down, "/mirror-run", local.string()));
  EXPECT_TRUE(Logged("ミラーリングできません：比較中です"));
  // An upward start is refused too, with the busy-session log line, since the comparison still
  // occupies the main session.
  EXPECT_FALSE(mirror.Start(TMirrorDirection::Up, "/mirror-run", local.string()));
  EXPECT_TRUE(Logged("ミラーリングできません：主接続が使用中です"));
  ASSERT_TRUE(RunUntil([&] { return finished == 1; }));
  EXPECT_EQ(end, TMirrorEnd::Compared);
  EXPECT_FALSE(queue->Going());
  std::vector<TBookKind> kinds;
  for (int i = 0; i < queue->Count(TBookListKind::Queue); ++i)
    kinds.push_back(queue->Item(TBookListKind::Queue, i).Kind);
  // Two fetches, a.bin and sub/b.bin, and one local delete, extra.bin.
  EXPECT_EQ(kinds, (std::vector<TBookKind>{bkMirrorGetFile, bkMirrorGetFile, bkLocalDelete}));
  EXPECT_TRUE(fs::exists(local / "extra.bin"));  // waits for review

  // 中断 before the listing is compared: nothing more is planned.
  ASSERT_TRUE(RunUntil([&] { return !mirror.MainHasWork(); }));
  ASSERT_TRUE(mirror.Start(TMirrorDirection::Down, "/mirror-run", local.string()));
  // Aborted at once, before the listing comes back and is compared.
  mirror.Abort();
  ASSERT_TRUE(RunUntil([&] { return finished == 2; }));
  EXPECT_EQ(end, TMirrorEnd::Aborted);
  EXPECT_TRUE(Logged("中断します"));
  // Still the three items of the first run: the aborted run added none.
  EXPECT_EQ(queue->Count(TBookListKind::Queue), 3);

  // A directory the server does not have: logged, counted, and the folder left alone.
  ASSERT_TRUE(RunUntil([&] { return !mirror.MainHasWork(); }));
  mirror.Confirm = false;
  // The server has no such directory, so its listing fails.
  ASSERT_TRUE(mirror.Start(TMirrorDirection::Down, "/mirror-run/none", local.string()));
  EXPECT_TRUE(queue->Going());  // without review the queue runs as the plan grows
  ASSERT_TRUE(RunUntil([&] { return finished == 3; }));
  EXPECT_TRUE(Logged("リストを取得できません： /mirror-run/none"));
  EXPECT_EQ(mirror.Problems(), 1);
  // The count is unchanged, so the directory that could not be listed added nothing, no deletion
  // of local files either.
  EXPECT_EQ(queue->Count(TBookListKind::Queue), 3);
  fs::remove_all(remote);
}

}  // namespace
}  // namespace kaminex::test
