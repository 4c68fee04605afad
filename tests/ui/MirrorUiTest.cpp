// Mirroring in the program against the harness's servers: "-c NAME -md FOLDER" unattended with
// "終了", the menu's upload mirror waiting for review, and the refusal to mirror into a folder
// nobody chose.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestUtil.h"
#include "config/HostStorage.h"
#include "config/IniFileCode.h"
#include "config/THostTree.h"
#include "config/TIniGT.h"
#include "support/HarnessHosts.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TLocalPane.h"
#include "ui/TfrmConf.h"
#include "ui/TfrmMain.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;
using ui::TfrmMain;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kEucFolder = "\xC6\xFC\xCB\xDC";    // 日本
const std::string kEucFile = "\xA4\xA2\xA4\xA4.txt";  // あい.txt

class MirrorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
    base = fs::temp_directory_path() / ("kx-ui-mirror-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "program");
    remote = "kx-ui-mirror-" + std::to_string(::getpid());
    folder = fs::path(servers.Get("vsftpd_root")) / remote;
    fs::remove_all(folder);
    WriteFile(folder / "top.bin", std::string(300000, 'b'));
    WriteFile(folder / "empty.dat", "");
    WriteFile(folder / kEucFolder / kEucFile, "\xA4\xA2\n");
    fs::create_directories(folder / "nothing-inside");
    ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  }
  void TearDown() override {
    window.reset();
    if (!folder.empty()) fs::remove_all(folder);
    if (!base.empty()) fs::remove_all(base);
  }

  // The host registered in the program's INI file, as the host manager keeps it.
  void Register(int afterQueue, const std::string& localDir = {},
                const std::string& server = "vsftpd", const std::string& dir = {}) {
    TIniGT ini;
    ini.SetFileName((base / "program" / "Kaminex.ini").string());
    THostTree tree;
    THost host = HarnessRegisteredHost(servers, server, "mirror-host");
    host.SavePass = true;
    host.HostDir = "/" + (dir.empty() ? remote : dir);
    host.LocalDir = localDir;
    host.NameCode = server == "vsftpd" ? 1 : 4;  // EUC-JP on vsftpd's disk, else UTF-8
    host.MirrorConfirm = false;
    host.AfterQueue = afterQueue;
    tree.AppendHost(host);
    ini.WriteInteger("Version", "IniVersion", kUtf8IniVersion);
    SaveHostTree(ini, tree);
  }
  void Open(const std::vector<std::string>& args) {
    window = std::make_unique<TfrmMain>(controller);
    window->Start(args, (base / "program").string());
    controller.App.Options.MirrorNotDel = {"keep*"};
    controller.App.Options.Text = {"*.txt"};
    controller.App.Layout.tlDownSjisDown = true;  // text downloads into the local text code
    window->resize(900, 600);
    window->show();
  }
  // Connected to the host whose local start folder is local, both panes showing their folders.
  void Connected(const fs::path& local) {
    Register(0, local.string());
    Open({"-is", "-cmirror-host"});
    ASSERT_TRUE(WaitFor([&] {
      return controller.RemotePane.SelectedPath() == "/" + remote && Idle() &&
             window->LocalPane()->CurrentFolder() == local.string();
    })) << Messages();
  }
  bool WaitFor(const std::function<bool()>& done, int limitMs = 20000) {
    for (int waited = 0; !done() && waited < limitMs; waited += 20)
      uitest::Wait(20);
    return done();
  }
  std::string Messages() const {
    std::string all;
    for (int i = 0; i < controller.Queue.Count(TBookListKind::Done); ++i)
      all += "done: " + controller.Queue.Item(TBookListKind::Done, i).Description + "\n";
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      all += line.Text + "\n";
    return all;
  }
  bool Idle() const {
    return controller.Sessions.State(TSessionRole::Main) == ssIdle &&
           controller.Queue.Count(TBookListKind::Queue) == 0;
  }

  ServerHarness servers;
  ui::QtEventLoop loop;
  TMainController controller{loop};
  std::unique_ptr<TfrmMain> window;
  fs::path base;
  fs::path folder;
  std::string remote;
};

// "-c NAME -md FOLDER" with "終了": the folder named on the command line becomes a copy of the
// host's start directory (extras deleted, "MirrorNotDel" kept), then the program closes.
TEST_F(MirrorWindow, CommandLineMirrorDownloadsAndCloses) {
  const fs::path local = base / "named";
  WriteFile(local / "extra.txt", "x");
  WriteFile(local / "keep.me", "k");
  WriteFile(local / "old" / "inner.txt", "o");
  // The host's own local folder is not the one the command line names.
  fs::create_directories(base / "host-folder");
  Register(3, (base / "host-folder").string());
  Open({"-is", "-cmirror-host", "-md", local.string()});
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000)) << Messages();
  EXPECT_TRUE(ReadFile(local / "top.bin") == std::string(300000, 'b'));
  EXPECT_TRUE(fs::exists(local / "empty.dat"));
  // A text file, converted from the server's EUC-JP to the local text code.
  EXPECT_EQ(ReadFile(local / "日本" / "あい.txt"), "あ\n") << Messages();
  EXPECT_TRUE(fs::is_directory(local / "nothing-inside"));
  EXPECT_FALSE(fs::exists(local / "extra.txt"));
  EXPECT_FALSE(fs::exists(local / "old"));
  EXPECT_TRUE(fs::exists(local / "keep.me"));
  EXPECT_TRUE(fs::is_empty(base / "host-folder"));
  const std::string log = Messages();
  EXPECT_NE(log.find("ミラーリングダウンロード：比較終了"), std::string::npos) << log;
  EXPECT_NE(log.find("削除非対象：keep.me"), std::string::npos) << log;
}

