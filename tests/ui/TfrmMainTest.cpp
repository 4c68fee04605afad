#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestUtil.h"
#include "config/HostConnect.h"
#include "config/HostStorage.h"
#include "config/OptionsStore.h"
#include "config/THostTree.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/QtText.h"
#include "ui/QtTranslations.h"
#include "ui/TLocalPane.h"
#include "ui/TfrmConnect.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPrompt.h"
#include "ui/TfrmQConnect.h"

using kaminex::ui::TfrmMain;
using kaminex::ui::ToQString;

namespace kaminex::test {
namespace {

// Lets Qt's loop (and with it the sessions) run for a while.
void Wait(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A program directory of its own for each window, removed afterwards.
class MainWindow : public ::testing::Test {
 protected:
  MainWindow()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-ui-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
    std::filesystem::create_directories(dir_);
  }
  ~MainWindow() override { std::filesystem::remove_all(dir_); }

  std::string Dir() const { return dir_.string(); }
  std::string Ini() const { return (dir_ / "Kaminex.ini").string(); }
  static bool WaitFor(const std::function<bool()>& done, int limitMs = 10000) {
    for (int waited = 0; !done() && waited < limitMs; waited += 20)
      Wait(20);
    return done();
  }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
  ui::QtEventLoop loop;
  TMainController controller{loop};
};

TEST_F(MainWindow, StartsDisconnectedWithBannerInProtocolLog) {
  TfrmMain window(controller);
  window.Start({"-is"}, Dir());
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
  const QString protocol = window.ProtocolLog()->toPlainText();
  EXPECT_TRUE(protocol.startsWith("Kaminex")) << protocol.toStdString();
  EXPECT_TRUE(window.MessageLog()->toPlainText().isEmpty());
  EXPECT_TRUE(std::filesystem::exists(dir_ / "ftplog.txt"));
}

TEST_F(MainWindow, LogLinesShowAsWrittenAndKeepTheirColour) {
  TfrmMain window(controller);
  window.Logs().MainMessage("接続", kaminex::clLogRed);
  window.Logs().MainMessage("ok");
  const QStringList lines = window.MessageLog()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QString::fromUtf8("接続　"));  // the message rule's full-width blank
  QTextCursor cursor(window.MessageLog()->document()->firstBlock());
  cursor.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST_F(MainWindow, LogFontDrawsJapanese) {
  TfrmMain window(controller);
  window.show();
  const QFontMetrics metrics(window.MessageLog()->font());
  for (QChar c : QString::fromUtf8("あア漢ｱ"))
    EXPECT_TRUE(metrics.inFont(c)) << QFontInfo(window.MessageLog()->font()).family().toStdString();
}

TEST_F(MainWindow, PaneFollowsTheLogRulesAndItsModel) {
  TfrmMain window(controller);
  // The protocol rule hides the password; a cleared model empties the view.
  window.Logs().MainStatusLine("> PASS secret");
  EXPECT_FALSE(window.ProtocolLog()->toPlainText().contains("secret"));
  EXPECT_TRUE(window.ProtocolLog()->toPlainText().endsWith("\nPASS"));
  window.Logs().reLog.Append("x", kaminex::clLogBlack);
  window.Logs().reLog.Clear();
  EXPECT_TRUE(window.MessageLog()->toPlainText().isEmpty());
}

// Each arrangement keeps its own splitter; the options survive a restart of the window.
TEST_F(MainWindow, ArrangementsKeepTheirSplittersAcrossRuns) {
  {
    TfrmMain window(controller);
    window.Start({"-is"}, Dir());
    controller.App.Options.ComposAlignLRBothX = 480;
    controller.App.Options.ComposAlignUDBothY = 222;
    window.resize(1000, 800);
    window.show();
    window.ChooseArrangement(TArrangement::LR);
    Wait(50);
    EXPECT_EQ(window.PaneSplitter()->orientation(), Qt::Horizontal);
    EXPECT_NEAR(window.PaneSplitter()->sizes().value(0), 480, 2);
    window.ChooseArrangement(TArrangement::RL);
    EXPECT_EQ(window.PaneSplitter()->widget(0)->objectName(), QStringLiteral("plLocal"));
    window.ChooseArrangement(TArrangement::UD);
    EXPECT_EQ(window.PaneSplitter()->orientation(), Qt::Vertical);
    EXPECT_NEAR(window.PaneSplitter()->sizes().value(0), 222, 2);
    window.TogglePane(TPaneSwitch::Remote);
    window.TogglePane(TPaneSwitch::Local);  // never no pane: the remote one comes back
    EXPECT_TRUE(window.findChild<QWidget*>("plHost")->isVisible());
    window.ChooseArrangement(TArrangement::LR);
  }
  TMainController again(loop);
  TfrmMain window(again);
  window.Start({"-is"}, Dir());
  EXPECT_TRUE(again.App.Layout.miWindowLR);
  EXPECT_EQ(again.App.Options.ComposAlignLRBothX, 480);
  EXPECT_EQ(again.App.Options.ComposAlignUDBothY, 222);
}

// First start: centred on the screen, the local pane at home, the columns fitted to their
// texts. Later starts: where the window was left, maximised included.
TEST_F(MainWindow, FirstStartFitsTheScreenAndLaterStartsComeBackAsLeft) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QRect left(60, 70, 520, 410);
  {
    TfrmMain window(controller);
    window.Start({"-is"}, Dir());
    window.show();
    Wait(20);
    EXPECT_TRUE(area.contains(window.geometry()))
        << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
        << "x" << window.geometry().height() << " in " << area.width() << "x" << area.height();
    EXPECT_NEAR(window.geometry().center().x(), area.center().x(), 4);
    EXPECT_EQ(window.LocalPane()->CurrentFolder(), ui::HomeFolder());
    auto* list = window.findChild<QTreeView*>("lvLocal");
    const QFontMetrics fm(list->font());
    EXPECT_GT(list->columnWidth(3), fm.horizontalAdvance(QStringLiteral("2026/12/14 12:34")));
    EXPECT_GT(list->columnWidth(0), list->columnWidth(3));  // the names get the room
    auto* remote = window.findChild<QTreeView*>("lvHost");
    EXPECT_GT(remote->columnWidth(2), fm.horizontalAdvance(QStringLiteral("2026/12/14 12:34")));
    // The files get most of the height.
    const QList<int> heights = window.findChild<QSplitter*>("spFileMisc")->sizes();
    EXPECT_GT(heights.value(0), 2 * heights.value(1));
    window.setGeometry(left);
    Wait(20);
  }
  {
    TMainController again(loop);
    TfrmMain window(again);
    window.Start({"-is"}, Dir());
    EXPECT_EQ(window.geometry(), left);  // no creeping down by the frame
    window.show();
    window.showMaximized();
    Wait(20);
  }
  TMainController third(loop);
  TfrmMain window(third);
  window.Start({"-is"}, Dir());
  EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(third.App.Layout.Width, left.width());  // the size to restore to is kept
}

// Each menu's accelerators lead to one item; the list commands show their keys.
TEST_F(MainWindow, MenusHaveUniqueAcceleratorsAndShowTheirKeys) {
  TfrmMain window(controller);
  window.Start({"-is"}, Dir());
  const auto check = [](const QString& where, const QList<QAction*>& actions) {
    std::map<QChar, QString> seen;
    for (QAction* a : actions) {
      const QString text = QString(a->text()).replace(QStringLiteral("&&"), QString());
      const int amp = text.indexOf(QLatin1Char('&'));
      if (a->isSeparator() || amp < 0 || amp + 1 >= text.size()) continue;
      const QChar key = text[amp + 1].toUpper();
      EXPECT_EQ(seen.count(key), 0u) << where.toStdString() << ": " << text.toStdString() << " and "
                                     << seen[key].toStdString();
      seen[key] = text;
    }
  };
  check(QStringLiteral("menu bar"), window.menuBar()->actions());
  for (QMenu* menu : window.findChildren<QMenu*>())
    check(menu->title() + "/" + menu->objectName(), menu->actions());
  EXPECT_EQ(window.findChild<QAction*>("atCommDele")->shortcut(), QKeySequence(Qt::Key_Delete));
  EXPECT_EQ(window.findChild<QAction*>("atRemoteRename")->shortcut(), QKeySequence(Qt::Key_F2));
}

// The host tree belongs to the program, not to the manager: read at start-up, written back at
// shutdown (as read when the manager never opened), with what an open manager shows.
TEST_F(MainWindow, HostTreeIsReadAtStartAndWrittenLastAtShutdown) {
  TIniGT ini;
  ini.SetFileName(Ini());
  {
    THostTree tree;
    THost h = THostTree::NewHostSettings({}, nullptr);
    h.HostName = "本社";
    h.Host = "a.example.jp";
    h.Pass = "pw";
    h.SavePass = true;
    tree.Select(tree.AppendHost(h, tree.AppendGroup("G")));
    SaveHostManager(ini, tree, {40, 30});
  }
  auto stored = [&] {
    TIniGT file;
    file.SetFileName(Ini());
    THostTree tree;
    TDialogPosRec pos;
    LoadHostManager(file, tree, pos);
    const THostNode* host = FindHostByName(tree, "/G/本社");
    return std::make_pair(host ? host->Host : THost{}, pos);
  };
  {
    TfrmMain window(controller);
    window.Start({"-is"}, Dir());
    ASSERT_EQ(controller.App.Hosts.Count(), 2);
    EXPECT_EQ(controller.App.Hosts.Current()->Host.Pass, "pw");
    EXPECT_EQ(controller.App.HostManagerPos, (TDialogPosRec{40, 30}));
  }
  EXPECT_EQ(stored().first.Host, "a.example.jp");
  EXPECT_EQ(stored().first.Pass, "pw");
  EXPECT_EQ(stored().second, (TDialogPosRec{40, 30}));

  TMainController again(loop);
  {
    TfrmMain window(again);
    window.Start({"-is"}, Dir());
    window.OpenHostManager();
    Wait(20);
    uitest::Find<QLineEdit>(&window.HostManager(), "HostTxt")->setText("b.example.jp");
  }
  EXPECT_EQ(again.App.Hosts.Current()->Host.Host, "b.example.jp");
  EXPECT_EQ(stored().first.Host, "b.example.jp");
  EXPECT_EQ(stored().first.Pass, "pw");
  TIniGT file;
  file.SetFileName(Ini());
  EXPECT_EQ(file.ReadInteger("Version", "IniVersion", 0), kIniVersion);
}

// The first activation makes the start-up connection: an address fills quick connect, which
// then waits for OK, and ConnectStart (read from the file at the next start) opens the host
// manager instead of connecting.
TEST_F(MainWindow, StartupFillsQuickConnectOrOpensTheHostManager) {
  {
    TfrmMain window(controller);
    window.Start({"-is", "ftp://taro@ftp.example.jp/pub"}, Dir());
    controller.App.Options.ConnectStart = true;
    window.show();
    ui::TfrmQConnect* quick = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (quick = window.findChild<ui::TfrmQConnect*>()) != nullptr; }));
    EXPECT_TRUE(quick->isVisible());
    EXPECT_EQ(uitest::Find<QComboBox>(quick, "cbAddress")->currentText(),
              QStringLiteral("ftp.example.jp/pub"));
    EXPECT_EQ(uitest::Find<QLineEdit>(quick, "UserTxt")->text(), QStringLiteral("taro"));
    // The address was the start-up connection: ConnectStart opens nothing more.
    EXPECT_EQ(window.findChild<ui::TfrmConnect*>(), nullptr);
    EXPECT_TRUE(controller.App.Flags.StartupConnected);
    EXPECT_TRUE(controller.App.Params.Url.empty());
    quick->reject();
  }
  TMainController again(loop);
  TfrmMain window(again);
  window.Start({"-is"}, Dir());
  window.show();
  ui::TfrmConnect* manager = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    manager = window.findChild<ui::TfrmConnect*>();
    return manager && manager->isVisible();
  }));
  EXPECT_TRUE(again.MainHost().Host.empty());
  manager->reject();
}

