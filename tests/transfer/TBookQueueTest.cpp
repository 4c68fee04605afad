// The reservation queue: its runner over two real sessions (vsftpd, pyftpdlib), completion,
// re-queue, abort, reconnecting for another host, and the after-queue action.
#include "transfer/TBookQueue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/PollEventLoop.h"
#include "session/TActPlan.h"
#include "support/HarnessHosts.h"
#include "support/QueueRig.h"
#include "support/ScriptedFtpServer.h"
#include "support/ServerHarness.h"
#include "transfer/SessionSettings.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class BookQueue : public ::testing::Test, protected TQueueRig {
 protected:
  void SetUp() override {
    local = fs::temp_directory_path() /
            ("kx-queue-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(local);
    fs::create_directories(local);
    services.CloseProgram = [this] { ++closes; };
    services.HangUp = [this] { ++hangUps; };
    queue = std::make_unique<TBookQueue>(QueueContext(), services);
    listener = hub.Subscribe([this](const TSessionEvent& e) { events.push_back(e); });
  }
  void TearDown() override {
    hub.DisconnectAll();
    loop.ProcessPending(50);
    queue.reset();
    fs::remove_all(local);
  }

  bool RunUntil(const std::function<bool()>& done, int limitMs = 20000) {
    return RunLoopUntil(loop, done, limitMs);
  }

  ThostData Vsftpd() const {
    ThostData host = HarnessHost(servers, "vsftpd", "vsftpd");
    host.NameCode = 0;
    return host;
  }
  ThostData Pyftpd() const {
    ThostData host = HarnessHost(servers, "pyftpd", "pyftpd");
    host.NameCode = 0;
    return host;
  }

  // The main session connected to host on a new row, as the window's connect does.
  TConnectionId ConnectMain(const ThostData& host) {
    const TConnectionId row = queue->AddConnection(host);
    hub.Connect(TSessionRole::Main, host, row);
    EXPECT_TRUE(RunUntil([&] { return LoggedIn(TSessionRole::Main) > 0; }));
    return row;
  }

  int LoggedIn(TSessionRole role) const {
    int n = 0;
    for (const auto& e : events)
      n += e.Role == role && e.Kind == TSessionEventKind::LoggedIn;
    return n;
  }

  // A binary download or upload of name between dir and the local folder, as the planners of
  // the transfer commands make it.
  TNewReservation Transfer(TBookKind kind, const ThostData& host, const std::string& dir,
                           const std::string& name, std::int32_t id = 0) {
    TActParams p;
    p.RemoteDir = dir;
    p.RemoteName = name;
    p.LocalName = name;
    p.LocalDir = local.string();
    p.ActionText = kind == bkGetFile ? "GetFile " : "PutFile ";
    p.Binary = true;
    const TPlanContext ctx = TPlanContext::Of(hub.Jobs(), SessionSettingsOf(host, options));
    TNewReservation planned;
    planned.Kind = kind;
    planned.Records = kind == bkGetFile ? PlanGet(p, ctx) : PlanPut(p, ctx);
    planned.Description = "バイナリ ";
    planned.Columns.Caption = name;
    planned.Id = id;
    return planned;
  }
  TNewReservation Download(const ThostData& host, const std::string& dir, const std::string& name,
                           std::int32_t id = 0) {
    return Transfer(bkGetFile, host, dir, name, id);
  }
  TNewReservation Upload(const ThostData& host, const std::string& dir, const std::string& name) {
    return Transfer(bkPutFile, host, dir, name);
  }

  TNewReservation LocalDeletion(const fs::path& path) {
    TActParams p;
    p.LocalDir = path.string();
    TNewReservation planned;
    planned.Kind = bkLocalDelete;
    planned.Records = PlanLocalDelete(p, TPlanContext::Of(hub.Jobs(), TSessionSettings{}));
    planned.Columns.Caption = path.filename().string();
    return planned;
  }

  std::vector<std::string> Captions(TBookListKind list) const {
    std::vector<std::string> out;
    for (int i = 0; i < queue->Count(list); ++i)
      out.push_back(queue->Item(list, i).Columns.Caption);
    return out;
  }
  bool Logged(const std::string& part) const {
    for (const auto& line : logs.reLog.Lines())
      if (line.Text.find(part) != std::string::npos) return true;
    return false;
  }
  // A folder in the vsftpd root that its user may write, with files of the given sizes.
  std::string ServerFolder(const std::string& name, const std::vector<std::size_t>& sizes) {
    const fs::path dir = fs::path(servers.Get("vsftpd_root")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (std::size_t i = 0; i < sizes.size(); ++i)
      WriteFile(dir / ("f" + std::to_string(i)), std::string(sizes[i], static_cast<char>('a' + i)));
    EXPECT_TRUE(servers.GiveToVsftpdUser(dir));
    return "/" + name;
  }

  TBookQueueServices services;
  std::unique_ptr<TBookQueue> queue;
  std::vector<TSessionEvent> events;
  TSubscription listener;
  ServerHarness servers;
  fs::path local;
  int closes = 0;
  int hangUps = 0;
};

// Downloads and uploads spread over the main and the sub session, both transferring at the
// same time; every file arrives whole on either side.
TEST_F(BookQueue, TwoSessionsRunTheQueueTogether) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  layout.UseSubConnect = true;
  flags.AlsoUseMain = true;
  const std::vector<std::size_t> sizes(6, 8 << 20);
  const std::string dir = ServerFolder("queue-two", sizes);
  const ThostData host = Vsftpd();
  // Both sessions logged in first, so that the work is shared from the first reservation on.
  const TConnectionId row = ConnectMain(host);
  hub.ConnectRow(TSessionRole::Sub, row);
  ASSERT_TRUE(RunUntil([&] { return LoggedIn(TSessionRole::Sub) > 0; }));
  for (std::size_t i = 0; i < sizes.size(); ++i)
    queue->AddReservation(Download(host, dir, "f" + std::to_string(i)), true);
  WriteFile(local / "up0", std::string(1 << 20, 'u'));
  WriteFile(local / "up1", std::string(1 << 20, 'v'));
  queue->AddReservation(Upload(host, dir, "up0"), true);
  queue->AddReservation(Upload(host, dir, "up1"), true);
  queue->Planned(8, true);
  EXPECT_TRUE(queue->Going());
  EXPECT_TRUE(Logged("予約追加：8件"));

  ASSERT_TRUE(RunUntil([&] { return queue->Count(TBookListKind::Done) == 8; }));
  // Both at once: the main session reports progress while a sub transfer is under way.
  bool subTransferring = false;
  int together = 0;
  for (const TSessionEvent& e : events) {
    const bool ended =
        e.Kind == TSessionEventKind::DownloadDone || e.Kind == TSessionEventKind::UploadDone;
    if (e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::Progress)
      subTransferring = true;
    if (e.Role == TSessionRole::Sub && ended) subTransferring = false;
    together +=
        e.Role == TSessionRole::Main && e.Kind == TSessionEventKind::Progress && subTransferring;
  }
  EXPECT_GT(together, 0);
  EXPECT_EQ(queue->Count(TBookListKind::Queue), 0);
  EXPECT_EQ(queue->Count(TBookListKind::Unprocessed), 0);
  int onMain = 0, onSub = 0;
  for (int i = 0; i < 8; ++i) {
    const TBookListItemData& item = queue->Item(TBookListKind::Done, i);
    onMain += item.ContentHas(book::kRanOnMain);
    onSub += item.ContentHas(book::kRanOnSub);
  }
  EXPECT_GT(onMain, 0);
  EXPECT_GT(onSub, 0);
  for (std::size_t i = 0; i < sizes.size(); ++i)
    EXPECT_EQ(ReadFile(local / ("f" + std::to_string(i))),
              std::string(sizes[i], static_cast<char>('a' + i)));
  const fs::path root = fs::path(servers.Get("vsftpd_root")) / "queue-two";
  EXPECT_EQ(ReadFile(root / "up0"), std::string(1 << 20, 'u'));
  EXPECT_EQ(ReadFile(root / "up1"), std::string(1 << 20, 'v'));
  // The runner lets go of the button when it finds nothing selected left.
  EXPECT_TRUE(RunUntil([&] { return !queue->Going(); }, 2000));
  EXPECT_EQ(status.PanelText(2), "");
}

