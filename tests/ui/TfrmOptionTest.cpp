// The options dialog in the real main window: every control reaches its option and the INI
// file, OK applies at once (columns, keep-alive against a real server, log file, fonts), Cancel
// leaves the file as it was, and bad input is refused with a message while nothing is lost.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "UiTestUtil.h"
#include "config/HostColumns.h"
#include "config/OptionsStore.h"
#include "config/THostTree.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TStatusPanels.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmOption.h"

namespace kaminex::test {
namespace {

using ui::TfrmMain;
using ui::TfrmOption;
using ui::ToQString;
using uitest::Find;
using uitest::Settle;
using uitest::WaitFor;

// Reads the whole file in binary mode, so line endings are kept and two reads compare byte for
// byte. A file that cannot be opened yields an empty string.
std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets a started, shown main window with its own program directory. The directory name
// holds the process id and a counter, so neither concurrent test processes nor successive tests in
// one process share an INI file.
class OptionDialog : public ::testing::Test {
 protected:
  OptionDialog()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-opt-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
    // The folder must exist: the eSendTemp row sets it as the temporary folder, and a missing
    // folder is refused on OK.
    std::filesystem::create_directories(dir_ / "temp2");
    // The baseline file is written after Start. Byte comparisons then start from what the program
    // itself writes for the options it has in effect.
    window_.Start({"-is"}, dir_.string());
    window_.resize(900, 640);
    window_.show();
    // A file to compare against: everything as the program writes it.
    SaveOptions(controller_.App.Ini, controller_.App.Options, controller_.App.Flags,
                controller_.App.Layout);
  }
  // Lets pending work finish before the directory goes. The body runs before window_ and
  // controller_ are destroyed.
  ~OptionDialog() override {
    Settle();
    std::filesystem::remove_all(dir_);
  }

  // The INI file inside the test's program directory, which Start is given.
  std::filesystem::path Ini() const { return dir_ / "Kaminex.ini"; }

  // Through the menu command, as the user opens it.
  TfrmOption* Open() {
    // The trigger returns with the dialog already showing. A window-modal dialog therefore does
    // not block the test. A missing dialog records a failure and returns null, so callers still
    // assert on it.
    window_.findChild<QAction*>("miOption")->trigger();
    Settle();
    TfrmOption* dialog = window_.findChild<TfrmOption*>();
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    }
    return dialog;
  }
  // The button is found by object name. Settle runs after the click, so OK's effects on options,
  // file and window are finished before any check.
  void Press(TfrmOption* dialog, const char* button) {
    Find<QPushButton>(dialog, button)->click();
    Settle();
  }
  // Relies on the naming rule that a list's edit box and add button are its own name plus "Edit"
  // and "Add". For example, "lbExt" uses lbExtEdit and lbExtAdd.
  static void Add(TfrmOption* d, const char* list, const char* text) {
    const std::string base = list;
    Find<QLineEdit>(d, (base + "Edit").c_str())->setText(ToQString(text));
    Find<QPushButton>(d, (base + "Add").c_str())->click();
  }
  // Flips the box rather than setting it, so a row works whatever the current value is. The
  // expected change flips the same field.
  static void Toggle(TfrmOption* d, const char* name) {
    auto* box = Find<QCheckBox>(d, name);
    box->setChecked(!box->isChecked());
  }
  static void SetText(TfrmOption* d, const char* name, const std::string& text) {
    Find<QLineEdit>(d, name)->setText(ToQString(text));
  }
  static void SetSpin(TfrmOption* d, const char* name, int value) {
    Find<QSpinBox>(d, name)->setValue(value);
  }

  // Members are built in declaration order: the controller needs loop_, and the window needs
  // controller_. Reordering these fields would hand them unbuilt objects.
  std::filesystem::path dir_;
  static inline int counter_ = 0;
  ui::QtEventLoop loop_;
  TMainController controller_{loop_};
  TfrmMain window_{controller_};
};