// "-c" that connects its host is the start-up connection: ConnectStart shows no manager then;
// a name that finds no host leaves it to ConnectStart.
TEST_F(MainWindow, StartupHostByNameComesBeforeConnectStart) {
  {
    TIniGT ini;
    ini.SetFileName(Ini());
    THostTree tree;
    THost h = THostTree::NewHostSettings({}, nullptr);
    h.HostName = "閉じた港";
    h.Host = "127.0.0.1";
    h.Port = "1";  // refused at once
    h.User = "u";
    tree.AppendHost(h);
    SaveHostTree(ini, tree);
    ini.WriteBool("Option", "ConnectStart", true);
  }
  for (const bool known : {true, false}) {
    TMainController run(loop);
    TfrmMain window(run);
    window.Start({"-is", known ? "-c閉じた港" : "-c誰もいない"}, Dir());
    ASSERT_TRUE(run.App.Options.ConnectStart);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return run.App.Flags.StartupConnected; })) << known;
    Wait(50);
    ui::TfrmConnect* manager = window.findChild<ui::TfrmConnect*>();
    ASSERT_NE(manager, nullptr) << known;  // "-c" looks the name up in the manager
    EXPECT_EQ(manager->isVisible(), !known) << known;
    EXPECT_EQ(run.MainNextHost().Host, known ? "127.0.0.1" : "") << known;
    manager->reject();
  }
}

