// The remote file operations against real servers, headless: every operation changes the
// server's disk (looked at directly in the harness's root folder), the pane shows the result
// after the listing that follows, and a failure shows the server's reply in red.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "config/TLogPane.h"
#include "platform/PollEventLoop.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;

class RemoteOpsOnServer : public ::testing::Test {
 protected:
  void TearDown() override {
    controller.Disconnect();
    loop.ProcessPending(50);
    if (!folder_.empty()) fs::remove_all(folder_);
    fs::remove_all(programDir_);
  }

  bool RunUntil(const std::function<bool()>& done, int limitMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      loop.ProcessPending(20);
    return done();
  }
  bool Idle() { return controller.Sessions.State(TSessionRole::Main) == ssIdle; }

  // The server's form of a name: what stands on its disk.
  std::string Disk(const std::string& name) const { return *codec_.ToServer(name); }
  fs::path OnDisk(const std::string& relative) const {
    fs::path p = folder_;
    for (const auto& part : fs::path(relative))
      p /= Disk(part.string());
    return p;
  }
  void MakeFile(const std::string& relative, const std::string& data) {
    fs::create_directories(OnDisk(relative).parent_path());
    std::ofstream(OnDisk(relative)) << data;
  }

  // Logs in with the start directory "/kx-ops" of the server's root; the pane opens it.
  void Connect(const std::string& server, int nameCode) {
    codec_ = TNameCodec(NameCodeOfIndex(nameCode));
    programDir_ = fs::temp_directory_path() / ("kx-ops-" + server + std::to_string(::getpid()));
    fs::create_directories(programDir_);
    controller.Start({}, programDir_.string());
    ThostData host;
    host.HostName = server;
    host.Host = "127.0.0.1";
    host.Port = servers.Port(server + "_port");
    host.User = servers.Get(server + "_user");
    host.Pass = servers.Get(server + "_password");
    host.HostDir = "/kx-ops";
    host.Pasv = true;
    host.UseList = true;
    host.NameCode = nameCode;
    host.AttribCmd = "SITE CHMOD";
    controller.RequestConnection(host);
    ASSERT_TRUE(RunUntil([&] { return pane.SelectedPath() == "/kx-ops" && Idle(); })) << Log();
  }

  int Row(const std::string& name) {
    const std::string server = Disk(name);
    for (std::size_t i = 0; i < pane.List.Count(); ++i)
      if (pane.List.Entry(i).Name() == server) return static_cast<int>(i);
    return -1;
  }
  // The rows of the names; the test stops when one is not shown (no rows would mean the
  // directory itself to some commands).
  std::vector<std::size_t> Rows(std::initializer_list<const char*> names) {
    std::vector<std::size_t> rows;
    for (const char* n : names) {
      const int row = Row(n);
      if (row < 0) throw std::runtime_error(std::string("not listed: ") + n + "\n" + Log());
      rows.push_back(static_cast<std::size_t>(row));
    }
    return rows;
  }
  TRemoteSelection Sel(std::initializer_list<const char*> names) {
    return pane.Selection(Rows(names));
  }
  // Runs the plan and waits until the server and the pane both show the result.
  void RunAndWait(TRemoteOpPlan plan, const std::function<bool()>& done) {
    ASSERT_FALSE(plan.Empty());
    pane.Run(std::move(plan));
    ASSERT_TRUE(RunUntil([&] { return done() && Idle(); })) << Log();
  }
  bool Logged(const std::string& text, unsigned color) const {
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      if (line.Text.rfind(text, 0) == 0 && line.Color == color) return true;
    return false;
  }
  std::string Log() const {
    std::string all;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      all += line.Text + "\n";
    all += "list of " + pane.SelectedPath() + ":";
    for (std::size_t i = 0; i < pane.List.Count(); ++i)
      all += " " + std::string(pane.List.Entry(i).Name());
    return all;
  }