// Each row: what the user does in the dialog, and the one change to the options it must make.
// Every row runs through its own dialog and OK, and the options must equal the expected ones
// exactly: a control wired to the wrong field, or not read back, fails its row.
TEST_F(OptionDialog, EveryControlChangesItsOptionAndTheFile) {
  // Created by the fixture's constructor, so this row passes the folder check.
  const std::string temp2 = (dir_ / "temp2").string();
  using Act = std::function<void(TfrmOption*)>;
  using Expect = std::function<void(TAppOptionsRec&)>;
  // What names the row in failure traces. Do acts on the open dialog. Change applies the same edit
  // to a copy of the options, which is the expected result.
  struct Row {
    const char* What;
    Act Do;
    Expect Change;
  };
  const std::vector<Row> rows = {
      {"lbExt", [](TfrmOption* d) { Add(d, "lbExt", " *.md "); },
       [](TAppOptionsRec& o) { o.Text.push_back("*.md"); }},
      {"lbExt delete",
       [](TfrmOption* d) {
         // The row before has just added "*.md", so the list has an item 0 to select and the
         // expected record has a first entry to erase.
         Find<QListWidget>(d, "lbExt")->item(0)->setSelected(true);
         Find<QPushButton>(d, "lbExtDel")->click();
       },
       [](TAppOptionsRec& o) { o.Text.erase(o.Text.begin()); }},
      {"eMailAd", [](TfrmOption* d) { SetText(d, "eMailAd", "taro@example.jp"); },
       [](TAppOptionsRec& o) { o.MailAddress = "taro@example.jp"; }},
      {"eTextViewer", [](TfrmOption* d) { SetText(d, "eTextViewer", "/usr/bin/gedit"); },
       [](TAppOptionsRec& o) { o.TextEditor = "/usr/bin/gedit"; }},
      {"ckHanToZen", [](TfrmOption* d) { Toggle(d, "ckHanToZen"); },
       [](TAppOptionsRec& o) { o.HanToZen = !o.HanToZen; }},
      {"lbNotDown", [](TfrmOption* d) { Add(d, "lbNotDown", "*.bak"); },
       [](TAppOptionsRec& o) { o.NotDownExt.push_back("*.bak"); }},
      {"eSendTemp", [&](TfrmOption* d) { SetText(d, "eSendTemp", temp2); },
       [&](TAppOptionsRec& o) { o.SendTemp = temp2; }},
      {"ckRidPeriod", [](TfrmOption* d) { Toggle(d, "ckRidPeriod"); },
       [](TAppOptionsRec& o) { o.Rid = !o.Rid; }},
      {"ckDateFresh", [](TfrmOption* d) { Toggle(d, "ckDateFresh"); },
       [](TAppOptionsRec& o) { o.UpAfterStamp = !o.UpAfterStamp; }},
      {"lbNotUp", [](TfrmOption* d) { Add(d, "lbNotUp", "*.o"); },
       [](TAppOptionsRec& o) { o.NotUpExt.push_back("*.o"); }},
      {"lbUpNotConv", [](TfrmOption* d) { Add(d, "lbUpNotConv", "*.js"); },
       [](TAppOptionsRec& o) { o.NotUpConv.push_back("*.js"); }},
      {"lvUpAtt",
       [](TfrmOption* d) {
         // The attribute is typed as an octal mode and expected back as permission letters. For
         // example, 755 gives 7=rwx, 5=r-x, 5=r-x, that is "rwxr-xr-x".
         SetText(d, "eUpAttFile", "*.cgi");
         SetText(d, "eUpAttAttr", "755");
         Find<QPushButton>(d, "lvUpAttAdd")->click();
       },
       [](TAppOptionsRec& o) {
         o.UpAttExt.push_back("*.cgi");
         o.UpAtts.push_back("rwxr-xr-x");
       }},
      {"udNoopInterval", [](TfrmOption* d) { SetSpin(d, "udNoopInterval", 120); },
       [](TAppOptionsRec& o) { o.Noop = 120; }},
      {"ckNotDiscon", [](TfrmOption* d) { Toggle(d, "ckNotDiscon"); },
       [](TAppOptionsRec& o) { o.UseNoop = !o.UseNoop; }},
      {"eNoopCmd", [](TfrmOption* d) { SetText(d, "eNoopCmd", "STAT"); },
       [](TAppOptionsRec& o) { o.NoopCmd = "STAT"; }},
      {"ckConnectStart", [](TfrmOption* d) { Toggle(d, "ckConnectStart"); },
       [](TAppOptionsRec& o) { o.ConnectStart = !o.ConnectStart; }},
      {"cbFireType", [](TfrmOption* d) { Find<QComboBox>(d, "cbFireType")->setCurrentIndex(7); },
       [](TAppOptionsRec& o) { o.FireType = 8; }},
      {"eFireHost", [](TfrmOption* d) { SetText(d, "eFireHost", "fw.example.jp"); },
       [](TAppOptionsRec& o) { o.FireHost = "fw.example.jp"; }},
      {"eFirePort", [](TfrmOption* d) { SetText(d, "eFirePort", "1080"); },
       [](TAppOptionsRec& o) { o.FirePort = 1080; }},
      {"eFIreUser", [](TfrmOption* d) { SetText(d, "eFIreUser", "fwuser"); },
       [](TAppOptionsRec& o) { o.FireID = "fwuser"; }},
      {"eFirePass", [](TfrmOption* d) { SetText(d, "eFirePass", "fw-secret"); },
       [](TAppOptionsRec& o) { o.FirePass = "fw-secret"; }},
      {"ckSaveFirePass", [](TfrmOption* d) { Toggle(d, "ckSaveFirePass"); },
       [](TAppOptionsRec& o) { o.SaveFirePass = !o.SaveFirePass; }},
      {"udRetryInterval", [](TfrmOption* d) { SetSpin(d, "udRetryInterval", 45); },
       [](TAppOptionsRec& o) { o.RetryInterval = 45; }},
      {"ckNotDisp", [](TfrmOption* d) { Toggle(d, "ckNotDisp"); },
       [](TAppOptionsRec& o) { o.Disp = !o.Disp; }},
      {"ckGather", [](TfrmOption* d) { Toggle(d, "ckGather"); },
       [](TAppOptionsRec& o) { o.GatherDir = !o.GatherDir; }},
      {"cbZyouge", [](TfrmOption* d) { Find<QComboBox>(d, "cbZyouge")->setCurrentIndex(1); },
       [](TAppOptionsRec& o) { o.GatherMode = 1; }},
      {"ckNotAutoAddNode", [](TfrmOption* d) { Toggle(d, "ckNotAutoAddNode"); },
       [](TAppOptionsRec& o) { o.NotAutoNoCache = !o.NotAutoNoCache; }},
      {"ckListByTime", [](TfrmOption* d) { Toggle(d, "ckListByTime"); },
       [](TAppOptionsRec& o) { o.ListOnTime = !o.ListOnTime; }},
      {"lvListColumns check",
       [](TfrmOption* d) {
         // Expects list row 4 to stand for column kind 4. The rows before this one do not reorder
         // the list.
         Find<QListWidget>(d, "lvListColumns")->item(4)->setCheckState(Qt::Checked);
       },
       [](TAppOptionsRec& o) {
         auto columns = HostColumnsOf(o.lvHostColumnProp);
         columns[4].Visible = true;
         o.lvHostColumnProp = HostColumnItems(columns);
       }},
      {"lvListColumns drag",
       [](TfrmOption* d) {
         auto* list = Find<QListWidget>(d, "lvListColumns");
         // Dragging is enabled only for moves inside the list.
         EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
         // What a drop of the attribute row above the size row does to the model.
         ASSERT_TRUE(list->model()->moveRow(QModelIndex(), 3, QModelIndex(), 1));
       },
       [](TAppOptionsRec& o) {
         // Moving row 3 to before row 1 shifts kinds 1 and 2 one place down and puts kind 3 at
         // position 1. With positions 0,1,2,3 for kinds 0 to 3, the result is 0,2,3,1.
         auto columns = HostColumnsOf(o.lvHostColumnProp);
         for (int kind : {1, 2})
           ++columns[static_cast<std::size_t>(kind)].Position;
         columns[3].Position = 1;
         o.lvHostColumnProp = HostColumnItems(columns);
       }},
      {"ckLvHostExpCompati", [](TfrmOption* d) { Toggle(d, "ckLvHostExpCompati"); },
       [](TAppOptionsRec& o) { o.LvHostExpCompati = !o.LvHostExpCompati; }},
      {"ckLvHostModeIcon", [](TfrmOption* d) { Toggle(d, "ckLvHostModeIcon"); },
       [](TAppOptionsRec& o) { o.LvHostModeIcon = !o.LvHostModeIcon; }},
      {"udUpdateLimit", [](TfrmOption* d) { SetSpin(d, "udUpdateLimit", -7); },
       [](TAppOptionsRec& o) { o.UpdateLimit = -7; }},
      {"lbMirrorNotTrans", [](TfrmOption* d) { Add(d, "lbMirrorNotTrans", ".git"); },
       [](TAppOptionsRec& o) { o.MirrorNotTrans.push_back(".git"); }},
      {"lbMirrorNotDel", [](TfrmOption* d) { Add(d, "lbMirrorNotDel", "*.log"); },
       [](TAppOptionsRec& o) { o.MirrorNotDel.push_back("*.log"); }},
      {"ckRfileDblClickOperation", [](TfrmOption* d) { Toggle(d, "ckRfileDblClickOperation"); },
       [](TAppOptionsRec& o) { o.RfileDblClickOperation = !o.RfileDblClickOperation; }},
      {"eRemoteFilterAskLimit", [](TfrmOption* d) { SetText(d, "eRemoteFilterAskLimit", "250"); },
       [](TAppOptionsRec& o) { o.RemoteFilterAskLmit = 250; }},
      {"cbDeleteQueueSameIDAtAbort", [](TfrmOption* d) { Toggle(d, "cbDeleteQueueSameIDAtAbort"); },
       [](TAppOptionsRec& o) { o.DeleteQueueSameIDAtAbort = !o.DeleteQueueSameIDAtAbort; }},
      {"cbSubLogToMain", [](TfrmOption* d) { Toggle(d, "cbSubLogToMain"); },
       [](TAppOptionsRec& o) { o.SubLogToMain = !o.SubLogToMain; }},
      {"cbMainLogToFile", [](TfrmOption* d) { Toggle(d, "cbMainLogToFile"); },
       [](TAppOptionsRec& o) { o.MainLogToFile = !o.MainLogToFile; }},
      {"cbMouseMoveFormChange", [](TfrmOption* d) { Toggle(d, "cbMouseMoveFormChange"); },
       [](TAppOptionsRec& o) { o.MouseMoveFormChange = !o.MouseMoveFormChange; }},
      {"cbMouseMoveProgress", [](TfrmOption* d) { Toggle(d, "cbMouseMoveProgress"); },
       [](TAppOptionsRec& o) { o.MouseMoveProgress = !o.MouseMoveProgress; }},
      {"cbQuitConfirmation", [](TfrmOption* d) { Toggle(d, "cbQuitConfirmation"); },
       [](TAppOptionsRec& o) { o.QuitConfirmation = !o.QuitConfirmation; }},
      {"eDoneItemLimit", [](TfrmOption* d) { SetText(d, "eDoneItemLimit", "20"); },
       [](TAppOptionsRec& o) { o.DoneItemLimit = 20; }},
      {"rgIndexFilesOpe", [](TfrmOption* d) { Find<QRadioButton>(d, "rgIndexFilesOpe0")->click(); },
       [](TAppOptionsRec& o) { o.IndexFileOperation = 0; }},
      {"lbIndexFilesOpe", [](TfrmOption* d) { Add(d, "lbIndexFilesOpe", "default"); },
       [](TAppOptionsRec& o) { o.IndexFiles.push_back("default"); }},
      {"lbIndexFilesOpe drag",
       [](TfrmOption* d) {
         // The last entry is the "default" added by the row before. It is moved to the top.
         auto* list = Find<QListWidget>(d, "lbIndexFilesOpe");
         EXPECT_EQ(list->dragDropMode(), QAbstractItemView::InternalMove);
         ASSERT_TRUE(list->model()->moveRow(QModelIndex(), list->count() - 1, QModelIndex(), 0));
       },
       [](TAppOptionsRec& o) {
         // Rotating the reversed range by one moves the last element to the front. For example,
         // {a,b,c} becomes {c,a,b}.
         std::rotate(o.IndexFiles.rbegin(), o.IndexFiles.rbegin() + 1, o.IndexFiles.rend());
       }},
  };
  // The rows run in order on the same window. Each row's expectation starts from the options left
  // by the rows before, so a row checks only its own change on top of theirs.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    TfrmOption* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The copy is taken while the dialog is open but before any control changes. Only OK may alter
    // the options in memory.
    TAppOptionsRec expected = controller_.App.Options;
    row.Change(expected);
    row.Do(dialog);
    Press(dialog, "btnOK");
    // OK must destroy the dialog, not just hide it; the next Open relies on findChild finding only
    // the new dialog.
    EXPECT_EQ(window_.findChild<TfrmOption*>(), nullptr) << "the dialog closed and went";
    EXPECT_TRUE(controller_.App.Options == expected);
    // What the file holds reads back as the options in memory.
    TIniGT ini;
    // Reads the file back with the full path given, independently of the running controller's own
    // INI object.
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(Ini().string());
    TAppOptionsRec read;
    TAppFlagsRec flags;
    TMainLayoutRec layout;
    LoadOptions(ini, read, flags, layout);
    // This field is copied from memory, which leaves it out of the comparison.
    read.lvHostColumnByPosition = controller_.App.Options.lvHostColumnByPosition;
    // After the ckSaveFirePass row has flipped the flag, later rows take the other branch. While
    // the flag is off, the file must hold no firewall password, and the in-memory one is copied
    // over for the comparison.
    if (!read.SaveFirePass) {
      EXPECT_EQ(read.FirePass, "") << "stored only when asked to";
      read.FirePass = controller_.App.Options.FirePass;
    }
    // Every field the file holds must load back equal to memory. A control whose value is applied
    // but not saved, or saved under another key, fails its row here.
    EXPECT_TRUE(read == controller_.App.Options);
  }
  // The firewall password reached the file only scrambled.
  EXPECT_EQ(FileBytes(Ini()).find("fw-secret"), std::string::npos);
}

