// Downloads and uploads from the window against a real server: the menu command on a
// selection with a directory in it, names in EUC-JP on the server, text converted on the way
// down as nkf converts it, and files dropped from a file manager (text/uri-list) uploaded.
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestUtil.h"
#include "config/THostTree.h"
#include "support/HarnessHosts.h"
#include "support/ServerHarness.h"
#include "support/TestFiles.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TLocalPane.h"
#include "ui/TRemoteListModel.h"
#include "ui/TTransferCommands.h"
#include "ui/TfrmMain.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;
using uitest::Settle;
using uitest::WaitFor;

std::string ReadFile(const fs::path& path) {
  return test::ReadFile(path.string());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  test::WriteFile(path.string(), bytes);
}

std::string Filter(const std::string& command, const fs::path& input) {
  const fs::path out = input.string() + ".out";
  EXPECT_EQ(std::system((command + " < '" + input.string() + "' > '" + out.string() + "'").c_str()),
            0);
  std::string bytes = ReadFile(out);
  fs::remove(out);
  return bytes;
}

const std::string kEucName = "\xC6\xFC\xCB\xDC\xB8\xEC.txt";  // 日本語.txt

class TransferWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port", "vsftpd_root");
    // Keys of earlier tests leave their modifiers as the application's last known ones; Ctrl
    // held would make every command only queue.
    QWidget probe;
    uitest::Key(&probe, Qt::Key_Shift);
    base = fs::temp_directory_path() / ("kx-ui-transfer-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "program");
    fs::create_directories(base / "local");
    // Each test process has its own server folder: the tests of this fixture run in parallel.
    remote = "/kx-ui-transfer-" + std::to_string(::getpid());
    folder = fs::path(servers.Get("vsftpd_root")) / remote.substr(1);
    fs::remove_all(folder);
    WriteFile(folder / "utf8.src", "漢字の行\nかなカナ\n");
    const std::string euc = Filter("iconv -f UTF-8 -t EUC-JP", folder / "utf8.src");
    fs::remove(folder / "utf8.src");
    WriteFile(folder / kEucName, euc);
    WriteFile(folder / "sub" / "deep.bin", std::string(100000, '\x7f'));
    ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  }
  void TearDown() override {
    window.reset();
    if (!folder.empty()) fs::remove_all(folder);
    if (!base.empty()) fs::remove_all(base);
  }

  void Open() {
    window = std::make_unique<ui::TfrmMain>(controller);
    window->Start({"-is"}, (base / "program").string());
    window->resize(1000, 700);
    window->show();
    THost host = HarnessRegisteredHost(servers, "vsftpd", "vsftpd");
    host.HostDir = remote;
    host.LocalDir = (base / "local").string();
    host.NameCode = 1;
    window->ConnectHost(host);
    list = window->findChild<QTreeView*>("lvHost");
    ASSERT_TRUE(WaitFor([&] { return Row("日本語.txt") >= 0 && Idle(); })) << Messages();
    window->LocalPane()->OpenFolder((base / "local").string());
    ASSERT_TRUE(
        WaitFor([&] { return window->LocalPane()->CurrentFolder() == (base / "local").string(); }));
  }
  bool Idle() {
    return controller.Sessions.State(TSessionRole::Main) == ssIdle &&
           controller.Queue.Count(TBookListKind::Queue) == 0 &&
           controller.Queue.Count(TBookListKind::Unprocessed) == 0;
  }
  int Row(const char* name) const {
    for (int r = 0; r < list->model()->rowCount(); ++r)
      if (list->model()->index(r, 0).data().toString() == QString::fromUtf8(name)) return r;
    return -1;
  }
  void Select(std::initializer_list<const char*> names) {
    list->clearSelection();
    for (const char* name : names)
      list->selectionModel()->select(list->model()->index(Row(name), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  std::string Messages() const {
    std::string all;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      all += line.Text + "\n";
    for (int i = 0; i < controller.Queue.Count(TBookListKind::Done); ++i)
      all += "done: " + controller.Queue.Item(TBookListKind::Done, i).Content + "\n";
    for (const std::string& pattern : controller.App.Options.Text)
      all += "text: " + pattern + "\n";
    return all;
  }

  ServerHarness servers;
  ui::QtEventLoop loop;
  TMainController controller{loop};
  std::unique_ptr<ui::TfrmMain> window;
  QTreeView* list = nullptr;
  fs::path base;
  fs::path folder;
  std::string remote;
};

TEST_F(TransferWindow, DownloadsASelectionAndUploadsDroppedFiles) {
  ASSERT_NO_FATAL_FAILURE(Open());
  auto* download = window->findChild<QAction*>("atCommGetExecute");
  ASSERT_NE(download, nullptr);
  Select({"日本語.txt", "sub"});
  window->Transfers()->UpdateCommands();
  ASSERT_TRUE(download->isEnabled());
  EXPECT_TRUE(download->toolTip().startsWith(
      QString::fromUtf8("ダウンロード：1個のファイル 1個のディレクトリ\n")))
      << download->toolTip().toStdString();
  download->trigger();
  const fs::path local = base / "local";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local / "sub" / "deep.bin") && Idle(); }, 20000))
      << Messages();
  EXPECT_EQ(ReadFile(local / "日本語.txt"), Filter("nkf -w -Lu", folder / kEucName)) << Messages();
  EXPECT_TRUE(ReadFile(local / "sub" / "deep.bin") == std::string(100000, '\x7f'));

  // The local list takes the program's own remote items, and nothing else a drop may carry.
  QAbstractItemModel* localModel = window->LocalPane()->List()->model();
  QMimeData plain;
  plain.setText(QStringLiteral("just text"));
  EXPECT_FALSE(localModel->canDropMimeData(&plain, Qt::CopyAction, -1, -1, {}));
  Select({"sub"});
  std::unique_ptr<QMimeData> own(list->model()->mimeData({list->model()->index(Row("sub"), 0)}));
  EXPECT_TRUE(localModel->canDropMimeData(own.get(), Qt::CopyAction, -1, -1, {}));

  // Files dragged in from a file manager, dropped on the remote list's background.
  WriteFile(base / "fm" / "新しい.bin", "from the file manager");
  WriteFile(base / "fm" / "dir" / "inner.bin", "inner");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString((base / "fm" / "新しい.bin").string())),
                QUrl::fromLocalFile(QString::fromStdString((base / "fm" / "dir").string()))});
  ui::TTransferCommands* commands = window->Transfers();
  ASSERT_TRUE(commands->DropOnRemote(&data, remote, false));
  ASSERT_TRUE(commands->DropOnRemote(&data, remote, true));
  QMenu* menu = commands->LastDropMenu();
  ASSERT_NE(menu, nullptr);
  auto* item = menu->findChild<QAction*>("atDropTransfer");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromUtf8("ここにアップロード(&P)"));
  item->trigger();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "dir" / "inner.bin") && Idle(); }, 20000))
      << Messages();
  // The local UTF-8 name went up in the server's EUC-JP.
  EXPECT_EQ(ReadFile(folder / "\xBF\xB7\xA4\xB7\xA4\xA4.bin"), "from the file manager");
  EXPECT_EQ(ReadFile(folder / "dir" / "inner.bin"), "inner");
  // The list shows the upload (the cache refresh after it).
  EXPECT_TRUE(WaitFor([&] { return Row("新しい.bin") >= 0; })) << Messages();

  // A text file sent in JIS by the upload button: what the server stores is nkf's JIS with the
  // CR LF line ends of the text type; the user's file stays as it was.
  const std::string utf8 = "漢字とかな、カタカナ\nASCII line\n半角ｶﾅ\n";
  WriteFile(base / "fm" / "jis.txt", utf8);
  window->findChild<QAction*>("tlUpJIS")->trigger();
  QMimeData text;
  text.setUrls({QUrl::fromLocalFile(QString::fromStdString((base / "fm" / "jis.txt").string()))});
  ASSERT_TRUE(commands->DropOnRemote(&text, remote, true));
  commands->LastDropMenu()->findChild<QAction*>("atDropTransfer")->trigger();
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "jis.txt") && Idle(); }, 20000))
      << Messages();
  EXPECT_EQ(ReadFile(folder / "jis.txt"), Filter("nkf -j -Lw", base / "fm" / "jis.txt"));
  EXPECT_EQ(ReadFile(base / "fm" / "jis.txt"), utf8);

  // Dragged out to another program: nothing is fetched until that program asks for the files;
  // then they are downloaded into "SendTemp" and the file list names them there.
  const fs::path send = base / "send";
  fs::create_directories(send);
  controller.App.Options.SendTemp = send.string();
  Select({"日本語.txt"});
  const int done = controller.Queue.Count(TBookListKind::Done);
  std::unique_ptr<QMimeData> drag(
      list->model()->mimeData({list->model()->index(Row("日本語.txt"), 0)}));
  ASSERT_NE(drag, nullptr);
  EXPECT_TRUE(drag->hasFormat(QString::fromLatin1(ui::kRemoteEntriesMime)));
  Settle();
  EXPECT_EQ(controller.Queue.Count(TBookListKind::Queue), 0);
  const QList<QUrl> urls = drag->urls();
  ASSERT_EQ(urls.size(), 1);
  EXPECT_EQ(urls[0].toLocalFile().toStdString(), (send / "日本語.txt").string());
  ASSERT_TRUE(WaitFor(
      [&] { return controller.Queue.Count(TBookListKind::Done) == done + 1 && Idle(); }, 20000))
      << Messages();
  EXPECT_EQ(ReadFile(send / "日本語.txt"), ReadFile(local / "日本語.txt"));
  // Asked again, the same list and no second download.
  EXPECT_EQ(drag->urls(), urls);
  Settle();
  EXPECT_EQ(controller.Queue.Count(TBookListKind::Queue), 0);
}

// A quick-connect address that names a file: once its directory is listed, the file is selected
// alone and downloaded into the local folder.
TEST_F(TransferWindow, QuickConnectAddressOfAFileDownloadsIt) {
  window = std::make_unique<ui::TfrmMain>(controller);
  window->Start({"-is"}, (base / "program").string());
  window->show();
  const fs::path local = base / "quick";
  fs::create_directories(local);
  ThostData host = HarnessHost(servers, "vsftpd", "127.0.0.1");
  host.HostDir = remote + "/sub";
  host.LocalDir = local.string();
  window->ConnectQuick(host, "deep.bin");
  ASSERT_TRUE(WaitFor([&] { return fs::exists(local / "deep.bin") && Idle(); }, 20000))
      << Messages();
  EXPECT_TRUE(ReadFile(local / "deep.bin") == std::string(100000, '\x7f'));
  // Only that file: the listing's next showing selects nothing by itself.
  EXPECT_EQ(controller.Queue.Count(TBookListKind::Done), 1);
}

}  // namespace
}  // namespace kaminex::test
