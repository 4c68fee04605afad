// The owner of the sessions against a real server, headless on the poll loop: every session
// event arrives as a value through the loop, never inside the session's own call.
#include "transfer/TMainController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "config/TAppOptionsRec.h"
#include "config/ThostData.h"
#include "platform/PollEventLoop.h"
#include "support/ServerHarness.h"

namespace kaminex::test {
namespace {

class MainController : public ::testing::Test {
 protected:
  void SetUp() override {
    listener =
        controller.Sessions.Subscribe([this](const TSessionEvent& e) { events.push_back(e); });
  }
  // Queues a listing of dir on the main session, as the remote pane's open does.
  void ListMain(const std::string& dir) {
    TActParams p;
    p.RemoteDir = dir;
    p.ActionText = "RefreshNodeData";
    controller.Sessions.Session(TSessionRole::Main).QueueList(p, true);
  }
  bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(20);
    return done();
  }
  const TSessionEvent* Find(TSessionEventKind kind) const {
    for (const auto& e : events)
      if (e.Kind == kind) return &e;
    return nullptr;
  }

  PollEventLoop loop;
  TMainController controller{loop, 20};
  std::vector<TSessionEvent> events;
  TSubscription listener;
  ServerHarness servers;
};

TEST_F(MainController, LogsInListsAndReconnectsAgainstVsftpd) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::string root = servers.Get("vsftpd_root");
  const std::string folder = root + "/kx-controller";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/東京.txt") << "x";
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));

  ThostData host;
  host.Host = "127.0.0.1";
  host.Port = servers.Port("vsftpd_port");
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.Pasv = true;
  host.UseList = true;
  host.NameCode = 4;  // UTF-8 names pass unchanged
  controller.Sessions.Connect(TSessionRole::Main, host);
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::LoggedIn) != nullptr; }));

  ListMain("/kx-controller");
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::ListDone) != nullptr; }));
  const TSessionEvent& listed = *Find(TSessionEventKind::ListDone);
  EXPECT_EQ(listed.Error, 0);
  EXPECT_EQ(listed.Role, TSessionRole::Main);
  ASSERT_EQ(listed.Listing.size(), 1u);
  EXPECT_EQ(listed.Listing[0].Name(), "東京.txt");

  // A reconnect from inside an event: the old session is retired through the loop.
  events.clear();
  listener = controller.Sessions.Subscribe([&](const TSessionEvent& e) {
    events.push_back(e);
    if (e.Kind == TSessionEventKind::QueueIdle && e.Role == TSessionRole::Main &&
        events.size() < 200)
      controller.Sessions.Connect(TSessionRole::Main, host);
  });
  ListMain("/kx-controller");
  ASSERT_TRUE(RunUntil([&] {
    int logins = 0;
    for (const auto& e : events)
      logins += e.Kind == TSessionEventKind::LoggedIn;
    return logins >= 1;
  }));
  listener.Reset();
  controller.Sessions.Disconnect(TSessionRole::Main);
  loop.ProcessPending(50);
  std::filesystem::remove_all(folder);
}

// A password prompt reaches the window's handler with the session's role; the answer comes
// back later, from the loop, and the login goes on with it.
TEST_F(MainController, PromptsAreAnsweredLater) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  ThostData host;
  host.Host = "127.0.0.1";
  host.Port = servers.Port("vsftpd_port");
  host.User = servers.Get("vsftpd_user");
  host.Pasv = true;
  std::vector<std::string> prompts;
  controller.Sessions.SetPromptHandler([&](TSessionRole role, const std::string&,
                                           const std::string& prompt, bool secret,
                                           TSessionOwner::TTextAnswer answer) {
    EXPECT_EQ(role, TSessionRole::Main);
    EXPECT_TRUE(secret);
    prompts.push_back(prompt);
    const std::string password = servers.Get("vsftpd_password");
    loop.Post([answer, password] { answer(password); });
  });
  controller.Sessions.Connect(TSessionRole::Main, host);
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::LoggedIn) != nullptr; }));
  EXPECT_EQ(prompts, std::vector<std::string>{"ホストパスワードを入力してください"});
  EXPECT_NE(Find(TSessionEventKind::PasswordLearned), nullptr);
  controller.Sessions.Disconnect(TSessionRole::Main);
  loop.ProcessPending(50);
}

