#include "ui/TLocalPane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>

#include "config/ConfigTestUtil.h"
#include "localfs/TFolderHistory.h"
#include "ui/QtEventLoop.h"
#include "ui/THistoryPathBox.h"
#include "ui/TLocalListModel.h"
#include "ui/TLocalTreeModel.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using test::TempDir;
using uitest::Find;

void Touch(const std::string& path, std::size_t size = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
  ::close(fd);
}

void MakeDir(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// What the list shows, row by row, in one column.
QStringList Column(const QTreeView* list, int column) {
  QStringList out;
  const QAbstractItemModel* model = list->model();
  for (int row = 0; row < model->rowCount(); ++row)
    out << model->index(row, column).data().toString();
  return out;
}

// A folder as a Japanese user's downloads look: Japanese names, a Shift_JIS name from an old
// archive (no UTF-8), a subfolder with invalid bytes.
class LocalPaneWindow : public ::testing::Test {
 protected:
  LocalPaneWindow() {
    MakeDir(dir.File("資料"));
    MakeDir(dir.File("\xff\xfe"));
    MakeDir(dir.File("資料/深い"));
    Touch(dir.File("東京タワー.jpg"), 3000);
    Touch(dir.File("readme.txt"), 1500);
    Touch(dir.File("\x93\x8c\x8b\x9e.txt"), 10);  // "東京" in Shift_JIS
    Touch(dir.File("abc10.txt"), 20);
    Touch(dir.File("abc9.txt"), 5);
    pane.OnSummary = [this](int selected, std::int64_t bytes, int count) {
      summary = {selected, int(bytes), count};
    };
    pane.OnFolderChanged = [this](const std::string& folder) { changes.push_back(folder); };
    pane.resize(900, 400);
    pane.show();
  }
  void Open(const std::string& path) {
    pane.OpenFolder(path);
    ASSERT_TRUE(WaitFor([&] { return !pane.Controller().Loading(); }));
  }
  QTreeView* list() { return pane.List(); }
  QPoint RowPoint(int row) { return list()->visualRect(list()->model()->index(row, 0)).center(); }

  TempDir dir;
  QtEventLoop loop;
  TLocalPaneController controller{loop};
  TLocalPane pane{controller};
  std::array<int, 3> summary{-1, -1, -1};
  std::vector<std::string> changes;
};

TEST_F(LocalPaneWindow, ShowsNamesSortedWithInvalidBytesEscapedAndTheFolderInTreeAndPathBox) {
  Open(dir.Path());
  EXPECT_EQ(Column(list(), 0),
            (QStringList{"資料", "\\xFF\\xFE", "abc9.txt", "abc10.txt", "readme.txt",
                         "\\x93\\x8C\\x8B\\x9E.txt", "東京タワー.jpg"}));
  EXPECT_EQ(Column(list(), 1), (QStringList{"", "", "5", "20", "1,500", "10", "3,000"}));
  EXPECT_EQ(Column(list(), 3)[2].size(), 16) << "date not as yyyy/mm/dd hh:nn";
  EXPECT_FALSE(Column(list(), 2)[2].isEmpty()) << "no type name";
  EXPECT_FALSE(list()->model()->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull());

  auto* box = Find<QComboBox>(&pane, "cbLocalPath");
  EXPECT_EQ(box->currentText(), ToQString(dir.Path()));
  const QModelIndex current = pane.Tree()->currentIndex();
  ASSERT_TRUE(current.isValid());
  EXPECT_EQ(TLocalFolderTree::PathOf(*pane.TreeModel()->NodeOf(current)), dir.Path());
  EXPECT_EQ(changes, std::vector<std::string>{dir.Path()});
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());
  // The panel's parts, found by the names the window and the settings use.
  EXPECT_EQ(Find<QTreeView>(&pane, "tvLocal"), pane.Tree());
  EXPECT_EQ(Find<QTreeView>(&pane, "lvLocal"), pane.List());
  EXPECT_FALSE(Find<QToolButton>(&pane, "btnLocalPrev")->isEnabled());
  EXPECT_FALSE(Find<QToolButton>(&pane, "btnLocalNext")->isEnabled());
  EXPECT_EQ(pane.Splitter()->indexOf(pane.Tree()), 0);
}