TEST_F(OptionDialog, CancelLeavesTheFileAndOptionsButKeepsAChosenFont) {
  // This is the baseline the fixture wrote. Cancel must leave it unchanged down to the byte.
  const std::string before = FileBytes(Ini());
  TfrmOption* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // These are the options before the edits that Cancel must throw away: a list entry, a flag, a
  // spin value, a password and a column.
  const TAppOptionsRec options = controller_.App.Options;
  Add(dialog, "lbExt", "*.md");
  Toggle(dialog, "ckHanToZen");
  SetSpin(dialog, "udNoopInterval", 500);
  SetText(dialog, "eFirePass", "never-stored");
  Find<QListWidget>(dialog, "lvListColumns")->item(5)->setCheckState(Qt::Checked);

  // The font chooser acts at once, from the pane's current font.
  auto* panes = Find<QComboBox>(dialog, "ComboBox1");
  // Chooses the status bar as the pane whose font the button changes.
  panes->setCurrentIndex(ui::TfrmOption::fpStatusBar);
  Find<QPushButton>(dialog, "btnFont")->click();
  Settle();
  auto* fonts = dialog->findChild<QFontDialog*>();
  ASSERT_NE(fonts, nullptr);
  EXPECT_TRUE(fonts->isVisible());
  // The font chooser opens on the pane's current font, not on a default.
  EXPECT_EQ(fonts->currentFont().family(), window_.StatusPanels()->font().family());
  QFont chosen = window_.StatusPanels()->font();
  // The size grows by 5 and the font becomes bold, so the chosen font surely differs from the
  // current one.
  chosen.setPointSize(chosen.pointSize() + 5);
  chosen.setBold(true);
  fonts->setCurrentFont(chosen);
  fonts->accept();
  Settle();
  // The new font is on the status bar while the options dialog is still open.
  EXPECT_EQ(window_.StatusPanels()->font().pointSize(), chosen.pointSize());

  // Escape typed in a line edit still reaches the dialog and cancels it.
  uitest::Key(Find<QLineEdit>(dialog, "eMailAd"), Qt::Key_Escape);  // presses ｷｬﾝｾﾙ
  Settle();
  EXPECT_EQ(window_.findChild<TfrmOption*>(), nullptr);
  EXPECT_TRUE(controller_.App.Options == options);
  // The file is unchanged even though the font was kept. The kept font is held only in the
  // in-memory layout record checked below.
  EXPECT_EQ(FileBytes(Ini()), before);
  EXPECT_EQ(window_.StatusPanels()->font().pointSize(), chosen.pointSize());
  EXPECT_EQ(controller_.App.Layout.sbMainFont.Size, chosen.pointSize());
}

