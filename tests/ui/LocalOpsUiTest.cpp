// The local pane's file commands on the real widget: keys and popup actions.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include "config/ConfigTestUtil.h"
#include "localfs/LocalClipboardFormat.h"
#include "support/TestFiles.h"
#include "ui/QtEventLoop.h"
#include "ui/TLocalListModel.h"
#include "ui/TLocalPane.h"
#include "ui/TfrmLocalProperties.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
using uitest::Find;

// lstat does not follow links, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

class LocalOps : public ::testing::Test {
 protected:
  LocalOps() {
    // The trash lives under $XDG_DATA_HOME/Trash, so the variable points at a temporary directory
    // for the test. The old value is kept here so the destructor can restore it.
    const char* old = std::getenv("XDG_DATA_HOME");
    oldDataHome_ = old ? old : "";
    ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    ::mkdir(dir.File("フォルダ").c_str(), 0755);
    // One folder and two files: three entries, which the wait below expects.
    WriteFile(dir.File("a.txt"), "A");
    WriteFile(dir.File("b.txt"), "B");
    TLocalPaneServices services;
    // Collects each message the pane shows, so tests can count them; the bool argument is ignored.
    services.Message = [this](const std::string& text, bool) { messages.push_back(text); };
    // The pane writes its cut state through this pointer, so tests read it from cut.
    services.ClipboardCut = &cut;
    pane.SetServices(services);
    pane.resize(800, 400);
    pane.show();
    // Key clicks are delivered only to the active window, so the pane must be active before any
    // QTest::keyClick.
    QApplication::setActiveWindow(&pane);
    pane.OpenFolder(dir.Path());
    EXPECT_TRUE(uitest::WaitFor([&] { return !controller.Loading() && Rows() == 3; }));
    // Plain text that is not a file list leaves paste disabled at the start of each test.
    QGuiApplication::clipboard()->setText(QStringLiteral("no files"));
  }
  ~LocalOps() override {
    // An old value that was set but empty is restored as unset.
    if (oldDataHome_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
  }

  // The number of entries the controller lists for the open folder.
  int Rows() const { return controller.List().Count(); }
  QTreeView* list() { return pane.List(); }
  QAction* Action(const char* name) { return Find<QAction>(&pane, name); }

  // Selects whole rows by name after clearing the old selection. A missing name fails the test and
  // ends only this helper, leaving the selection incomplete.
  void Select(const std::vector<std::string>& names) {
    list()->clearSelection();
    for (const std::string& name : names) {
      const int row = controller.List().RowOf(name);
      ASSERT_GE(row, 0) << name;
      list()->selectionModel()->select(list()->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // A dialog opened earlier may have taken activation and focus. Both are restored so later key
    // clicks reach the list.
    QApplication::setActiveWindow(&pane);
    list()->setFocus();
  }

  template <typename T>
  T* Opened(const char* name) {
    T* found = nullptr;
    uitest::WaitFor([&] {
      found = pane.findChild<T*>(QString::fromLatin1(name));
      return found && found->isVisible();
    });
    return found;
  }

  // Members are built in the order they are declared: the loop before the controller that uses it,
  // and the controller before the pane. They are destroyed in reverse order, so the pane goes
  // first.
  TempDir dir;
  TempDir data;
  QtEventLoop loop;
  TLocalPaneController controller{loop};
  TLocalPane pane{controller};
  bool cut = false;
  std::vector<std::string> messages;
  std::string oldDataHome_;
};

TEST_F(LocalOps, ThePopupHasTheCommandsAndTheirEnablingFollowsSelectionAndClipboard) {
  QMenu* menu = Find<QMenu>(&pane, "pmLvLocal");
  QStringList captions;
  // Separators have no caption and are left out of the comparison.
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_EQ(captions,
            (QStringList{"開く(&O)", "エディタ(&E)", "送る(&S)", "切り取り(&T)", "コピー(&C)",
                         "貼り付け(&P)", "削除(&D)", "名前の変更(&N)", "フォルダ作成(&M)...",
                         "ファイル作成(&F)...", "拡張子変更(&X)...", "更新日時変更(&I)...",
                         "漢字コード変換(&K)...", "上へ", "表示更新(&R)", "プロパティ(&Y)"}));
  // Commands that need at least one selected entry, all disabled while nothing is selected.
  const char* needSelection[] = {"miPmLvLocalCopy",   "miPmLvLocalCut", "miPmLvLocalDelete",
                                 "miPmLvLocalRename", "miPmLvLocalExt", "miPmLvLocalTimeStamp",
                                 "miPmLvLocalConvert"};
  for (const char* name : needSelection)
    EXPECT_FALSE(Action(name)->isEnabled()) << name << " with nothing selected";
  EXPECT_FALSE(Action("miPmLvLocalPaste")->isEnabled()) << "text is no files";
  EXPECT_TRUE(Action("miPmLvLocalMkDir")->isEnabled());

  Select({"a.txt", "b.txt"});
  for (const char* name : needSelection)
    EXPECT_EQ(Action(name)->isEnabled(), std::string(name) != "miPmLvLocalRename") << name;
  Select({"a.txt"});
  EXPECT_TRUE(Action("miPmLvLocalRename")->isEnabled());

  // Ctrl+C copies: the desktop's clipboard holds the file, and paste is possible.
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // Copy writes two formats: a URI list and the GNOME copied-files text, whose first argument
  // false marks a copy rather than a cut.
  EXPECT_EQ(ParseUriList(data->data("text/uri-list").toStdString()),
            std::vector<std::string>{dir.File("a.txt")});
  EXPECT_EQ(data->data("x-special/gnome-copied-files").toStdString(),
            GnomeCopiedFilesText(false, {dir.File("a.txt")}));
  EXPECT_TRUE(Action("miPmLvLocalPaste")->isEnabled());
  EXPECT_FALSE(cut);

  // "漢字コード変換" hands the selection on.
  QSignalSpy convert(&pane, &TLocalPane::ConvertRequested);
  Action("miPmLvLocalConvert")->trigger();
  ASSERT_EQ(convert.size(), 1);
  // The signal's first argument is the list of selected paths.
  EXPECT_EQ(convert[0][0].toStringList(), QStringList{QString::fromStdString(dir.File("a.txt"))});
}

TEST_F(LocalOps, CopyAndPasteIntoTheSameFolderAndCutAndPasteElsewhere) {
  Select({"a.txt"});
  QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
  QSignalSpy done(&pane, &TLocalPane::PasteFinished);
  QTest::keyClick(list(), Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(uitest::WaitFor([&] { return done.size() == 1; }));
  // Pasting into the folder the file came from gives the copy a new name instead of overwriting
  // the source.
  EXPECT_EQ(ReadFile(dir.File("a - コピー.txt")), "A");
  // The pasted file is selected once the folder shows it.
  ASSERT_TRUE(uitest::WaitFor([&] {
    // The list reloads asynchronously, so the selection is checked only once the new file appears.
    return pane.SelectedPaths() == std::vector<std::string>{dir.File("a - コピー.txt")};
  }));

  Select({"a.txt", "b.txt"});
  QTest::keyClick(list(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(cut);
  // The GNOME text begins with "cut" on its own line when the files were cut.
  EXPECT_TRUE(QGuiApplication::clipboard()
                  ->mimeData()
                  ->data("x-special/gnome-copied-files")
                  .startsWith("cut\n"));
  pane.PasteInto(dir.File("フォルダ"));
  // The spy has counted since the first paste, so the second paste makes two.
  ASSERT_TRUE(uitest::WaitFor([&] { return done.size() == 2; }));
  EXPECT_EQ(ReadFile(dir.File("フォルダ/a.txt")), "A");
  EXPECT_EQ(ReadFile(dir.File("フォルダ/b.txt")), "B");
  EXPECT_FALSE(Exists(dir.File("a.txt")));
  // The paste does not reset the cut flag.
  EXPECT_TRUE(cut) << "the cut flag stays after the paste";
}

TEST_F(LocalOps, F2RenamesInPlace) {
  Select({"a.txt"});
  EXPECT_TRUE(Action("miPmLvLocalRename")->isEnabled());
  QTest::keyClick(list(), Qt::Key_F2);
  uitest::Settle();
  // The inline editor is a QLineEdit created inside the view while the rename is open.
  auto* editor = list()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr) << "F2 opened no editor";
  EXPECT_EQ(editor->text(), QStringLiteral("a.txt"));
  editor->setText(QString::fromUtf8("新しい名前.txt"));
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(uitest::WaitFor([&] { return controller.List().RowOf("新しい名前.txt") >= 0; }));
  EXPECT_EQ(ReadFile(dir.File("新しい名前.txt")), "A");
  EXPECT_FALSE(Exists(dir.File("a.txt")));

  // Onto an existing name: refused, both stay.
  Select({"b.txt"});
  auto* model = pane.ListModel();
  // Renaming onto an existing name returns false and leaves both files unchanged. It adds one
  // message; the first rename added none, so the total is 1.
  EXPECT_FALSE(model->setData(model->index(controller.List().RowOf("b.txt"), 0),
                              QString::fromUtf8("新しい名前.txt")));
  EXPECT_EQ(ReadFile(dir.File("b.txt")), "B");
  EXPECT_EQ(messages.size(), 1u);
}

TEST_F(LocalOps, NewFolderFromThePopup) {
  Action("miPmLvLocalMkDir")->trigger();
  auto* box = Opened<QInputDialog>("dlgLocalMkDir");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->labelText(), QString::fromUtf8("作成するフォルダ名を指定してください"));
  EXPECT_EQ(box->windowTitle(), QString::fromStdString(dir.Path()));
  // A slash in the name creates a nested path; the list shows only the top folder.
  box->setTextValue(QString::fromUtf8("新規/中"));
  box->accept();
  ASSERT_TRUE(uitest::WaitFor([&] { return controller.List().RowOf("新規") >= 0; }));
  struct stat st;
  EXPECT_EQ(::stat(dir.File("新規/中").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(LocalOps, DeleteGoesToTheTrashAfterTheConfirmationAndShiftDeleteForGood) {
  Select({"a.txt"});
  QTest::keyClick(list(), Qt::Key_Delete);
  QMessageBox* box = Opened<QMessageBox>("dlgLocalDelete");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QString::fromUtf8("'a.txt' をごみ箱に移動しますか？"));
  // Answering No keeps the file where it is.
  uitest::Answer(box, QMessageBox::No);
  uitest::Settle();
  EXPECT_TRUE(Exists(dir.File("a.txt")));

  // The message box took activation, so it is given back before the next key click.
  QApplication::setActiveWindow(&pane);
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Delete);
  box = Opened<QMessageBox>("dlgLocalDelete");
  ASSERT_NE(box, nullptr);
  uitest::Answer(box, QMessageBox::Yes);
  ASSERT_TRUE(uitest::WaitFor([&] { return controller.List().RowOf("a.txt") < 0; }));
  // A trashed file has its contents under Trash/files and a matching .trashinfo file under
  // Trash/info.
  EXPECT_EQ(ReadFile(data.Path() + "/Trash/files/a.txt"), "A");
  EXPECT_TRUE(Exists(data.Path() + "/Trash/info/a.txt.trashinfo"));

  Select({"b.txt", "フォルダ"});
  list()->setFocus();
  QTest::keyClick(list(), Qt::Key_Delete, Qt::ShiftModifier);
  box = Opened<QMessageBox>("dlgLocalDelete");
  ASSERT_NE(box, nullptr);
  // With Shift held, the question speaks of permanent deletion and counts the selected items.
  EXPECT_EQ(box->text(), QString::fromUtf8("これらの 2 個の項目を完全に削除しますか？"));
  uitest::Answer(box, QMessageBox::Yes);
  // a.txt is already in the trash, so deleting the other two entries leaves the folder empty.
  ASSERT_TRUE(uitest::WaitFor([&] { return Rows() == 0; }));
  // Shift+Delete removes for good, so nothing reaches the trash.
  EXPECT_FALSE(Exists(data.Path() + "/Trash/files/b.txt"));
}

TEST_F(LocalOps, ExtensionChangeAndPropertiesOfTheSelection) {
  Select({"a.txt", "b.txt"});
  Action("miPmLvLocalExt")->trigger();
  auto* box = Opened<QInputDialog>("dlgLocalExt");
  ASSERT_NE(box, nullptr);
  box->setTextValue(QStringLiteral("log"));
  box->accept();
  // The list is updated asynchronously; b.log showing up means the change has been applied.
  ASSERT_TRUE(uitest::WaitFor([&] { return controller.List().RowOf("b.log") >= 0; }));
  EXPECT_EQ(ReadFile(dir.File("a.log")), "A");

  Select({"b.log"});
  Action("miPmLvLocalProperty")->trigger();
  auto* props = Opened<TfrmLocalProperties>("frmLocalProperties");
  ASSERT_NE(props, nullptr);
  EXPECT_EQ(props->Value("lbName"), QStringLiteral("b.log"));
  // b.txt holds the single byte "B", so its size shows as 1 byte.
  EXPECT_EQ(props->Value("lbSize"), QString::fromUtf8("1 バイト"));
  props->close();
}

TEST_F(LocalOps, FilesDroppedFromAnotherProgramAreCopiedThroughTheDropMenu) {
  TempDir other;
  WriteFile(other.File("外から.txt"), "outside");
  QMimeData data;
  data.setData("text/uri-list", QByteArray::fromStdString(UriListText({other.File("外から.txt")})));
  auto* model = pane.ListModel();
  const QModelIndex folder = model->index(controller.List().RowOf("フォルダ"), 0);
  // Row -1 with a folder index as parent means a drop onto that folder's row.
  ASSERT_TRUE(model->canDropMimeData(&data, Qt::CopyAction, -1, 0, folder));
  // A drop from outside does not copy at once; it opens a menu that asks what to do.
  model->dropMimeData(&data, Qt::CopyAction, -1, 0, folder);
  QMenu* menu = pane.DropMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8("ここにコピー(&C)"));
  QSignalSpy done(&pane, &TLocalPane::PasteFinished);
  menu->actions()[0]->trigger();
  ASSERT_TRUE(uitest::WaitFor([&] { return done.size() == 1; }));
  EXPECT_EQ(ReadFile(dir.File("フォルダ/外から.txt")), "outside");
  // The source file is left in place, so the drop copied rather than moved.
  EXPECT_EQ(ReadFile(other.File("外から.txt")), "outside");

  // Files dropped into the folder they live in: no menu.
  QMimeData home;
  home.setData("text/uri-list", QByteArray::fromStdString(UriListText({dir.File("b.txt")})));
  // An invalid parent means the open folder itself, where the file already lives, so the drop is
  // refused.
  EXPECT_FALSE(model->canDropMimeData(&home, Qt::CopyAction, -1, 0, QModelIndex()));
  // A drag out of the list carries the files.
  const QModelIndex row = model->index(controller.List().RowOf("b.txt"), 0);
  // mimeData returns a new object owned by the caller; the unique_ptr deletes it.
  std::unique_ptr<QMimeData> dragged(model->mimeData({row}));
  EXPECT_EQ(ParseUriList(dragged->data("text/uri-list").toStdString()),
            std::vector<std::string>{dir.File("b.txt")});
  EXPECT_TRUE(model->flags(row) & Qt::ItemIsDragEnabled);
}

}  // namespace
}  // namespace kaminex::ui