// What the main window shows of a connection, headless: the row keeps the typed password,
// titles and log lines follow the login and the disconnection.
TEST_F(MainController, ConnectionRowTitlesAndLogs) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-main-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  controller.Start({}, dir.string());
  EXPECT_EQ(controller.WindowTitle(), "未接続 - Kaminex");
  const std::string password = servers.Get("vsftpd_password");
  controller.Sessions.SetPromptHandler(
      [&](TSessionRole, const std::string&, const std::string&, bool,
          TSessionOwner::TTextAnswer answer) { answer(password); });
  ThostData host;
  host.HostName = "試験サーバー";
  host.Host = "127.0.0.1";
  host.Port = servers.Port("vsftpd_port");
  host.User = servers.Get("vsftpd_user");
  host.Pasv = true;
  controller.RequestConnection(host);
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::HomeDir) != nullptr; }));
  // The start directory is listed after the login; the close question waits for that.
  ASSERT_TRUE(RunUntil([&] {
    return !controller.RemotePane.SelectedPath().empty() &&
           controller.Sessions.State(TSessionRole::Main) == ssIdle;
  }));
  EXPECT_EQ(controller.WindowTitle(), "試験サーバー - Kaminex");
  EXPECT_EQ(controller.ApplicationTitle(), "試験サーバー - Kaminex");
  const TConnectionRow* row = controller.Sessions.Connection(controller.MainRow());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Host.Pass, password);
  EXPECT_EQ(controller.CloseQuestion(false), "");
  EXPECT_EQ(controller.CloseQuestion(true), "予約処理中です。終了しますか");
  auto logged = [&](const std::string& text) {
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      if (line.Text.rfind(text, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(logged("ログイン： 試験サーバー"));
  EXPECT_TRUE(logged("ホーム： /"));
  EXPECT_FALSE(controller.App.Logs.reStatus.Lines().empty());

  events.clear();
  controller.Disconnect();
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::Disconnected) != nullptr; }));
  EXPECT_EQ(controller.WindowTitle(), "未接続 - Kaminex");
  EXPECT_TRUE(logged("切断  ： 127.0.0.1"));
  controller.Shutdown();
  EXPECT_TRUE(std::filesystem::exists(dir / "Kaminex.ini"));
  std::filesystem::remove_all(dir);
}

// A server that refuses the connection: the failure is logged, nothing waits.
TEST_F(MainController, RefusedConnectionIsLogged) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-refused-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  controller.Start({}, dir.string());
  ThostData host;
  host.HostName = "closed";
  host.Host = "127.0.0.1";
  host.Port = 1;  // nothing listens there
  controller.RequestConnection(host);
  // The line says why, and where to.
  auto failed = [&] {
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      if (line.Text.rfind("接続できません： 127.0.0.1:1 接続が拒否されました", 0) == 0) return true;
    return false;
  };
  ASSERT_TRUE(RunUntil(failed)) << [&] {
    std::string all;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      all += line.Text + "\n";
    return all;
  }();
  EXPECT_EQ(controller.WindowTitle(), "未接続 - Kaminex");
  controller.Disconnect();
  std::filesystem::remove_all(dir);
}

