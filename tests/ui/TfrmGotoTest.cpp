/*
 * Tests a path-entry dialog through its widgets. The fixture writes a temporary ini with a path
 * history, builds the dialog over it and records each path its OnGo callback reports. Going to a
 * path closes the dialog but leaves the list alone; only a later Remember call puts the path
 * first, keeps one copy of it and writes the list to the file. The position and the list are also
 * written when the dialog is destroyed.
 */
#include "ui/TfrmGoto.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <memory>

#include "config/ConfigTestUtil.h"
#include "config/HistoryLists.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Find;
using uitest::Key;
using uitest::Settle;

class TfrmGotoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
    // Marks the file's format before any history is written, as the main window would leave it.
    ini.WriteInteger("Version", "IniVersion", 164);
  }
  std::unique_ptr<TfrmGoto> Make() {
    auto d = std::make_unique<TfrmGoto>(ini);
    // Kept in order so tests can compare the whole sequence of paths the dialog went to.
    d->OnGo = [this](const std::string& path) { gone.push_back(path); };
    return d;
  }
  static void Open(TfrmGoto& d) {
    d.open();
    Settle();
  }
  static QLineEdit* Path(TfrmGoto& d) { return Find<QLineEdit>(&d, "edPath"); }
  static QListWidget* List(TfrmGoto& d) { return Find<QListWidget>(&d, "lbPaths"); }
  // Viewport coordinates, because the mouse events below go to the list's viewport, not the list
  // itself.
  static QPoint ItemCenter(TfrmGoto& d, int row) {
    return List(d)->visualItemRect(List(d)->item(row)).center();
  }

  test::TempDir dir;
  TIniGT ini;
  std::vector<std::string> gone;
};

TEST_F(TfrmGotoTest, OpensOnTheNewestPathAndEnterGoesWhereTyped) {
  SaveGotoHistory(ini, {"/pub", "/home/taro"});
  auto d = Make();
  Open(*d);
  EXPECT_EQ(d->windowTitle(), ToQString("カレントの変更"));
  QLineEdit* path = Path(*d);
  EXPECT_EQ(path->text(), "/pub");
  EXPECT_EQ(path->selectedText(), "/pub");  // typing replaces it
  ASSERT_EQ(List(*d)->count(), 2);
  EXPECT_EQ(List(*d)->item(1)->text(), "/home/taro");

  path->clear();
  uitest::Type(path, "incoming/日本語");
  // Goes to the typed text, not the highlighted list row, and calls no Remember itself.
  Key(path, Qt::Key_Return);
  Settle();
  EXPECT_EQ(gone, std::vector<std::string>{"incoming/日本語"});
  EXPECT_FALSE(d->isVisible());
  // Listed only once the pane has reached it.
  EXPECT_EQ(d->History(), (std::vector<std::string>{"/pub", "/home/taro"}));
  d->Remember("incoming/日本語");
  EXPECT_EQ(d->History(), (std::vector<std::string>{"incoming/日本語", "/pub", "/home/taro"}));
  EXPECT_EQ(LoadGotoHistory(ini), d->History());

  // The next opening shows the path used last; going there again keeps one item of it.
  Open(*d);
  EXPECT_EQ(Path(*d)->text(), ToQString("incoming/日本語"));
  Find<QPushButton>(d.get(), "btnGo")->click();
  EXPECT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[1], "incoming/日本語");
  EXPECT_EQ(List(*d)->count(), 3);
}

TEST_F(TfrmGotoTest, ListedPathsAreChosenByClickKeysAndDoubleClick) {
  SaveGotoHistory(ini, {"/a", "/b", "/c"});
  auto d = Make();
  Open(*d);
  QLineEdit* path = Path(*d);
  // Down steps from row 0 to row 1 and copies that row into the box.
  Key(path, Qt::Key_Down);
  EXPECT_EQ(path->text(), "/b");
  Key(path, Qt::Key_Down);
  Key(path, Qt::Key_Down);  // stays on the last
  EXPECT_EQ(path->text(), "/c");
  Key(path, Qt::Key_Up);
  EXPECT_EQ(path->text(), "/b");
  // A single click only copies the row into the box; it neither goes nor closes.
  uitest::Mouse(List(*d)->viewport(), QEvent::MouseButtonPress, ItemCenter(*d, 0));
  uitest::Mouse(List(*d)->viewport(), QEvent::MouseButtonRelease, ItemCenter(*d, 0));
  EXPECT_EQ(path->text(), "/a");
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(gone.empty());

  uitest::DoubleClick(List(*d)->viewport(), ItemCenter(*d, 2));
  Settle();
  EXPECT_EQ(gone, std::vector<std::string>{"/c"});
  EXPECT_FALSE(d->isVisible());
  // "/c" was already the last item, so it moves to the front: {"/a","/b","/c"} becomes
  // {"/c","/a","/b"}.
  d->Remember("/c");
  EXPECT_EQ(d->History(), (std::vector<std::string>{"/c", "/a", "/b"}));
}

TEST_F(TfrmGotoTest, EscapeCancelsAndAnEmptyPathLeavesTheListAlone) {
  SaveGotoHistory(ini, {"/a"});
  auto d = Make();
  Open(*d);
  Path(*d)->setText("/elsewhere");
  Key(Path(*d), Qt::Key_Escape);
  Settle();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(gone.empty());
  EXPECT_EQ(d->History(), std::vector<std::string>{"/a"});

  Open(*d);
  Path(*d)->clear();
  // The keypad Enter acts like Return, so an empty path still reaches OnGo.
  Key(Path(*d), Qt::Key_Enter);
  Settle();
  EXPECT_EQ(gone, std::vector<std::string>{""});  // the pane stays in its current folder
  EXPECT_EQ(d->History(), std::vector<std::string>{"/a"});
}

TEST_F(TfrmGotoTest, AListedPathOfAnotherCodeGoesWithItsOwnBytes) {
  const std::string odd = "/\x93\xfa\x96\x7b";  // Shift_JIS bytes kept from an old file
  SaveGotoHistory(ini, {odd});
  auto d = Make();
  Open(*d);
  EXPECT_EQ(Path(*d)->text(), "/\\x93\\xFA\\x96{");
  Find<QPushButton>(d.get(), "btnGo")->click();
  EXPECT_EQ(gone, std::vector<std::string>{odd});
  EXPECT_EQ(d->History(), std::vector<std::string>{odd});
}

TEST_F(TfrmGotoTest, PositionAndListAreWrittenWhenDestroyed) {
  SaveGotoHistory(ini, {"/old1", "/old2", "/old3"});
  // The record holds top then left: {140, 160} opens at x 160, y 140, and a move to (200, 220)
  // comes back as {220, 200}.
  SaveDialogPos(ini, "Goto", {140, 160});
  {
    auto d = Make();
    Open(*d);
    EXPECT_EQ(d->pos(), QPoint(160, 140));
    Path(*d)->setText("/new");
    Find<QPushButton>(d.get(), "btnGo")->click();
    d->Remember("/new");
    Open(*d);
    d->move(200, 220);
    // Reject closes without going; nothing is written until the dialog is destroyed at the end of
    // the block.
    d->reject();
    Settle();
  }
  EXPECT_EQ(LoadGotoHistory(ini), (std::vector<std::string>{"/new", "/old1", "/old2", "/old3"}));
  EXPECT_EQ(LoadDialogPos(ini, "Goto"), (TDialogPosRec{220, 200}));
}

}  // namespace
}  // namespace kaminex::ui