// Bad input gets a message, the dialog stays open with the control in view, and nothing is
// applied or written; once corrected, OK goes through.
TEST_F(OptionDialog, BadInputIsRefusedAndNothingIsLost) {
  // Again the fixture's baseline bytes. No refused OK may write anything.
  const std::string before = FileBytes(Ini());
  TfrmOption* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  const TAppOptionsRec options = controller_.App.Options;
  auto* pages = Find<QTabWidget>(dialog, "pcOption");

  // Page is the tab index the dialog must bring forward so the bad control can be seen. Message is
  // the exact text of the warning box.
  struct Case {
    const char* Control;
    std::string Typed;
    int Page;
    std::string Message;
  };
  const Case cases[] = {
      {"eFirePort", "abc", 3, "'abc' は整数ではありません"},
      {"eFirePort", "70000", 3, "'70000' は 1 から 65535 の範囲で指定してください"},
      {"eRemoteFilterAskLimit", "many", 6, "'many' は整数ではありません"},
      {"eDoneItemLimit", "-3", 6, "'-3' は 0 から 2147483647 の範囲で指定してください"},
      {"eSendTemp", (dir_ / "gone").string(), 1,
       "テンポラリフォルダがありません： " + (dir_ / "gone").string()},
      {"eNoopCmd", "  ", 3, "切断防止に発行するコマンドを入力してください"},
  };
  // Something good changed too: it must not be applied while another box is refused.
  Toggle(dialog, "cbQuitConfirmation");
  // Each case starts from page 0 so the switch to c.Page is the dialog's doing. Each case puts the
  // good text back at the end, so exactly one value is bad at each OK.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    auto* edit = Find<QLineEdit>(dialog, c.Control);
    const QString good = edit->text();
    edit->setText(ToQString(c.Typed));
    pages->setCurrentIndex(0);
    Press(dialog, "btnOK");
    QMessageBox* box = uitest::OpenBox(dialog);
    ASSERT_NE(box, nullptr);
    // The range message gives the bounds. For eDoneItemLimit the upper bound 2147483647 is the
    // largest 32-bit int, so -3 fails only on the lower bound 0.
    EXPECT_EQ(box->text(), ToQString(c.Message));
    uitest::Answer(box, QMessageBox::Ok);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(pages->currentIndex(), c.Page);
    // The toggled cbQuitConfirmation is valid, but it must not reach the options while any other
    // field is refused.
    EXPECT_TRUE(controller_.App.Options == options);
    EXPECT_EQ(FileBytes(Ini()), before);
    edit->setText(good);
  }
  // A spin box emptied by the user is no number either.
  auto* noop = Find<QSpinBox>(dialog, "udNoopInterval");
  // Clearing the spin box's own line edit leaves text that is no number. The message quotes it as
  // ''.
  noop->findChild<QLineEdit*>()->clear();
  Press(dialog, "btnOK");
  ASSERT_NE(uitest::OpenBox(dialog), nullptr);
  EXPECT_EQ(uitest::OpenBox(dialog)->text(), ToQString("'' は整数ではありません"));
  uitest::Answer(uitest::OpenBox(dialog), QMessageBox::Ok);
  // 60 is accepted, since the final OK below goes through with it.
  noop->setValue(60);

  // Lists: blanks add nothing, a duplicate is refused with its message, an attribute must be one.
  auto* ext = Find<QListWidget>(dialog, "lbExt");
  const int count = ext->count();
  ASSERT_GT(count, 0);
  // A blank entry is ignored without any message box.
  Add(dialog, "lbExt", "   ");
  EXPECT_EQ(ext->count(), count);
  EXPECT_EQ(uitest::OpenBox(dialog), nullptr);
  const std::string first = ui::FromQString(ext->item(0)->text());
  // Re-adding the first entry must be refused with a message. The typed text is left in the edit
  // box to be corrected.
  Add(dialog, "lbExt", first.c_str());
  Settle();
  ASSERT_NE(uitest::OpenBox(dialog), nullptr);
  EXPECT_EQ(uitest::OpenBox(dialog)->text(), ToQString(first + " はすでに登録されています"));
  uitest::Answer(uitest::OpenBox(dialog), QMessageBox::Ok);
  EXPECT_EQ(ext->count(), count);
  EXPECT_EQ(Find<QLineEdit>(dialog, "lbExtEdit")->text(), ToQString(first)) << "kept to correct";
  SetText(dialog, "eUpAttFile", "*.pl");
  // 999 is not taken as an attribute. After its message the list stays empty, as it was.
  SetText(dialog, "eUpAttAttr", "999");
  Find<QPushButton>(dialog, "lvUpAttAdd")->click();
  Settle();
  ASSERT_NE(uitest::OpenBox(dialog), nullptr);
  uitest::Answer(uitest::OpenBox(dialog), QMessageBox::Ok);
  EXPECT_EQ(Find<QTreeWidget>(dialog, "lvUpAtt")->topLevelItemCount(), 0);

  // Every field now holds a valid value, so OK closes the dialog and applies the toggle that was
  // held back the whole time.
  Press(dialog, "btnOK");
  EXPECT_EQ(window_.findChild<TfrmOption*>(), nullptr);
  EXPECT_EQ(controller_.App.Options.QuitConfirmation, !options.QuitConfirmation);
}