// A wrong password against pyftpdlib: one failed login on the server's side, then the
// question with the server's reply, however long it stays open; a cancel ends the attempts
// with the reason logged; a right answer logs in on the next connection.
TEST(MainControllerLogin, WrongPasswordIsAskedForOnceNotRetried) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port", "pyftpd_log");
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-wrongpass-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PollEventLoop loop;
  TMainController c(loop, 1);  // a retry would come every second
  c.Start({}, dir.string());
  const std::string log = servers.Get("pyftpd_log");
  const std::size_t logStart = std::filesystem::file_size(log);
  auto failedLogins = [&] {
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(logStart));
    int n = 0;
    for (std::string line; std::getline(in, line);)
      n += line.find("failed login") != std::string::npos;
    return n;
  };
  std::vector<std::string> prompts;
  std::vector<TSessionOwner::TTextAnswer> answers;
  c.Sessions.SetPromptHandler([&](TSessionRole, const std::string&, const std::string& prompt,
                                  bool secret, TSessionOwner::TTextAnswer answer) {
    EXPECT_TRUE(secret);
    prompts.push_back(prompt);
    answers.push_back(std::move(answer));
  });
  auto until = [&](const std::function<bool()>& done, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end)
      loop.ProcessPending(10);
    return done();
  };
  auto pump = [&](int ms) { until([] { return false; }, ms); };
  auto logged = [&](const std::string& start) {
    for (const TLogLine& line : c.App.Logs.reLog.Lines())
      if (line.Text.rfind(start, 0) == 0) return true;
    return false;
  };

  ThostData host;
  host.Host = "127.0.0.1";
  host.Port = servers.Port("pyftpd_port");
  host.User = servers.Get("pyftpd_user");
  host.Pass = "wrong-" + servers.Get("pyftpd_password");
  host.Pasv = true;
  const std::string target = "127.0.0.1:" + std::to_string(host.Port);
  c.Sessions.Connect(TSessionRole::Main, host);
  ASSERT_TRUE(until([&] { return answers.size() == 1; }));
  EXPECT_TRUE(until([&] { return failedLogins() == 1; }));  // its log may come a bit later
  EXPECT_NE(prompts[0].find("530"), std::string::npos) << prompts[0];
  EXPECT_NE(prompts[0].find("ホストパスワードを入力してください"), std::string::npos);
  EXPECT_TRUE(until([&] { return logged("ログインできません： " + target + " 530"); }));
  pump(2500);
  EXPECT_EQ(failedLogins(), 1);
  EXPECT_EQ(answers.size(), 1u);

  answers[0].Cancel();
  ASSERT_TRUE(until([&] { return logged("ログインを中止しました： " + target + " 530"); }));
  pump(2500);
  EXPECT_EQ(failedLogins(), 1);
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(c.Sessions.State(TSessionRole::Main), ssDisconnected);

  c.Sessions.Connect(TSessionRole::Main, host);
  ASSERT_TRUE(until([&] { return answers.size() == 2; }));
  answers[1](servers.Get("pyftpd_password"));
  ASSERT_TRUE(until([&] { return c.Sessions.State(TSessionRole::Main) == ssIdle; }));
  EXPECT_EQ(failedLogins(), 2);
  c.Sessions.Disconnect(TSessionRole::Main);
  c.Shutdown();
  loop.ProcessPending(50);
  std::filesystem::remove_all(dir);
}

// The remote pane against a real server: the start directory opens after the login, a
// subdirectory is listed, going up is answered from the tree without a new LIST.
TEST_F(MainController, RemotePaneBrowsesAndAnswersFromTheTree) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::string root = servers.Get("vsftpd_root");
  const std::string folder = root + "/kx-pane";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/サブ");
  std::ofstream(folder + "/b.txt") << "x";
  std::ofstream(folder + "/a.txt") << "xy";
  std::ofstream(folder + "/サブ/中.txt") << "z";
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-pane-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  controller.Start({}, dir.string());
  ThostData host;
  host.HostName = "pane";
  host.Host = "127.0.0.1";
  host.Port = servers.Port("vsftpd_port");
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.HostDir = "/kx-pane";
  host.Pasv = true;
  host.NameCode = 4;
  host.SaveCache = true;
  TRemotePane& pane = controller.RemotePane;
  controller.RequestConnection(host);
  ASSERT_TRUE(RunUntil([&] { return pane.SelectedPath() == "/kx-pane"; }));
  auto names = [&] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pane.List.Count(); ++i)
      out.emplace_back(pane.List.Entry(i).Name());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"サブ", "a.txt", "b.txt"}));
  ASSERT_NE(pane.Tree.FindNodeByPath("/kx-pane/サブ"), nullptr);  // directory nodes added

  pane.OpenRow(0);  // the directory
  ASSERT_TRUE(RunUntil([&] { return pane.SelectedPath() == "/kx-pane/サブ"; }));
  EXPECT_EQ(names(), std::vector<std::string>{"中.txt"});

  const std::size_t lines = controller.App.Logs.reStatus.Lines().size();
  pane.Up();  // listed before: from the tree, nothing sent
  EXPECT_EQ(pane.SelectedPath(), "/kx-pane");
  EXPECT_EQ(names().size(), 3u);
  loop.ProcessPending(100);
  EXPECT_EQ(controller.App.Logs.reStatus.Lines().size(), lines);

  // The index file gets the focus when the list is filled (patterns in order, any case).
  int focused = -1;
  TSubscription focus = pane.SubscribeNotices([&](const TRemotePaneNotice& n) {
    if (n.Kind == TRemotePaneNoticeKind::FocusRow) focused = n.Row;
  });
  controller.App.Options.IndexFiles = {"nothing", "B.T"};
  pane.OpenRow(0);  // サブ, listed: from the tree
  pane.Up();
  EXPECT_EQ(focused, 2);  // サブ, a.txt, b.txt
  focus.Reset();

  pane.SortBy(1);  // by size: 1 byte before 2, the directory first
  EXPECT_EQ(names(), (std::vector<std::string>{"サブ", "b.txt", "a.txt"}));
  pane.SetFilter("a*");
  EXPECT_EQ(names(), (std::vector<std::string>{"サブ", "a.txt"}));

  std::ofstream(folder + "/c.txt") << "new";
  pane.Refresh();  // asks the server again
  ASSERT_TRUE(RunUntil([&] {
    return pane.Selected() && pane.List.Count() == 2 && pane.Selected()->Entries.size() == 4;
  }));
  // A path chosen in the path box: the folder left becomes a history entry, as did the ones
  // left by the double click and "上へ" above.
  pane.ChoosePath("/kx-pane/サブ");
  EXPECT_EQ(pane.SelectedPath(), "/kx-pane/サブ");  // listed already: from the tree
  EXPECT_EQ(controller.DirHistory.Entries(),
            (std::vector<std::string>{"/kx-pane", "/kx-pane/サブ"}));
  controller.Disconnect();
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::Disconnected) != nullptr; }));

  // The next connection to the host shows the tree from the cache before its login.
  events.clear();
  controller.RequestConnection(host);
  loop.ProcessPending(0);  // the posted reconnect, not yet the login
  const TRemoteNode* sub = pane.Tree.FindNodeByPath("/kx-pane/サブ");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->Listed);
  EXPECT_EQ(pane.SelectedPath(), "/kx-pane");
  // Restored from the cache; the folder shown moves to the end.
  EXPECT_EQ(controller.DirHistory.Entries(),
            (std::vector<std::string>{"/kx-pane/サブ", "/kx-pane"}));
  EXPECT_EQ(Find(TSessionEventKind::LoggedIn), nullptr);
  ASSERT_TRUE(RunUntil([&] { return Find(TSessionEventKind::LoggedIn) != nullptr; }));
  controller.Disconnect();
  loop.ProcessPending(50);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(dir);
}