// A failed download stays in "未処理" with the reason logged; 再予約 puts it first in the
// queue, selected, without the decision markers and the processing marker.
TEST_F(BookQueue, FailureStaysUnprocessedAndRequeuesFirst) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  layout.UseSubConnect = false;
  const std::string dir = ServerFolder("queue-fail", {10});
  const ThostData host = Vsftpd();
  ConnectMain(host);
  TNewReservation missing = Download(host, dir, "missing");
  missing.Description = "バイナリ 確認済 レジューム 更新 ";
  queue->AddReservation(std::move(missing), true);
  queue->AddReservation(Download(host, dir, "parked"), false);
  queue->Planned(2, true);
  ASSERT_TRUE(RunUntil([&] {
    return std::ranges::any_of(events, [](const TSessionEvent& e) {
      return e.Kind == TSessionEventKind::DownloadDone && e.Role == TSessionRole::Main;
    });
  }));
  EXPECT_TRUE(Logged("未処理： missing"));
  EXPECT_TRUE(Logged("550"));
  ASSERT_EQ(queue->Count(TBookListKind::Unprocessed), 1);
  const TBookListItemData& failed = queue->Item(TBookListKind::Unprocessed, 0);
  EXPECT_TRUE(failed.ContentHas(book::kRanOnMain));
  EXPECT_EQ(status.PanelText(2), QueueCountsText(1, 1));

  queue->SetSelection(TBookListKind::Unprocessed, {0});
  queue->Requeue(TBookListKind::Unprocessed);
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"missing", "parked"}));
  const TBookListItemData& back = queue->Item(TBookListKind::Queue, 0);
  EXPECT_TRUE(back.Selected);
  EXPECT_EQ(back.Description, "バイナリ ");
  EXPECT_EQ(back.Content, "バイナリ ");
  EXPECT_FALSE(queue->Item(TBookListKind::Queue, 1).Selected);
}