// OK takes effect at once in the running window: the remote list's columns, the message log
// file, and the page shown last.
TEST_F(OptionDialog, OkAppliesColumnsLogFileAndRemembersThePage) {
  QTreeView* list = window_.findChild<QTreeView*>("lvHost");
  ASSERT_NE(list, nullptr);
  // The remote list's column count before the dialog; the attribute column is expected among
  // these.
  const int shown = list->model()->columnCount();
  TfrmOption* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  auto* columns = Find<QListWidget>(dialog, "lvListColumns");
  // Finds the attribute row by its caption, wherever the row sits.
  for (int row = 0; row < columns->count(); ++row)
    if (columns->item(row)->text() == ToQString("属性"))
      columns->item(row)->setCheckState(Qt::Unchecked);
  Toggle(dialog, "cbMainLogToFile");
  // The page showing at OK is remembered and reopened next time.
  Find<QTabWidget>(dialog, "pcOption")->setCurrentIndex(4);
  Press(dialog, "btnOK");
  EXPECT_EQ(list->model()->columnCount(), shown - 1);
  for (int c = 0; c < list->model()->columnCount(); ++c)
    EXPECT_NE(list->model()->headerData(c, Qt::Horizontal).toString(), ToQString("属性"));

  // With logging to file switched on by OK, a new message line reaches msglog.txt in the program
  // directory.
  window_.Logs().MainMessage("ログの行");
  EXPECT_NE(FileBytes(dir_ / "msglog.txt").find("ログの行"), std::string::npos);

  // A caption the list does not know: logged in red, the default columns return.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Find<QTabWidget>(dialog, "pcOption")->currentIndex(), 4);
  // Renames a row to a caption that matches no column kind.
  Find<QListWidget>(dialog, "lvListColumns")->item(2)->setText(QStringLiteral("???"));
  Press(dialog, "btnOK");
  EXPECT_TRUE(
      window_.MessageLog()->toPlainText().contains(ToQString("リスト項目を決定できません")));
  // The unknown caption makes the whole column setting fall back to the defaults. The attribute
  // column dropped earlier therefore comes back, and the count equals shown again.
  EXPECT_EQ(controller_.App.Options.lvHostColumnProp, EffectiveHostColumnProp({}));
  EXPECT_EQ(list->model()->columnCount(), shown);
}