// The local pane's history buttons through the window: a click in the list records the folder
// shown, "previous" goes back to it, "next" returns, and the hints name the folders.
TEST_F(MainWindow, LocalHistoryButtonsWalkTheFoldersLeft) {
  const std::string one = Dir() + "/一";
  const std::string two = Dir() + "/二";
  std::filesystem::create_directories(one);
  std::filesystem::create_directories(two);
  std::ofstream(one + "/メモ.txt") << "x";
  TfrmMain window(controller);
  window.Start({"-is", one}, Dir());
  window.show();
  ui::TLocalPane* pane = window.LocalPane();
  ASSERT_TRUE(WaitFor([&] { return pane->List()->model()->rowCount() == 1; }));
  QToolButton* previous = pane->PreviousButton();
  QToolButton* next = pane->NextButton();
  EXPECT_FALSE(previous->isEnabled());
  emit pane->List()->clicked(pane->List()->model()->index(0, 0));
  pane->OpenFolder(two);
  EXPECT_TRUE(previous->isEnabled());
  EXPECT_EQ(previous->toolTip(), ToQString(one));
  EXPECT_FALSE(next->isEnabled());
  previous->click();
  EXPECT_EQ(pane->CurrentFolder(), one);
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_EQ(next->toolTip(), ToQString(two));
  next->click();
  EXPECT_EQ(pane->CurrentFolder(), two);
  EXPECT_EQ(controller.FolderHistory.Entries(), (std::vector<std::string>{one, two}));
}