// A transfer aborted by the user: the other selected reservations of its command go, the
// unselected ones and other commands' stay, and the aborted one stays in "未処理".
TEST_F(BookQueue, AbortRemovesTheRestOfTheCommand) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  layout.UseSubConnect = true;
  const std::string dir = ServerFolder("queue-abort", {16 << 20, 10, 10, 10});
  const ThostData host = Vsftpd();
  ConnectMain(host);
  const std::int32_t command = queue->NextId();
  queue->AddReservation(Download(host, dir, "f0", command), true);
  queue->AddReservation(Download(host, dir, "f1", command), true);
  queue->AddReservation(Download(host, dir, "f2", command), false);
  queue->AddReservation(Download(host, dir, "f3"), false);
  bool aborted = false;
  bool refused = false;
  TSubscription abortAtProgress = hub.Subscribe([&](const TSessionEvent& e) {
    if (!aborted && e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::Progress) {
      aborted = true;
      // Deleting "未処理" while a session is busy is refused: it may be in its hands.
      queue->SelectAll(TBookListKind::Unprocessed);
      refused = !queue->DeleteSelected(TBookListKind::Unprocessed);
      queue->AbortSub();
    }
  });
  queue->Planned(4, true);
  ASSERT_TRUE(RunUntil([&] {
    return aborted && queue->Count(TBookListKind::Queue) == 2 &&
           hub.State(TSessionRole::Sub) == ssIdle;
  }));
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"f2", "f3"}));
  EXPECT_EQ(Captions(TBookListKind::Unprocessed), std::vector<std::string>{"f0"});
  EXPECT_EQ(queue->Count(TBookListKind::Done), 0);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(Logged("通信中は未処理の予約を削除できません"));
}

// An upload aborted on the sub session: with DeleteQueueSameIDAtAbort its directory is listed
// again once the upload has ended, so the tree shows what arrived; without it, not.
TEST_F(BookQueue, AbortedUploadListsItsDirectoryAgain) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  layout.UseSubConnect = true;
  const ThostData host = Vsftpd();
  const std::string dir = ServerFolder("queue-abort-up", {});
  WriteFile(local / "big", std::string(16 << 20, 'b'));
  ConnectMain(host);
  for (const bool relist : {true, false}) {
    SCOPED_TRACE(relist);
    options.DeleteQueueSameIDAtAbort = relist;
    events.clear();
    bool aborted = false;
    TSubscription abortAtProgress = hub.Subscribe([&](const TSessionEvent& e) {
      if (!aborted && e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::Progress &&
          e.Text == "up") {
        aborted = true;
        queue->AbortSub();
      }
    });
    queue->AddReservation(Upload(host, dir, "big"), true);
    queue->Planned(1, true);
    ASSERT_TRUE(RunUntil([&] {
      return std::ranges::any_of(events, [](const TSessionEvent& e) {
        return e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::UploadDone;
      });
    }));
    const auto listed = [&] {
      return std::ranges::any_of(events, [&](const TSessionEvent& e) {
        return e.Role == TSessionRole::Sub && e.Kind == TSessionEventKind::ListDone &&
               e.RemoteDir == dir && e.ActionText.find("RefreshNodeDataAbort") != std::string::npos;
      });
    };
    EXPECT_EQ(RunUntil(listed, relist ? 10000 : 1000), relist);
    EXPECT_EQ(Captions(TBookListKind::Unprocessed).back(), "big");
  }
}