TEST_F(LocalPaneWindow, HeaderClickSortsAndReversesAndKeepsTheIndicator) {
  Open(dir.Path());
  QHeaderView* header = list()->header();
  const auto click = [&](int column) {
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    uitest::Mouse(header->viewport(), QEvent::MouseButtonPress, at);
    uitest::Mouse(header->viewport(), QEvent::MouseButtonRelease, at);
  };
  click(1);
  EXPECT_EQ(Column(list(), 1), (QStringList{"", "", "5", "10", "20", "1,500", "3,000"}));
  EXPECT_EQ(header->sortIndicatorSection(), 1);
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  click(1);
  EXPECT_EQ(Column(list(), 1), (QStringList{"", "", "3,000", "1,500", "20", "10", "5"}));
  EXPECT_EQ(Column(list(), 0)[0], "\\xFF\\xFE") << "folders reversed but not kept on top";
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(pane.SortColumn(), 1);
  EXPECT_EQ(pane.SortDirections(), (std::array<int, 4>{1, -1, 1, 1}));

  // Settings from the INI file: sort column and directions, column widths.
  pane.SetSort(0, {-1, 1, 1, 1});
  EXPECT_EQ(Column(list(), 0).last(), "abc9.txt");
  pane.SetColumnWidths({200, 50, 90, 130});
  EXPECT_EQ(pane.ColumnWidths(), (std::array<int, 4>{200, 50, 90, 130}));
}

TEST_F(LocalPaneWindow, OpensFoldersFromListTreeAndPathBoxAndMovesUp) {
  Open(dir.Path());
  // A double click on a folder opens it; Backspace goes back up.
  uitest::DoubleClick(list()->viewport(), RowPoint(0));
  ASSERT_TRUE(WaitFor([&] { return pane.CurrentFolder() == dir.File("資料"); }))
      << pane.CurrentFolder();
  EXPECT_EQ(Column(list(), 0), QStringList{"深い"});
  uitest::Key(list(), Qt::Key_Backspace);
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());

  // The folder with invalid bytes, from the tree.
  TLocalFolderNode* odd =
      pane.Controller().Tree().ChildNamed(pane.Controller().Tree().Reach(dir.Path()), "\xff\xfe");
  ASSERT_NE(odd, nullptr);
  pane.Tree()->setCurrentIndex(pane.TreeModel()->IndexOf(odd));
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/\xff\xfe");
  EXPECT_EQ(Find<QComboBox>(&pane, "cbLocalPath")->currentText(),
            ToQString(dir.Path()) + "/\\xFF\\xFE");

  // Typed into the path box: Japanese, relative, escaped bytes; a wrong path changes nothing
  // but says so. A keyboard's Return reaches the box itself, a test's may reach its line edit.
  auto* box = Find<QComboBox>(&pane, "cbLocalPath");
  auto* edit = box->lineEdit();
  std::vector<std::string> refused;
  pane.OnReadError = [&](const std::string& folder, int) { refused.push_back(folder); };
  bool toBox = true;
  const auto type = [&](const QString& text) {
    edit->setText(text);
    uitest::Key(toBox ? static_cast<QWidget*>(box) : edit, Qt::Key_Return);
    toBox = !toBox;
  };
  type(ToQString(dir.Path()) + "/資料/深い");
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/資料/深い");
  type("..");
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/資料");
  type(ToQString(dir.Path()) + "/\\xFF\\xFE/");
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/\xff\xfe");
  type(ToQString(dir.Path()) + "/nowhere");
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/\xff\xfe");
  EXPECT_EQ(edit->text(), ToQString(dir.Path()) + "/\\xFF\\xFE");
  EXPECT_EQ(refused, std::vector<std::string>{dir.Path() + "/nowhere"});

  // The up button, down to the root, where it is disabled.
  auto* up = Find<QToolButton>(&pane, "btnLocalUp");
  up->click();
  EXPECT_EQ(pane.CurrentFolder(), dir.Path());
  Open("/");
  EXPECT_FALSE(up->isEnabled());
  up->click();
  EXPECT_EQ(pane.CurrentFolder(), "/");
}