// The real program logs in to real servers: "-c" with the host manager's tree in the INI
// file, the password typed at the session's prompt; then "切断"; then "接続" in the manager.
TEST_F(MainWindow, ConnectsThroughCommandLineAndHostManager) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  {
    TIniGT ini;
    ini.SetFileName(Ini());
    THostTree tree;
    THost vsftpd = THostTree::NewHostSettings({}, nullptr);
    vsftpd.HostName = "vsftpd の箱";
    vsftpd.Host = "127.0.0.1";
    vsftpd.Port = std::to_string(servers.Port("vsftpd_port"));
    vsftpd.User = servers.Get("vsftpd_user");
    vsftpd.Pasv = true;
    THost pyftpd = vsftpd;
    pyftpd.HostName = "pyftpd";
    pyftpd.Port = std::to_string(servers.Port("pyftpd_port"));
    pyftpd.User = servers.Get("pyftpd_user");
    pyftpd.Pass = servers.Get("pyftpd_password");
    pyftpd.SavePass = true;
    tree.AppendHost(vsftpd);
    tree.AppendHost(pyftpd, tree.AppendGroup("グループ"));
    SaveHostTree(ini, tree);
  }
  TfrmMain window(controller);
  window.Start({"-is", "-cvsftpd の箱"}, Dir());
  window.show();
  ui::TfrmPrompt* prompt = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (prompt = window.findChild<ui::TfrmPrompt*>()) != nullptr; }));
  EXPECT_EQ(prompt->Edit()->echoMode(), QLineEdit::Password);
  prompt->Edit()->setText(ToQString(servers.Get("vsftpd_password")));
  prompt->accept();
  ASSERT_TRUE(WaitFor([&] {
    return window.windowTitle() == QString::fromUtf8("vsftpd の箱 - Kaminex");
  })) << window.MessageLog()->toPlainText().toStdString();
  EXPECT_TRUE(
      window.MessageLog()->toPlainText().contains(QString::fromUtf8("ログイン： vsftpd の箱")));

  window.findChild<QAction*>("atServerDisconnect")->trigger();
  ASSERT_TRUE(
      WaitFor([&] { return window.windowTitle() == QString::fromUtf8("未接続 - Kaminex"); }));

  // "接続" in the host manager on the host of the group.
  window.OpenHostManager();
  ui::TfrmConnect& manager = window.HostManager();
  THostNode* pyftpd = FindHostByName(manager.Tree(), "/グループ/pyftpd");
  ASSERT_NE(pyftpd, nullptr);
  ASSERT_TRUE(manager.ConnectHost(pyftpd));
  ASSERT_TRUE(WaitFor([&] {
    return window.windowTitle() == QString::fromUtf8("pyftpd - Kaminex");
  })) << window.MessageLog()->toPlainText().toStdString();
  window.Disconnect();
  WaitFor([&] { return window.windowTitle() == QString::fromUtf8("未接続 - Kaminex"); });
}