// The choosers open without a nested loop and fill their box.
TEST_F(OptionDialog, FolderAndFileChoosersFillTheirBoxes) {
  TfrmOption* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  const QString folder = QString::fromStdString((dir_ / "temp2").string());
  // The chooser is found by its object name after the click. The test can only find it because the
  // click returned while the chooser is showing.
  Find<QPushButton>(dialog, "btnSendTemp")->click();
  Settle();
  auto* chooser = dialog->findChild<QFileDialog*>("dlgSendTemp");
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  // What the chooser reports when the user picks (its file view fills in the background).
  emit chooser->fileSelected(folder);
  chooser->close();
  Settle();
  EXPECT_EQ(Find<QLineEdit>(dialog, "eSendTemp")->text(), folder);

  const QString program = QString::fromStdString((dir_ / "editor").string());
  // A small file gives the chooser an existing path to report.
  std::ofstream(program.toStdString()) << "#!/bin/sh\n";
  Find<QPushButton>(dialog, "btnTextViewer")->click();
  Settle();
  chooser = dialog->findChild<QFileDialog*>("dlgTextViewer");
  ASSERT_NE(chooser, nullptr);
  emit chooser->fileSelected(program);
  chooser->close();
  Settle();
  EXPECT_EQ(Find<QLineEdit>(dialog, "eTextViewer")->text(), program);
  // OK stores both chosen paths as typed into the boxes.
  Press(dialog, "btnOK");
  EXPECT_EQ(controller_.App.Options.SendTemp, folder.toStdString());
  EXPECT_EQ(controller_.App.Options.TextEditor, program.toStdString());
}