TEST_F(LocalPaneWindow, RefreshButtonAndWatchingShowChangesWithoutLosingTheSelection) {
  Open(dir.Path());
  list()->selectionModel()->select(list()->model()->index(4, 0),  // readme.txt
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  ASSERT_TRUE(WaitFor([&] {
    return summary == std::array<int, 3>{1, 1500, 7};
  })) << summary[0]
      << " " << summary[1] << " " << summary[2];

  // Refresh reads at once (the watcher waits for its interval first).
  ASSERT_EQ(::unlink(dir.File("abc9.txt").c_str()), 0);
  Find<QToolButton>(&pane, "btnLocalRefresh")->click();
  EXPECT_FALSE(Column(list(), 0).contains("abc9.txt"));
  EXPECT_EQ(changes.size(), 1u) << "reading the folder again counted as arriving at it";

  // Watching: a new file appears, the selection stays on its entry.
  Touch(dir.File("0新しい.txt"), 7);
  ASSERT_TRUE(WaitFor([&] { return Column(list(), 0).contains("0新しい.txt"); }));
  const QModelIndexList selected = list()->selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].data().toString(), "readme.txt");
  ASSERT_TRUE(WaitFor([&] { return summary == std::array<int, 3>{1, 1500, 7}; }));
  list()->selectAll();
  ASSERT_TRUE(WaitFor([&] {
    return summary == std::array<int, 3>{7, 1500 + 3000 + 10 + 20 + 7, 7};
  })) << summary[0]
      << " " << summary[1] << " " << summary[2];
  EXPECT_EQ(pane.SelectedPaths().size(), 7u);
  EXPECT_EQ(pane.SelectedPaths()[1], dir.Path() + "/\xff\xfe");
}

// With the folder history shown in the path box (as the window wires it), an entry chosen by
// Enter on its text opens the folder by the entry's bytes, not by the escaped text shown.
TEST_F(LocalPaneWindow, PathBoxWithTheFolderHistoryOpensEntriesByTheirBytes) {
  TFolderHistory history;
  pane.PathBox()->SetHistory(&history);
  pane.OnFolderChanged = [&](const std::string& folder) { history.Enter(folder, true); };
  history.Restore({dir.File("\xff\xfe"), dir.File("資料")});
  Open(dir.Path());
  ASSERT_EQ(pane.PathBox()->count(), 3);
  EXPECT_EQ(pane.PathBox()->currentText(), ToQString(dir.Path()));
  QLineEdit* edit = pane.PathBox()->lineEdit();
  const std::string odd = dir.File("\xff\xfe");
  const int item = pane.PathBox()->findData(QByteArray(odd.data(), qsizetype(odd.size())));
  ASSERT_GE(item, 0);
  edit->setText(pane.PathBox()->itemText(item));
  uitest::Key(edit, Qt::Key_Return);
  EXPECT_EQ(pane.CurrentFolder(), dir.Path() + "/\xff\xfe");
  EXPECT_EQ(pane.PathBox()->currentText(), ToQString(dir.Path()) + "/\\xFF\\xFE");
  pane.PathBox()->SetHistory(nullptr);
}