  // Every operation of the pane in turn, each checked on the disk and in the pane.
  void EveryOperation() {
    // Make a directory; its name goes in the server's code.
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanMakeDirectory(pane.Selection({}), "新しい"), [&] {
      return fs::is_directory(OnDisk("新しい")) && Row("新しい") >= 0;
    }));
    EXPECT_TRUE(Logged("作成： 新しい", 0x008000)) << Log();

    // Rename a file.
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanRename(Sel({"a.txt"}), "名前.txt"), [&] {
      return fs::exists(OnDisk("名前.txt")) && !fs::exists(OnDisk("a.txt")) && Row("名前.txt") >= 0;
    }));

    // Refused before anything is sent: an existing name, an empty one.
    const std::size_t sent = controller.App.Logs.reStatus.Lines().size();
    for (const char* bad : {"c.txt", "", ".."}) {
      TRemoteOpPlan plan = pane.PlanRename(Sel({"名前.txt"}), bad);
      EXPECT_TRUE(plan.Empty()) << bad;
      pane.Run(std::move(plan));
    }
    loop.ProcessPending(100);
    EXPECT_EQ(controller.App.Logs.reStatus.Lines().size(), sent);
    EXPECT_TRUE(Logged("名前を変更できません： 同じ名前があります： c.txt", clLogRed)) << Log();
    EXPECT_TRUE(fs::exists(OnDisk("c.txt")) && fs::exists(OnDisk("名前.txt")));

    // Change an extension, then the permissions of the result.
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanChangeExtension(Sel({"c.txt"}), "bak"), [&] {
      return fs::exists(OnDisk("c.bak")) && Row("c.bak") >= 0;
    }));
    EXPECT_EQ(pane.ModeOf(Sel({"c.bak"})), 644);
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanChangeMode(Sel({"c.bak"}), 600), [&] {
      return (fs::status(OnDisk("c.bak")).permissions() & fs::perms::all) ==
                 (fs::perms::owner_read | fs::perms::owner_write) &&
             Row("c.bak") >= 0 && pane.ModeOf(Sel({"c.bak"})) == 600;
    }));

    // Move a file onto another directory.
    ASSERT_NO_FATAL_FAILURE(
        RunAndWait(pane.PlanMove(Sel({"名前.txt"}), "/kx-ops/" + Disk("移動先")),
                   [&] { return fs::exists(OnDisk("移動先/名前.txt")) && Row("名前.txt") < 0; }));

    // Delete a directory tree and a file; every deletion logged in its colour.
    const std::vector<std::size_t> rows = Rows({"古い", "消す.txt"});
    ASSERT_EQ(rows.size(), 2u);  // none would delete the directory shown
    TRemoteOpPlan remove = pane.PlanDelete(pane.Selection(rows));
    EXPECT_EQ(remove.Question, "ディレクトリ 古い と消す.txt を削除します");
    ASSERT_NO_FATAL_FAILURE(RunAndWait(std::move(remove), [&] {
      return !fs::exists(OnDisk("古い")) && !fs::exists(OnDisk("消す.txt")) && Row("古い") < 0;
    }));
    EXPECT_TRUE(Logged("削除： /kx-ops/古い/中", 0x800080)) << Log();
    EXPECT_TRUE(Logged("削除： /kx-ops/古い", 0x800080)) << Log();
    EXPECT_TRUE(Logged("削除： 深い.txt", 0x008000)) << Log();
    EXPECT_TRUE(Logged("削除： 消す.txt", 0x008000)) << Log();
    EXPECT_EQ(pane.Tree.FindNodeByPath("/kx-ops/" + Disk("古い")), nullptr);

    // Rename a directory in the tree: its node takes the new name and keeps its listing.
    TRemoteNode* target = pane.Tree.FindNodeByPath("/kx-ops/" + Disk("移動先"));
    ASSERT_NE(target, nullptr);
    pane.RequestRemoteDir(kShowDir, TRemoteTree::NodePath(*target));
    ASSERT_TRUE(RunUntil([&] { return Row("名前.txt") >= 0 && Idle(); })) << Log();
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanRenameNode(*pane.Selected(), "到着"), [&] {
      return fs::exists(OnDisk("到着/名前.txt")) &&
             pane.Tree.FindNodeByPath("/kx-ops/" + Disk("到着")) != nullptr;
    }));
    TRemoteNode* arrived = pane.Tree.FindNodeByPath("/kx-ops/" + Disk("到着"));
    EXPECT_EQ(arrived->Caption, "到着");
    EXPECT_TRUE(arrived->Listed);
    EXPECT_EQ(pane.Tree.FindNodeByPath("/kx-ops/" + Disk("移動先")), nullptr);

    // Delete the selected directory itself: its parent is listed and selected.
    pane.RequestRemoteDir(kShowDir, "/kx-ops/" + Disk("新しい"));
    ASSERT_TRUE(RunUntil([&] { return pane.SelectedPath() == "/kx-ops/" + Disk("新しい"); }));
    TRemoteOpPlan node = pane.PlanDelete(pane.Selection({}));
    EXPECT_EQ(node.Question, "ディレクトリ 新しい を削除します");
    ASSERT_NO_FATAL_FAILURE(RunAndWait(std::move(node), [&] {
      return !fs::exists(OnDisk("新しい")) && pane.SelectedPath() == "/kx-ops" && Row("新しい") < 0;
    }));

    // A raw command the server refuses: its reply in red.
    ASSERT_NO_FATAL_FAILURE(RunAndWait(pane.PlanQuote("SITE KXBOGUS"), [&] {
      for (const TLogLine& line : controller.App.Logs.reLog.Lines())
        if (line.Color == clLogRed && line.Text.rfind("5", 0) == 0) return true;
      return false;
    }));

    // Re-read: the listings of subdirectories never opened fill the tree.
    ASSERT_EQ(pane.Tree.FindNodeByPath("/kx-ops/" + Disk("到着") + "/" + Disk("下") + "/" +
                                       Disk("もっと下")),
              nullptr);
    pane.ReOpen();
    ASSERT_TRUE(RunUntil([&] {
      const TRemoteNode* deep = pane.Tree.FindNodeByPath("/kx-ops/" + Disk("到着") + "/" +
                                                         Disk("下") + "/" + Disk("もっと下"));
      return deep && deep->Listed && Idle();
    })) << Log();
    pane.SpaceUsage();
    EXPECT_TRUE(Logged("/kx-ops/到着/下/もっと下   5 (1KB)", clLogBlack)) << Log();
    EXPECT_TRUE(Logged("合計：", clLogBlack)) << Log();
  }

  PollEventLoop loop;
  TMainController controller{loop, 20};
  TRemotePane& pane = controller.RemotePane;
  ServerHarness servers;
  fs::path folder_;
  fs::path programDir_;
  TNameCodec codec_;
};

