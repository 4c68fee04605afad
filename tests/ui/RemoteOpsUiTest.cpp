// The remote file operations from the window: the permission and date dialogs, and every
// command driven as the user drives it (menus, F2 and Delete, editing in place, dropping
// entries on a directory, the questions) against real servers, checked on the server's disk.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "config/DialogSettings.h"
#include "config/THostTree.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"
#include "ui/DialogPlacement.h"
#include "ui/QtEventLoop.h"
#include "ui/TRemoteListModel.h"
#include "ui/TRemotePaneView.h"
#include "ui/TRemoteTreeModel.h"
#include "ui/TfrmAttrib.h"
#include "ui/TfrmGoto.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPrompt.h"
#include "ui/TfrmTimeStamp.h"

namespace kaminex::test {
namespace {

namespace fs = std::filesystem;
using ui::FromQString;
using ui::ToQString;
using uitest::Settle;

using uitest::Wait;
using uitest::WaitFor;

// Reads the nine boxes in order 0 to 8 as '1' or '0', so the mode -rw-r--r-- reads "110100100",
// one character for each letter position after the type.
std::string Boxes(const ui::TfrmAttrib& d) {
  std::string s;
  for (std::size_t i = 0; i < 9; ++i)
    s += d.Box(i)->isChecked() ? '1' : '0';
  return s;
}

TEST(AttribDialog, BoxesAndDigitsFollowEachOther) {
  test::TempDir dir;
  TIniGT ini;
  ini.SetDefaultDir(TDefaultDir::ddNone);
  ini.SetFileName(dir.File("Kaminex.ini"));
  int answered = -1;
  std::string text;
  // The dialog starts from ModeOfAttr of the listed text, so it must open showing 644 and the
  // matching boxes.
  auto* d = new ui::TfrmAttrib(ini, ModeOfAttr("-rw-r--r--"), nullptr);
  d->OnAccepted = [&](int mode, const std::string& t) {
    answered = mode;
    text = t;
  };
  d->open();
  Settle();
  EXPECT_EQ(d->windowTitle(), QString::fromUtf8("属性の変更"));
  EXPECT_EQ(Boxes(*d), "110100100");
  EXPECT_EQ(d->OctalEdit()->text(), "644");

  // Three typed digits set the boxes; a digit that is not octal is not taken.
  d->OctalEdit()->selectAll();
  // Replaces the selected 644: '7' and '5' are taken and '8' is refused, leaving "75" until the
  // next digit.
  uitest::Type(d->OctalEdit(), "758");
  EXPECT_EQ(d->OctalEdit()->text(), "75");
  uitest::Type(d->OctalEdit(), "5");
  // "755" gives owner 111, group 101, others 101, read from box 0 onward.
  EXPECT_EQ(Boxes(*d), "111101101");
  // A box ticked gives the digits, with leading zeros.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u})
    d->Box(i)->click();
  // Clicking boxes 0, 1, 2, 3 and 5 toggles 111101101 into 000000101, that is "005" with the two
  // leading zeros kept.
  EXPECT_EQ(d->OctalEdit()->text(), "005");
  d->Box(8)->click();
  d->Box(7)->click();
  // Box 8 turns off and box 7 turns on: 000000110, "006".
  EXPECT_EQ(d->OctalEdit()->text(), "006");
  const TDialogPosRec shown = ui::DialogPosOf(d);
  uitest::Find<QPushButton>(d, "btnOK")->click();
  Settle();
  // The accepted mode is 6 and the text is the letter form of 006, both from the last digits
  // shown.
  EXPECT_EQ(answered, 6);
  EXPECT_EQ(text, "------rw-");
  // Accepting stores the dialog's position in the ini under "Attrib", equal to where it stood when
  // OK was pressed.
  EXPECT_EQ(LoadDialogPos(ini, "Attrib"), shown);

  // Escape cancels: no answer.
  answered = -1;
  // The mode is given as its digits are written: 755 must show the boxes of 7, 5, 5, which are
  // checked next.
  auto* again = new ui::TfrmAttrib(ini, 755, nullptr);
  again->OnAccepted = [&](int mode, const std::string&) { answered = mode; };
  again->open();
  Settle();
  EXPECT_EQ(Boxes(*again), "111101101");
  // Escape closes without calling OnAccepted, so answered keeps its -1.
  uitest::Key(again, Qt::Key_Escape);
  Settle();
  EXPECT_EQ(answered, -1);
}

TEST(TimeStampDialog, ReadsDatesAndRefusesOtherText) {
  struct Case {
    const char* text;
    bool ok;
    int y, mo, d, h, mi;
  } cases[] = {
      {"2024/01/05 09:30", true, 2024, 1, 5, 9, 30},
      {"2024/ 1/05  9:30", true, 2024, 1, 5, 9, 30},
      {"1999/12/31 23:59", true, 1999, 12, 31, 23, 59},
      {"2023/02/29 10:00", false, 0, 0, 0, 0, 0},  // no such day
      {"2024/13/01 10:00", false, 0, 0, 0, 0, 0},
      {"2024/01/05 24:00", false, 0, 0, 0, 0, 0},
      {"2024/01/   10:00", false, 0, 0, 0, 0, 0},
      {"    /  /     :  ", false, 0, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0, 0},
  };
  // Each text goes through ReadStampText alone; a refused text only checks the false result and
  // never reads got.
  for (const Case& c : cases) {
    TDateTime got = 0;
    EXPECT_EQ(ui::ReadStampText(c.text, got), c.ok) << c.text;
    if (!c.ok) continue;
    TDateTime want = 0;
    // The wanted value is encoded with seconds 0, the same minute precision the text carries.
    TryEncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, 0, want);
    // TDateTime is compared as a double, so the read value must land on exactly the encoded
    // instant.
    EXPECT_DOUBLE_EQ(got, want) << c.text;
  }