// Against a real server: switching the keep-alive on in the dialog starts it at once.
TEST_F(OptionDialog, KeepAliveStartsAtOnceAgainstVsftpd) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  THost host = THostTree::NewHostSettings({}, nullptr);
  host.HostName = "noop";
  host.Host = "127.0.0.1";
  host.Port = std::to_string(servers.Port("vsftpd_port"));
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.Pasv = true;
  // Connects with a saved password, so no prompt appears.
  window_.ConnectHost(host);
  ASSERT_TRUE(WaitFor([&] { return window_.windowTitle().startsWith("noop"); }))
      << window_.MessageLog()->toPlainText().toStdString();
  // Waits until the main session is idle. The keep-alive is checked only once no other command is
  // running, and the baseline log must hold no NOOP yet.
  ASSERT_TRUE(WaitFor([&] { return controller_.Sessions.State(TSessionRole::Main) == ssIdle; }));
  EXPECT_FALSE(window_.ProtocolLog()->toPlainText().contains("NOOP"));

  TfrmOption* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // Keep-alive on, a short interval and NOOP as the command. The wait of up to 8000 ms below must
  // see it in the protocol log without a reconnect.
  Find<QCheckBox>(dialog, "ckNotDiscon")->setChecked(true);
  SetSpin(dialog, "udNoopInterval", 3);
  SetText(dialog, "eNoopCmd", "NOOP");
  Press(dialog, "btnOK");
  EXPECT_TRUE(WaitFor([&] { return window_.ProtocolLog()->toPlainText().contains("NOOP"); }, 8000))
      << window_.ProtocolLog()->toPlainText().toStdString();
}

}  // namespace
}  // namespace kaminex::test