// Reservations that end with a listing: a cache refresh ("BookedList") completes with the
// listing, a tree deletion ("DeleDir") once its listing has spawned the deletions.
TEST_F(BookQueue, ListingReservationsComplete) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
  layout.UseSubConnect = false;
  const ThostData host = Vsftpd();
  const std::string dir = ServerFolder("queue-list", {3});
  fs::create_directories(fs::path(servers.Get("vsftpd_root")) / "queue-list" / "gone");
  ASSERT_TRUE(servers.GiveToVsftpdUser(fs::path(servers.Get("vsftpd_root")) / "queue-list"));
  ConnectMain(host);
  const TPlanContext ctx = TPlanContext::Of(hub.Jobs(), SessionSettingsOf(host, options));
  TActParams refresh;
  refresh.RemoteDir = dir;
  refresh.ActionText = "BookedList RefreshNodeData ";
  TNewReservation cache;
  cache.Kind = bkCacheRefresh;
  cache.Records = PlanList(refresh, true, ctx);
  cache.Columns.Caption = "キャッシュ更新";
  queue->AddReservation(std::move(cache), true);
  TActParams tree;
  tree.RemoteDir = dir + "/gone";
  tree.ActionText = "DeleDir";
  TNewReservation deletion;
  deletion.Kind = bkDeleteDir;
  deletion.Records = PlanDelete(tree, ctx);
  deletion.Columns.Caption = "gone";
  queue->AddReservation(std::move(deletion), true);
  queue->Planned(2, true);
  ASSERT_TRUE(RunUntil([&] { return queue->Count(TBookListKind::Done) == 2; }));
  EXPECT_EQ(Captions(TBookListKind::Done), (std::vector<std::string>{"キャッシュ更新", "gone"}));
  EXPECT_TRUE(RunUntil(
      [&] { return !fs::exists(fs::path(servers.Get("vsftpd_root")) / "queue-list" / "gone"); }));
}

// Reservations for two hosts on the sub session: it logs in to each host in turn before
// running that host's reservation, and never runs one on the wrong server.
TEST_F(BookQueue, ReservationForAnotherHostReconnectsFirst) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root", "pyftpd_port", "pyftpd_root");
  layout.UseSubConnect = true;
  const std::string dir = ServerFolder("queue-hosts", {5});
  const fs::path pyRoot = fs::path(servers.Get("pyftpd_root")) / "queue-hosts";
  fs::create_directories(pyRoot);
  WriteFile(pyRoot / "py", "pyftpd");
  const ThostData a = Vsftpd();
  const ThostData b = Pyftpd();
  const TConnectionId rowA = ConnectMain(a);
  const TConnectionId rowB = queue->AddConnection(b);
  queue->AddReservation(Download(b, "/queue-hosts", "py"), true, -1, rowB);
  queue->AddReservation(Download(a, dir, "f0"), true, -1, rowA);
  queue->Planned(2, true);
  ASSERT_TRUE(RunUntil([&] { return queue->Count(TBookListKind::Done) == 2; }));
  EXPECT_EQ(LoggedIn(TSessionRole::Sub), 2);
  EXPECT_EQ(hub.ConnectionOf(TSessionRole::Sub), rowA);
  EXPECT_EQ(hub.Host(TSessionRole::Sub).Port, a.Port);
  EXPECT_EQ(ReadFile(local / "py"), "pyftpd");
  EXPECT_EQ(ReadFile(local / "f0"), std::string(5, 'a'));
  fs::remove_all(pyRoot);
}