// The shown folder deleted by another program: the tree loses its node, and the pane (tree
// selection, path box, list) moves to the folder above instead of wherever the view's
// selection happened to fall.
TEST_F(LocalPaneWindow, DeletedFolderTakesTreeAndListToTheFolderAbove) {
  Open(dir.File("資料/深い"));
  ASSERT_EQ(::rmdir(dir.File("資料/深い").c_str()), 0);
  ASSERT_EQ(::rmdir(dir.File("資料").c_str()), 0);
  ASSERT_TRUE(WaitFor([&] { return pane.CurrentFolder() == dir.Path(); })) << pane.CurrentFolder();
  ASSERT_TRUE(WaitFor([&] { return !pane.Controller().Loading(); }));
  EXPECT_EQ(TLocalFolderTree::PathOf(*pane.TreeModel()->NodeOf(pane.Tree()->currentIndex())),
            dir.Path());
  EXPECT_EQ(Find<QComboBox>(&pane, "cbLocalPath")->currentText(), ToQString(dir.Path()));
  EXPECT_EQ(Column(list(), 0).first(), "\\xFF\\xFE");
  EXPECT_EQ(pane.Controller().Tree().ChildNamed(*pane.Controller().CurrentNode(), "資料"), nullptr);
  EXPECT_EQ(changes.back(), dir.Path());
}

}  // namespace
}  // namespace kaminex::ui

namespace kaminex::ui {
namespace {

// A picture of the pane on a folder of Japanese names, for a person to look at: skipped
// unless KAMINEX_SCREENSHOT_DIR names a folder (run under Xvfb with QT_QPA_PLATFORM=xcb).
// The program's controller outlives the window's pane: a reading the pane started goes on
// after it has gone, with nobody told and the types taken from the extensions.
TEST(LocalPaneOwner, TheControllerReadsOnAfterItsPaneHasGone) {
  TempDir dir;
  for (int i = 0; i < 40; ++i)
    Touch(dir.File("写真" + std::to_string(i) + ".jpg"));
  QtEventLoop loop;
  TLocalPaneController controller(loop);
  controller.SetPacing({8, 4, 0});  // a few entries a slice: the reading outlasts the call
  {
    TLocalPane pane(controller);
    pane.OpenFolder(dir.Path());
    EXPECT_EQ(&pane.Controller(), &controller);
    ASSERT_TRUE(controller.Loading());
  }
  ASSERT_TRUE(WaitFor([&] { return !controller.Loading(); }));
  ASSERT_EQ(controller.List().Count(), 40);
  controller.OpenFolder("/");
  ASSERT_TRUE(WaitFor([&] { return !controller.Loading(); }));
  EXPECT_EQ(controller.CurrentFolder(), "/");
}

TEST(LocalPaneLook, JapaneseFolderPicture) {
  const char* shots = std::getenv("KAMINEX_SCREENSHOT_DIR");
  if (!shots) GTEST_SKIP() << "KAMINEX_SCREENSHOT_DIR not set";
  test::TempDir dir;
  const std::string folder = dir.File("ダウンロード");
  MakeDir(folder);
  for (const char* sub : {"写真", "議事録 2024", "\x8b\x8c\x83\x74\x83\x48\x83\x8b\x83\x5f"})
    MakeDir(folder + "/" + sub);
  const std::pair<const char*, std::size_t> files[] = {
      {"東京タワー.jpg", 2481523}, {"会議資料.pdf", 734003},      {"見積書_第3版.xlsx", 18944},
      {"メモ.txt", 1500},          {"サンプル音源.mp3", 4200000}, {"配布用.zip", 10485760},
      {"索引.html", 8800},         {"\x93\x8c\x8b\x9e.txt", 10},  {"README", 321},
  };
  for (const auto& [name, size] : files)
    Touch(folder + "/" + name, size);
  QtEventLoop loop;
  TLocalPaneController controller(loop);
  TLocalPane pane(controller);
  pane.resize(900, 360);
  pane.move(0, 0);
  pane.show();
  pane.OpenFolder(folder);
  pane.Splitter()->setSizes({220, 680});
  pane.SetColumnWidths({230, 90, 170, 130});
  ASSERT_TRUE(WaitFor([&] { return !pane.Controller().Loading(); }));
  pane.List()->selectionModel()->select(pane.List()->model()->index(4, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(pane.grab().save(QString::fromLocal8Bit(shots) + "/local-pane.png"));
}

}  // namespace
}  // namespace kaminex::ui