// Without a folder from the command line or the host, the unattended mirror does not start
// (the default folder holds other things), and the after-queue action still closes.
TEST_F(MirrorWindow, UnattendedMirrorNeedsAChosenFolder) {
  Register(3);
  Open({"-is", "-cmirror-host", "-md"});
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000)) << Messages();
  const std::string log = Messages();
  EXPECT_NE(log.find("ミラーリングしません"), std::string::npos) << log;
  EXPECT_EQ(log.find("ミラーリングダウンロード：比較終了"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "top.bin"));
}

// The menu's upload mirror with "予約確認": the plan waits in the reservation window with the go
// button up; started, it makes the server's directory a copy of the local folder.
TEST_F(MirrorWindow, UploadMirrorWaitsForReviewThenRuns) {
  const fs::path local = base / "source";
  WriteFile(local / "new.bin", std::string(5000, 'n'));
  WriteFile(local / "日本" / "あい.txt", "\xA4\xA2");
  // Newer than the server's copy, which is replaced.
  fs::last_write_time(local / "日本" / "あい.txt",
                      fs::file_time_type::clock::now() + std::chrono::minutes(10));
  WriteFile(local / "fresh" / "deep" / "f.txt", "f");
  ASSERT_NO_FATAL_FAILURE(Connected(local));
  window->findChild<QAction*>("tbMirrorConfirm")->setChecked(true);
  QAction* up = window->findChild<QAction*>("atCommMirrorUp");
  ASSERT_NE(up, nullptr);
  up->trigger();
  ASSERT_TRUE(WaitFor([&] {
    return Messages().find("ミラーリングアップロード：比較終了") != std::string::npos;
  })) << Messages();
  EXPECT_FALSE(controller.Queue.Going());
  EXPECT_GT(controller.Queue.Count(TBookListKind::Queue), 0);
  EXPECT_FALSE(fs::exists(folder / "new.bin"));  // nothing ran before the review
  controller.Queue.RunAll();
  // A file the server has already is replaced after the overwrite question: the review did not
  // answer it.
  ASSERT_TRUE(WaitFor([&] {
    for (ui::TfrmConf* question : window->findChildren<ui::TfrmConf*>())
      if (question->isVisible()) question->findChild<QPushButton*>("btnYesAll")->click();
    return Idle() && controller.Queue.Count(TBookListKind::Unprocessed) == 0 &&
           fs::exists(folder / "fresh" / "deep" / "f.txt");
  })) << Messages()
      << " going " << controller.Queue.Going() << " queue "
      << controller.Queue.Count(TBookListKind::Queue) << " unprocessed "
      << controller.Queue.Count(TBookListKind::Unprocessed) << " done "
      << controller.Queue.Count(TBookListKind::Done) << " main "
      << controller.Sessions.State(TSessionRole::Main) << " sub "
      << controller.Sessions.State(TSessionRole::Sub);
  EXPECT_TRUE(ReadFile(folder / "new.bin") == std::string(5000, 'n'));
  EXPECT_EQ(ReadFile(folder / kEucFolder / kEucFile), "\xA4\xA2") << Messages();
  EXPECT_FALSE(fs::exists(folder / "top.bin"));
  EXPECT_FALSE(fs::exists(folder / "nothing-inside"));
}

// "-c NAME -mu FOLDER" against pyftpdlib (UTF-8 names): the server's directory becomes a copy of
// the folder, "MirrorNotDel" keeps its file there, and the program closes.
TEST_F(MirrorWindow, CommandLineUploadMirrorOnPyftpdlib) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port", "pyftpd_root");
  const std::string dir = remote + "-up";
  const fs::path target = fs::path(servers.Get("pyftpd_root")) / dir;
  fs::remove_all(target);
  WriteFile(target / "gone.bin", "g");
  WriteFile(target / "old-folder" / "x.bin", "x");
  WriteFile(target / "keep.bin", "k");
  const fs::path local = base / "source";
  WriteFile(local / "日本語" / "深い" / "ファイル.bin", std::string(70000, 'j'));
  WriteFile(local / "empty.dat", "");
  fs::create_directories(local / "空");
  Register(3, {}, "pyftpd", dir);
  Open({"-is", "-cmirror-host", "-mu", local.string()});
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000)) << Messages();
  EXPECT_TRUE(ReadFile(target / "日本語" / "深い" / "ファイル.bin") == std::string(70000, 'j'));
  EXPECT_TRUE(fs::exists(target / "empty.dat"));
  EXPECT_TRUE(fs::is_directory(target / "空"));
  EXPECT_FALSE(fs::exists(target / "gone.bin"));
  EXPECT_FALSE(fs::exists(target / "old-folder"));
  EXPECT_TRUE(fs::exists(target / "keep.bin"));
  fs::remove_all(target);
}

// The mirror compares with what the server holds now, not with the listing the tree kept from
// before: a file that came to the server since is no stranger to delete.
TEST_F(MirrorWindow, DownloadMirrorListsTheServerNotTheTree) {
  const fs::path local = base / "copy";
  fs::create_directories(local);
  ASSERT_NO_FATAL_FAILURE(Connected(local));
  WriteFile(folder / "later.bin", "same");
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder / "later.bin"));
  WriteFile(local / "later.bin", "same");
  window->findChild<QAction*>("atCommMirrorDown")->trigger();
  ASSERT_TRUE(WaitFor([&] {
    return Messages().find("ミラーリングダウンロード：比較終了") != std::string::npos && Idle() &&
           fs::exists(local / "top.bin");
  })) << Messages();
  EXPECT_TRUE(fs::exists(local / "later.bin")) << Messages();
}

}  // namespace
}  // namespace kaminex::test