// A server that drops the connection in the middle of a reservation: the reservation stays in
// "未処理" with the reason in the log, and the queue goes on with the next one.
TEST_F(BookQueue, LostConnectionLeavesTheReservationUnprocessed) {
  ScriptedFtpServer peer({{R("220 hi"),
                           E("USER u"),
                           R("331 pass"),
                           E("PASS p"),
                           R("230 in"),
                           E("FEAT"),
                           R("211 end"),
                           E("PWD"),
                           R("257 \"/\" is current"),
                           E("CWD /d"),
                           R("250 ok"),
                           E("TYPE I"),
                           R("200 ok"),
                           E("*"),
                           {Step::Close}}});
  layout.UseSubConnect = true;
  ThostData host;
  host.HostName = "scripted";
  host.Host = "127.0.0.1";
  host.Port = peer.Port();
  host.User = "u";
  host.Pass = "p";
  host.Pasv = true;
  host.NameCode = 0;
  const TConnectionId row = queue->AddConnection(host);
  queue->AddReservation(Download(host, "/d", "f"), true, -1, row);
  WriteFile(local / "x", "x");
  queue->AddReservation(LocalDeletion(local / "x"), false);
  queue->Planned(1, true);
  ASSERT_TRUE(RunUntil([&] { return Logged("未処理： f (接続が切れました)"); }));
  EXPECT_EQ(Captions(TBookListKind::Unprocessed), std::vector<std::string>{"f"});
  EXPECT_EQ(hub.State(TSessionRole::Sub), ssDisconnected);
  // The queue is still usable.
  queue->SetSelection(TBookListKind::Queue, {0});
  queue->SetGoing(true);
  queue->Run();
  EXPECT_EQ(Captions(TBookListKind::Done), std::vector<std::string>{"x"});
  EXPECT_FALSE(fs::exists(local / "x"));
  EXPECT_TRUE(peer.Mismatches().empty()) << peer.Mismatches()[0];
}

// Without servers: local deletions run at once; "実行済み" keeps the newest DoneItemLimit
// entries; the after-queue action fires only once both "予約" and "未処理" are empty.
TEST_F(BookQueue, DoneLimitAndAfterQueueAction) {
  options.DoneItemLimit = 2;
  for (const char* name : {"a", "b", "c"})
    WriteFile(local / name, name);
  fs::create_directories(local / "tree" / "sub");
  WriteFile(local / "tree" / "sub" / "x", "x");
  fs::create_directory_symlink(local / "tree", local / "link");
  queue->SetAfterQueue(TAfterQueue::HangUpAndClose);
  queue->AddReservation(LocalDeletion(local / "a"), true);
  queue->AddReservation(LocalDeletion(local / "b"), true);
  queue->AddReservation(LocalDeletion(local / "link"), true);
  queue->AddReservation(LocalDeletion(local / "c"), false);
  queue->SetGoing(true);
  queue->Run();
  EXPECT_EQ(Captions(TBookListKind::Done), (std::vector<std::string>{"b", "link"}));
  EXPECT_FALSE(fs::exists(local / "a"));
  EXPECT_FALSE(fs::exists(local / "link"));
  EXPECT_TRUE(fs::exists(local / "tree" / "sub" / "x"));  // a link goes, not what it points to
  EXPECT_TRUE(fs::exists(local / "c"));
  EXPECT_FALSE(queue->Going());
  // "c" still waits: nothing fires.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(hangUps, 0);

  // An unprocessed reservation of an earlier run also holds the action back.
  std::vector<TBookListItemData> earlier(1);
  earlier[0].Columns.Caption = "earlier";
  queue->RestoreUnprocessed(Vsftpd(), std::move(earlier));
  queue->SetSelection(TBookListKind::Queue, {0});
  queue->SetGoing(true);
  queue->Run();
  EXPECT_FALSE(fs::exists(local / "c"));
  EXPECT_EQ(closes, 0);

  queue->SelectAll(TBookListKind::Unprocessed);
  ASSERT_TRUE(queue->DeleteSelected(TBookListKind::Unprocessed));
  queue->AddReservation(LocalDeletion(local / "tree"), true);
  queue->SetGoing(true);
  queue->Run();
  EXPECT_EQ(hangUps, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(fs::exists(local / "tree"));
}

// Ordering by dragging, with the selection kept and a drop on a selected item ignored.
TEST_F(BookQueue, MoveSelectedBeforeTheTarget) {
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    TNewReservation planned = LocalDeletion(local / name);
    queue->AddReservation(std::move(planned), false);
  }
  queue->SetSelection(TBookListKind::Queue, {1, 3});
  queue->MoveSelected(TBookListKind::Queue, 0);
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
  queue->MoveSelected(TBookListKind::Queue, 1);  // on a selected one: nothing
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"b", "d", "a", "c", "e"}));
  queue->MoveSelected(TBookListKind::Queue, -1);
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"a", "c", "e", "b", "d"}));
  queue->MoveSelected(TBookListKind::Queue, 2);
  EXPECT_EQ(Captions(TBookListKind::Queue), (std::vector<std::string>{"a", "c", "b", "d", "e"}));
  EXPECT_TRUE(queue->Item(TBookListKind::Queue, 2).Selected);
  EXPECT_TRUE(queue->Item(TBookListKind::Queue, 3).Selected);
}

}  // namespace
}  // namespace kaminex::test