// A wrong password: the session's retry rules ask again; cancelling ends it, no loop of boxes.
TEST_F(MainWindow, CancelledPasswordEndsTheLogin) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  TfrmMain window(controller);
  window.Start({"-is"}, Dir());
  window.show();
  THost host = THostTree::NewHostSettings({}, nullptr);
  host.HostName = "wrong";
  host.Host = "127.0.0.1";
  host.Port = std::to_string(servers.Port("vsftpd_port"));
  host.User = servers.Get("vsftpd_user");
  host.Pasv = true;
  window.ConnectHost(host);
  int prompts = 0;
  for (int round = 0; round < 3; ++round) {
    ui::TfrmPrompt* prompt = nullptr;
    if (!WaitFor([&] { return (prompt = window.findChild<ui::TfrmPrompt*>()) != nullptr; }, 4000))
      break;
    ++prompts;
    prompt->reject();
    Wait(50);
  }
  EXPECT_GE(prompts, 1);
  EXPECT_LE(prompts, 2);
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
}

// The remote pane shows the server: the start directory in the tree and the list, a folder
// opened from the list, a header click sorting, Backspace going up.
TEST_F(MainWindow, RemotePaneBrowsesARealServer) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::string folder = servers.Get("vsftpd_root") + "/kx-ui-pane";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/フォルダ");
  std::ofstream(folder + "/大.txt") << std::string(3000, 'x');
  std::ofstream(folder + "/小.txt") << "x";
  std::ofstream(folder + "/フォルダ/中身.txt") << "y";
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  TfrmMain window(controller);
  window.Start({"-is"}, Dir());
  window.resize(1000, 700);
  window.show();
  THost host = THostTree::NewHostSettings({}, nullptr);
  host.HostName = "pane";
  host.Host = "127.0.0.1";
  host.Port = std::to_string(servers.Port("vsftpd_port"));
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.HostDir = "/kx-ui-pane";
  host.NameCode = 4;
  host.Pasv = true;
  host.LocalDir = Dir() + "/ローカル";
  std::filesystem::create_directories(host.LocalDir);
  window.ConnectHost(host);
  QTreeView* list = window.findChild<QTreeView*>("lvHost");
  QTreeView* tree = window.findChild<QTreeView*>("tvHost");
  ASSERT_TRUE(list && tree);
  auto cell = [&](int row, int column = 0) {
    return list->model()->index(row, column).data().toString();
  };
  // The root's listing comes first, and other tests' folders may make it three entries too.
  ASSERT_TRUE(WaitFor([&] {
    return list->model()->rowCount() == 3 &&
           tree->currentIndex().data().toString() == QStringLiteral("kx-ui-pane");
  })) << window.MessageLog()->toPlainText().toStdString();
  EXPECT_EQ(cell(0), QString::fromUtf8("フォルダ"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("<dir>"));
  EXPECT_EQ(tree->currentIndex().data().toString(), QStringLiteral("kx-ui-pane"));
  EXPECT_EQ(window.LocalPane()->CurrentFolder(), host.LocalDir);  // the host's start folder
  EXPECT_EQ(window.findChild<QComboBox*>("cbHostPath")->currentText(),
            QStringLiteral("/kx-ui-pane"));

  // Size column: a click sorts ascending, directories stay on top.
  const int sizeColumn = 1;
  emit list->header()->sectionClicked(sizeColumn);
  EXPECT_EQ(cell(1), QString::fromUtf8("小.txt"));
  emit list->header()->sectionClicked(sizeColumn);
  EXPECT_EQ(cell(1), QString::fromUtf8("大.txt"));

  emit list->activated(list->model()->index(0, 0));
  ASSERT_TRUE(WaitFor([&] { return cell(0) == QString::fromUtf8("中身.txt"); }));
  EXPECT_EQ(tree->currentIndex().data().toString(), QString::fromUtf8("フォルダ"));
  uitest::Key(list, Qt::Key_Backspace);
  EXPECT_EQ(list->model()->rowCount(), 3);  // from the tree, at once

  // A folder left by choosing a path shows in the tree menu's history and leads back there.
  controller.RemotePane.ChoosePath("/kx-ui-pane/フォルダ");
  QMenu* history = window.findChild<QMenu*>("miHostHistory");
  ASSERT_NE(history, nullptr);
  emit history->aboutToShow();
  // Every folder left is there: the one the double click left, then the one "上へ" left.
  QStringList shown;
  for (QAction* a : history->actions())
    shown << a->text();
  ASSERT_GE(shown.size(), 2) << shown.join(' ').toStdString();
  EXPECT_EQ(shown.mid(0, 2),
            (QStringList{QString::fromUtf8("/kx-ui-pane/フォルダ"), QStringLiteral("/kx-ui-pane")}))
      << shown.join(' ').toStdString();
  history->actions()[1]->trigger();
  EXPECT_EQ(list->model()->rowCount(), 3);
  window.Disconnect();
  WaitFor([&] { return window.windowTitle() == QString::fromUtf8("未接続 - Kaminex"); });
  std::filesystem::remove_all(folder);
}

TEST(QtText, UnreadableBytesShowEscapedAndTypedTextIsUtf8) {
  EXPECT_EQ(kaminex::ui::ToQString("東京〜大阪.txt"), QString::fromUtf8("東京〜大阪.txt"));
  // "表示" in Shift_JIS bytes, a legacy file name
  EXPECT_EQ(kaminex::ui::ToQString("\x95\x5c\x8e\xa6.txt"), QString("\\x95\\\\x8E\\xA6.txt"));
  EXPECT_EQ(kaminex::ui::FromQString(QString::fromUtf8("😀 표")), "😀 표");
}

// Qt's standard buttons speak the program's language.
TEST(QtTexts, StandardButtonsSayCancelInJapanese) {
  ASSERT_TRUE(ui::InstallQtTranslations(*QCoreApplication::instance()));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'),
            QString::fromUtf8("キャンセル"));
}

}  // namespace
}  // namespace kaminex::test