  TDateTime start = 0;
  TryEncodeDateTime(2020, 3, 4, 5, 6, 0, start);
  bool accepted = false;
  // The edit must open with the start value formatted as yyyy/mm/dd hh:mm, checked just below.
  auto* d = new ui::TfrmTimeStamp(start, nullptr);
  d->OnAccepted = [&](TDateTime when) { accepted = when == start; };
  d->open();
  Settle();
  EXPECT_EQ(d->Edit()->text(), "2020/03/04 05:06");
  // A day left empty: the box says so and the dialog stays.
  d->Edit()->setText("2020/03/   05:06");
  uitest::Key(d->Edit(), Qt::Key_Return);
  Settle();
  ASSERT_NE(d->Notice(), nullptr);
  EXPECT_EQ(d->Notice()->text(), QString::fromUtf8("日時が取得できません"));
  // Answering the notice leaves the dialog open for another try.
  uitest::Answer(d->Notice(), QMessageBox::Ok);
  EXPECT_TRUE(d->isVisible());
  // A readable text now accepts, and accepted is set only if the value equals start.
  d->Edit()->setText("2020/03/04 05:06");
  uitest::Key(d->Edit(), Qt::Key_Return);
  Settle();
  EXPECT_TRUE(accepted);
}

// One window on one server: every command from the user's side.
class RemoteOpsWindow : public ::testing::Test {
 protected:
  // A per-process temporary folder serves as the program folder given to TfrmMain::Start.
  RemoteOpsWindow()
      : dir_(fs::temp_directory_path() / ("kx-ui-ops-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  // folder_ is the fixture on the server's disk made by MakeFiles; it is removed only if a test
  // made it.
  ~RemoteOpsWindow() override {
    if (!folder_.empty()) fs::remove_all(folder_);
    fs::remove_all(dir_);
  }

  // MakeFiles must run first: HostDir names the folder it creates under the server's root.
  void Open(const std::string& server) {
    window_ = std::make_unique<ui::TfrmMain>(controller);
    window_->Start({"-is"}, dir_.string());
    window_->resize(1000, 700);
    window_->show();
    THost host = THostTree::NewHostSettings({}, nullptr);
    host.HostName = server;
    host.Host = "127.0.0.1";
    // Port, user and password come from the harness under keys built from the server name.
    host.Port = std::to_string(servers.Port(server + "_port"));
    host.User = servers.Get(server + "_user");
    host.Pass = servers.Get(server + "_password");
    host.HostDir = "/kx-ui-ops";
    host.NameCode = 4;
    host.Pasv = true;
    window_->ConnectHost(host);
    list_ = window_->findChild<QTreeView*>("lvHost");
    tree_ = window_->findChild<QTreeView*>("tvHost");
    // Connected means a.txt is listed and the main session is idle again; on a timeout the log is
    // printed.
    ASSERT_TRUE(WaitFor([&] { return Row("a.txt") >= 0 && Idle(); })) << Messages();
  }

  bool Idle() { return controller.Sessions.State(TSessionRole::Main) == ssIdle; }
  // Linear scan of column 0; -1 means not listed, so callers use it both as a position and as a
  // presence test.
  int Row(const QString& name) const {
    for (int r = 0; r < list_->model()->rowCount(); ++r)
      if (list_->model()->index(r, 0).data().toString() == name) return r;
    return -1;
  }
  int Row(const char* name) const { return Row(QString::fromUtf8(name)); }
  void Select(std::initializer_list<const char*> names) {
    list_->clearSelection();
    for (const char* name : names) {
      // A missing name gives row -1, an invalid index and a fatal failure, which is why callers
      // wrap Select in ASSERT_NO_FATAL_FAILURE.
      const QModelIndex index = list_->model()->index(Row(name), 0);
      ASSERT_TRUE(index.isValid()) << name;
      list_->selectionModel()->select(index,
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
      // Moves the current item to the name without touching the selection, so F2 and rename act on
      // the last name given.
      list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
  }
  QAction* Action(const char* name) const { return window_->findChild<QAction*>(name); }
  bool Enabled(const char* name) const {
    // Refreshes the command states first so the answer follows the selection just made.
    window_->RemoteView()->UpdateCommands();
    return Action(name)->isEnabled();
  }
  QMessageBox* Confirm() const { return window_->findChild<QMessageBox*>("mbRemoteConfirm"); }
  // Only a visible prompt counts; hidden ones among the window's children are skipped.
  ui::TfrmPrompt* Prompt() const {
    for (ui::TfrmPrompt* p : window_->findChildren<ui::TfrmPrompt*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
  std::string Messages() const {
    std::string all;
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      all += line.Text + "\n";
    return all;
  }
  // Matches a log line that starts with the given text and has exactly that colour.
  bool Logged(const std::string& start, unsigned color) const {
    for (const TLogLine& line : controller.App.Logs.reLog.Lines())
      if (line.Text.rfind(start, 0) == 0 && line.Color == color) return true;
    return false;
  }
  // Done on the disk and shown in the list, the session idle again.
  void Await(const std::function<bool()>& done) {
    // The check alone is not enough: the session must also be idle, so the next command does not
    // meet a busy session.
    ASSERT_TRUE(WaitFor([&] { return done() && Idle(); })) << Messages();
  }

  void EveryCommand() {
    // Checks the server's own disk through folder_; u8path keeps the Japanese names as UTF-8.
    auto onDisk = [&](const char* name) { return fs::exists(folder_ / fs::u8path(name)); };

    // Enabled by the selection.
    // With nothing selected the list offers no delete or rename (of the folder shown); the
    // tree's own commands do.
    list_->clearSelection();
    EXPECT_FALSE(Enabled("atCommDele"));
    EXPECT_FALSE(Enabled("atRemoteRename"));
    // The tree's commands are read without UpdateCommands and must be on even with nothing
    // selected in the list.
    EXPECT_TRUE(Action("atTreeDele")->isEnabled());
    EXPECT_TRUE(Action("atTreeRename")->isEnabled());
    EXPECT_FALSE(Enabled("atRemoteAttrib"));
    EXPECT_FALSE(Enabled("atRemoteExt"));
    EXPECT_TRUE(Enabled("atRemoteMkd"));
    EXPECT_TRUE(Enabled("atCommQuote"));
    ASSERT_NO_FATAL_FAILURE(Select({"a.txt"}));
    EXPECT_TRUE(Enabled("atRemoteAttrib"));
    EXPECT_TRUE(Enabled("atRemoteLower"));
    // The extension command only reports its state after the menu has been shown, so it is popped
    // up, checked and hidden.
    window_->findChild<QMenu*>("miRemote")->popup(QPoint(10, 10));  // the menu shows it
    Settle();
    EXPECT_TRUE(Action("atRemoteExt")->isEnabled());
    window_->findChild<QMenu*>("miRemote")->hide();

    // ディレクトリ作成 through its input box.
    Action("atRemoteMkd")->trigger();
    ASSERT_NE(Prompt(), nullptr);
    // The prompt's title is the remote folder the new directory goes into.
    EXPECT_EQ(Prompt()->windowTitle(), QStringLiteral("/kx-ui-ops"));
    uitest::Type(Prompt()->Edit(), "新規");
    Prompt()->accept();
    ASSERT_NO_FATAL_FAILURE(Await([&] { return onDisk("新規") && Row("新規") >= 0; }));

    // F2 edits the name in place; Enter renames.
    ASSERT_NO_FATAL_FAILURE(Select({"a.txt"}));
    uitest::Key(list_, Qt::Key_F2);
    // The in-place editor is a QLineEdit child of the list's viewport; none means F2 started no
    // edit.
    auto* editor = list_->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "a.txt");
    editor->setText(QString::fromUtf8("名前.txt"));
    uitest::Key(editor, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(
        Await([&] { return onDisk("名前.txt") && !onDisk("a.txt") && Row("名前.txt") >= 0; }));

    // A name that is there already: refused, nothing sent.
    ASSERT_NO_FATAL_FAILURE(Select({"名前.txt"}));
    // The rename command opens the same in-place editor as F2.
    Action("atRemoteRename")->trigger();
    editor = list_->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("c.txt");
    uitest::Key(editor, Qt::Key_Return);
    Settle();
    // c.txt exists, so the rename is refused before sending: a red log line, and the old name
    // stays on disk.
    EXPECT_TRUE(Logged("名前を変更できません： 同じ名前があります： c.txt", clLogRed));
    EXPECT_TRUE(onDisk("名前.txt"));

    // 属性の変更: the dialog opens with the listed mode; 600 is sent.
    ASSERT_NO_FATAL_FAILURE(Select({"c.txt"}));
    Action("atRemoteAttrib")->trigger();
    auto* attrib = window_->findChild<ui::TfrmAttrib*>();
    ASSERT_NE(attrib, nullptr);
    // The dialog opens with 644 because MakeFiles gave c.txt rw-r--r--.
    EXPECT_EQ(attrib->OctalEdit()->text(), "644");
    attrib->OctalEdit()->selectAll();
    uitest::Type(attrib->OctalEdit(), "600");
    uitest::Find<QPushButton>(attrib, "btnOK")->click();
    // Both the disk's bits (owner read and write only) and the list's column 3 must show the new
    // mode.
    ASSERT_NO_FATAL_FAILURE(Await([&] {
      return (fs::status(folder_ / "c.txt").permissions() & fs::perms::all) ==
                 (fs::perms::owner_read | fs::perms::owner_write) &&
             list_->model()->index(Row("c.txt"), 3).data().toString() == "-rw-------";
    }));

    // 拡張子変更 with an empty answer removes the extension.
    ASSERT_NO_FATAL_FAILURE(Select({"c.txt"}));
    Action("atRemoteExt")->trigger();
    ASSERT_NE(Prompt(), nullptr);
    // Accepted as it opens, with no text typed, the extension is dropped and c.txt becomes c.
    Prompt()->accept();
    ASSERT_NO_FATAL_FAILURE(Await([&] { return onDisk("c") && Row("c") >= 0; }));

    // 大文字に変換.
    ASSERT_NO_FATAL_FAILURE(Select({"c"}));
    // Upper-case conversion of c gives C, and both disk and list must show the new name.
    Action("atRemoteUpper")->trigger();
    ASSERT_NO_FATAL_FAILURE(Await([&] { return onDisk("C") && Row("C") >= 0; }));

    // Dropped on a directory of the tree: asked, then moved.
    ASSERT_NO_FATAL_FAILURE(Select({"名前.txt"}));
    auto* listModel = static_cast<ui::TRemoteListModel*>(list_->model());
    auto* treeModel = static_cast<ui::TRemoteTreeModel*>(tree_->model());
    // The drag data is built from the list's selection as a real drag would be; the unique_ptr
    // frees it after use.
    std::unique_ptr<QMimeData> drag(
        listModel->mimeData(list_->selectionModel()->selectedIndexes()));
    ASSERT_NE(drag, nullptr);
    const TRemoteNode* dest = controller.RemotePane.Tree.FindNodeByPath("/kx-ui-ops/行き先");
    ASSERT_NE(dest, nullptr);
    const QModelIndex target = treeModel->IndexOf(dest);
    // Row and column -1 mean a drop onto the directory node itself, which is allowed.
    EXPECT_TRUE(treeModel->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, target));
    // A drop between rows of the parent, row 0, is refused.
    EXPECT_FALSE(treeModel->canDropMimeData(drag.get(), Qt::CopyAction, 0, 0, target.parent()));
    // The drop only asks; nothing moves until the question is answered.
    treeModel->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, target);
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->text(),
              QString::fromUtf8("1個のファイルを /kx-ui-ops/行き先 へ移動します"));
    uitest::Answer(Confirm(), QMessageBox::Ok);
    // Moved means present under 行き先 on disk and gone from the listed folder.
    ASSERT_NO_FATAL_FAILURE(
        Await([&] { return onDisk("行き先/名前.txt") && Row("名前.txt") < 0; }));

    // A tree node dropped on a directory of the list.
    const TRemoteNode* sub = controller.RemotePane.Tree.FindNodeByPath("/kx-ui-ops/古い");
    ASSERT_NE(sub, nullptr);
    // A directory node of the tree is dragged this time, into a directory row of the list.
    drag.reset(treeModel->mimeData({treeModel->IndexOf(sub)}));
    ASSERT_NE(drag, nullptr);
    const QModelIndex listTarget = listModel->index(Row("行き先"), 0);
    EXPECT_TRUE(listModel->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1, listTarget));
    // A file row, C, takes no drop.
    EXPECT_FALSE(listModel->canDropMimeData(drag.get(), Qt::CopyAction, -1, -1,
                                            listModel->index(Row("C"), 0)));  // a file
    listModel->dropMimeData(drag.get(), Qt::CopyAction, -1, -1, listTarget);
    ASSERT_NE(Confirm(), nullptr);
    uitest::Answer(Confirm(), QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(
        Await([&] { return onDisk("行き先/古い/中.txt") && !onDisk("古い") && Row("古い") < 0; }));

    // Delete: Cancel keeps everything; OK deletes the tree and the file.
    ASSERT_NO_FATAL_FAILURE(Select({"行き先", "C"}));
    // Delete with a directory and a file selected asks once for both, naming the directory first.
    uitest::Key(list_, Qt::Key_Delete);
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->text(), QString::fromUtf8("ディレクトリ 行き先 とC を削除します"));
    uitest::Answer(Confirm(), QMessageBox::Cancel);
    // Time for anything that Cancel might still send; both entries must remain.
    Wait(200);
    EXPECT_TRUE(onDisk("行き先") && onDisk("C"));
    // The selection is unchanged, so the second Delete asks about the same two entries.
    uitest::Key(list_, Qt::Key_Delete);
    ASSERT_NE(Confirm(), nullptr);
    uitest::Answer(Confirm(), QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(
        Await([&] { return !onDisk("行き先") && !onDisk("C") && Row("行き先") < 0; }));
    // Deleting a directory logs each removal inside it, the nested folder and its file, with these
    // colours.
    EXPECT_TRUE(Logged("削除： /kx-ui-ops/行き先/古い", 0x800080)) << Messages();
    EXPECT_TRUE(Logged("削除： 中.txt", 0x008000)) << Messages();

    // A raw command the server refuses: its reply in red; Up brings it back the next time.
    Action("atCommQuote")->trigger();
    ASSERT_NE(Prompt(), nullptr);
    uitest::Type(Prompt()->Edit(), "SITE KXBOGUS");
    Prompt()->accept();
    // Done when a red log line starting with 5 appears, the server's refusal reply.
    ASSERT_NO_FATAL_FAILURE(Await([&] {
      for (const TLogLine& line : controller.App.Logs.reLog.Lines())
        if (line.Color == clLogRed && line.Text.rfind("5", 0) == 0) return true;
      return false;
    }));
    Action("atCommQuote")->trigger();
    ASSERT_NE(Prompt(), nullptr);
    // Up recalls the last command sent; Down past the newest entry returns to an empty line.
    uitest::Key(Prompt()->Edit(), Qt::Key_Up);
    EXPECT_EQ(Prompt()->Edit()->text(), "SITE KXBOGUS");
    uitest::Key(Prompt()->Edit(), Qt::Key_Down);
    EXPECT_EQ(Prompt()->Edit()->text(), "");
    Prompt()->reject();

    // カレントの変更: a folder the server refuses is logged and never listed; one reached is.
    const auto goTo = [&](const char* typed) {
      Action("atRemoteGoto")->trigger();
      auto* dialog = window_->findChild<ui::TfrmGoto*>();
      ASSERT_NE(dialog, nullptr);
      auto* edit = dialog->findChild<QLineEdit*>("edPath");
      EXPECT_EQ(edit->selectedText(), edit->text());  // typing replaces the last path
      uitest::Type(edit, typed);
      uitest::Key(edit, Qt::Key_Return);
    };
    ASSERT_NO_FATAL_FAILURE(goTo("/kx-ui-ops/ない"));
    // A folder the server refuses is logged red and must not enter the dialog's history.
    ASSERT_TRUE(WaitFor([&] { return Logged("移動できません： /kx-ui-ops/ない", clLogRed); }))
        << Messages();
    EXPECT_TRUE(window_->findChild<ui::TfrmGoto*>()->History().empty());
    ASSERT_NO_FATAL_FAILURE(goTo("/kx-ui-ops/新規"));
    ASSERT_NO_FATAL_FAILURE(
        Await([&] { return controller.RemotePane.SelectedPath() == "/kx-ui-ops/新規"; }));
    // Only the folder actually reached is recorded, once.
    EXPECT_EQ(window_->findChild<ui::TfrmGoto*>()->History(),
              std::vector<std::string>{"/kx-ui-ops/新規"});

    // F2 and Delete in the tree act on its directory.
    controller.RemotePane.RequestRemoteDir(kShowDir, "/kx-ui-ops/新規");
    ASSERT_TRUE(WaitFor([&] { return controller.RemotePane.SelectedPath() == "/kx-ui-ops/新規"; }));
    uitest::Key(tree_, Qt::Key_F2);
    editor = tree_->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromUtf8("改名"));
    uitest::Key(editor, Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(Await([&] {
      // The tree must hold a node at the new path as well as the disk holding the renamed folder.
      return onDisk("改名") && controller.RemotePane.Tree.FindNodeByPath("/kx-ui-ops/改名");
    }));
    controller.RemotePane.RequestRemoteDir(kShowDir, "/kx-ui-ops/改名");
    ASSERT_TRUE(WaitFor([&] { return controller.RemotePane.SelectedPath() == "/kx-ui-ops/改名"; }));
    uitest::Key(tree_, Qt::Key_Delete);
    ASSERT_NE(Confirm(), nullptr);
    EXPECT_EQ(Confirm()->text(), QString::fromUtf8("ディレクトリ 改名 を削除します"));
    uitest::Answer(Confirm(), QMessageBox::Ok);
    ASSERT_NO_FATAL_FAILURE(Await(
        [&] { return !onDisk("改名") && controller.RemotePane.SelectedPath() == "/kx-ui-ops"; }));

    // Busy: the commands that need the session are off; 使用容量 still works.
    controller.SetOnline(false);
    EXPECT_FALSE(Enabled("atCommDele"));
    EXPECT_FALSE(Enabled("atCommQuote"));
    EXPECT_TRUE(Enabled("atRemoteSpace"));
    controller.SetOnline(true);
  }

  void MakeFiles(const fs::path& root) {
    folder_ = root / "kx-ui-ops";
    // Cleared first so a leftover from an earlier run cannot change the listing.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / fs::u8path("古い"));
    fs::create_directories(folder_ / fs::u8path("行き先"));
    std::ofstream(folder_ / "a.txt") << "a";
    std::ofstream(folder_ / "c.txt") << "c";
    std::ofstream(folder_ / fs::u8path("古い/中.txt")) << "z";
    // Mode 644 on c.txt is what the attribute step expects to read.
    fs::permissions(folder_ / "c.txt", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
  }

  fs::path dir_;
  fs::path folder_;
  // Supplies each server's port, user, password and root, or lets the tests skip.
  ServerHarness servers;
  ui::QtEventLoop loop;
  // Declared after loop, which it is built on; members are built in declaration order and
  // destroyed in reverse, so window_ goes before both.
  TMainController controller{loop};
  std::unique_ptr<ui::TfrmMain> window_;
  QTreeView* list_ = nullptr;
  QTreeView* tree_ = nullptr;
};

TEST_F(RemoteOpsWindow, EveryCommandOnVsftpd) {
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  MakeFiles(servers.Get("vsftpd_root"));
  // The folder made on the vsftpd root is handed to that server's user; the test stops if this
  // fails.
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder_));
  ASSERT_NO_FATAL_FAILURE(Open("vsftpd"));
  ASSERT_NO_FATAL_FAILURE(EveryCommand());
  window_->Disconnect();
  // Waits, without asserting, for the main session to leave idle after the disconnect.
  WaitFor([&] { return !Idle(); });
}

// The same run against pyftpdlib, which needs no change of owner for its folder.
TEST_F(RemoteOpsWindow, EveryCommandOnPyftpdlib) {
  KX_SKIP_WITHOUT_SERVERS(servers, "pyftpd_port");
  MakeFiles(servers.Get("pyftpd_root"));
  ASSERT_NO_FATAL_FAILURE(Open("pyftpd"));
  ASSERT_NO_FATAL_FAILURE(EveryCommand());
  window_->Disconnect();
  WaitFor([&] { return !Idle(); });
}

}  // namespace
}  // namespace kaminex::test