// A directory with more entries than the limit asks for a filter; the answer filters the list
// and goes into the filter history.
TEST_F(MainController, LargeDirectoryAsksForAFilter) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::string folder = servers.Get("vsftpd_root") + "/kx-filter";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/d");
  for (const char* name : {"a.txt", "b.txt", "c.bin"})
    std::ofstream(folder + "/" + name) << "x";
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-filter-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  controller.Start({}, dir.string());
  controller.App.Options.RemoteFilterAskLmit = 3;
  std::string asked;
  controller.RemotePane.OnAskFilter = [&](const std::string& title,
                                          std::function<void(const std::string&)> answer) {
    asked = title;
    loop.Post([answer] { answer("*.txt"); });
  };
  ThostData host;
  host.Host = "127.0.0.1";
  host.Port = servers.Port("vsftpd_port");
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.HostDir = "/kx-filter";
  host.Pasv = true;
  controller.RequestConnection(host);
  TRemotePane& pane = controller.RemotePane;
  ASSERT_TRUE(RunUntil([&] { return pane.Filter == "*.txt"; }));
  EXPECT_EQ(asked, "4個のファイルがあります");
  EXPECT_EQ(pane.List.Count(), 3u);  // d, a.txt, b.txt
  EXPECT_EQ(controller.App.Flags.RemoteFilters, (std::vector<std::string>{"*", "*.txt"}));
  pane.ApplyFilterAnswer("*.bin");
  pane.ApplyFilterAnswer("*.txt");
  EXPECT_EQ(controller.App.Flags.RemoteFilters, (std::vector<std::string>{"*", "*.txt", "*.bin"}));
  controller.Disconnect();
  loop.ProcessPending(50);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(dir);
}

// "自動": pyftpdlib announces UTF8 in FEAT, and the pane shows its names as UTF-8.
TEST_F(MainController, AutomaticNameCodeReachesThePane) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  const std::string folder = servers.Get("pyftpd_root") + "/kx-auto";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/東京〜大阪.txt") << "x";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-auto-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  controller.Start({}, dir.string());
  ThostData host;
  host.Host = "127.0.0.1";
  host.Port = servers.Port("pyftpd_port");
  host.User = servers.Get("pyftpd_user");
  host.Pass = servers.Get("pyftpd_password");
  host.HostDir = "/kx-auto";
  host.Pasv = true;
  host.NameCode = 5;  // 自動
  controller.RequestConnection(host);
  TRemotePane& pane = controller.RemotePane;
  ASSERT_TRUE(RunUntil([&] { return pane.List.Count() == 1; }));
  EXPECT_EQ(pane.List.DisplayName(0), "東京〜大阪.txt");
  EXPECT_EQ(pane.Tree.NameCodec().Code(), TNameCode::Utf8);
  controller.Disconnect();
  loop.ProcessPending(50);
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kaminex::test