// vsftpd takes names as bytes: EUC-JP names stand on its disk as EUC-JP.
TEST_F(RemoteOpsOnServer, EveryOperationOnVsftpdWithEucNames) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  codec_ = TNameCodec(TNameCode::Euc);
  folder_ = fs::path(servers.Get("vsftpd_root")) / "kx-ops";
  fs::remove_all(folder_);
  for (const char* f : {"a.txt", "c.txt", "消す.txt", "古い/x.txt", "古い/中/深い.txt"})
    MakeFile(f, "abc");
  MakeFile("移動先/下/もっと下/x.txt", "12345");
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder_));
  // A folder the server's user may not change.
  MakeFile("固定/守る.txt", "x");
  ASSERT_NO_FATAL_FAILURE(Connect("vsftpd", 1));
  EXPECT_EQ(OnDisk("新しい").filename().string(), "\xBF\xB7\xA4\xB7\xA4\xA4");
  ASSERT_NO_FATAL_FAILURE(EveryOperation());

  // Refused by the server: the reply in red, the file and the tree as they were.
  pane.RequestRemoteDir(kShowDir, "/kx-ops/" + Disk("固定"));
  ASSERT_TRUE(RunUntil([&] { return Row("守る.txt") >= 0 && Idle(); })) << Log();
  const auto refusals = [&] {
    std::size_t n = 0;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      n += line.Color == clLogRed && line.Text.rfind("550", 0) == 0;
    return n;
  };
  const std::size_t before = refusals();
  pane.Run(pane.PlanDelete(Sel({"守る.txt"})));
  ASSERT_TRUE(RunUntil([&] { return refusals() > before && Idle(); })) << Log();
  EXPECT_TRUE(fs::exists(OnDisk("固定/守る.txt")));
  EXPECT_GE(Row("守る.txt"), 0);
  EXPECT_FALSE(Logged("削除： 守る.txt", 0x008000));
}

// pyftpdlib decodes paths as UTF-8 (it answers 501 to other bytes in MKD and CWD).
TEST_F(RemoteOpsOnServer, EveryOperationOnPyftpdlib) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  codec_ = TNameCodec(TNameCode::Utf8);
  folder_ = fs::path(servers.Get("pyftpd_root")) / "kx-ops";
  fs::remove_all(folder_);
  for (const char* f : {"a.txt", "c.txt", "消す.txt", "古い/x.txt", "古い/中/深い.txt", "後で.txt"})
    MakeFile(f, "abc");
  MakeFile("移動先/下/もっと下/x.txt", "12345");
  ::chmod(OnDisk("c.txt").c_str(), 0644);
  ASSERT_NO_FATAL_FAILURE(Connect("pyftpd", 4));
  ASSERT_NO_FATAL_FAILURE(EveryOperation());

  // Gone behind the pane's back: DELE fails with the server's reply in red, and the listing
  // that follows shows the directory as it is.
  fs::remove(OnDisk("後で.txt"));
  ASSERT_GE(Row("後で.txt"), 0);
  pane.Run(pane.PlanDelete(Sel({"後で.txt"})));
  ASSERT_TRUE(RunUntil([&] {
    bool red = false;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      red |= line.Color == clLogRed && line.Text.rfind("550", 0) == 0;
    return red && Row("後で.txt") < 0 && Idle();
  })) << Log();
  EXPECT_FALSE(Logged("削除： 後で.txt", 0x008000));

  // An answer that comes after the tree was made for a new connection does nothing.
  TRemoteOpPlan late = pane.PlanMakeDirectory(pane.Selection({}), "遅い");
  ASSERT_FALSE(late.Empty());
  pane.Prepare(controller.MainHost());
  pane.Run(std::move(late));
  loop.ProcessPending(200);
  EXPECT_FALSE(fs::exists(OnDisk("遅い")));
}

}  // namespace
}  // namespace kaminex::test
