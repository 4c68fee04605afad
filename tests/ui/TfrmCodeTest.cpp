/*
 * Tests the code conversion dialog through its widgets, with an INI file and output folders in a
 * temporary directory. Each dialog is built by Make from a context whose log callback records
 * every reported line with its colour and whose documents callback returns the fixture's docs
 * folder. Radio groups are read and clicked by their child names, group plus "_" plus item index.
 * The tests cover captions and defaults, reading and writing the Code section, running over a list
 * of files, dropped files and the question asked when a file's code is in doubt.
 */
#include "ui/TfrmCode.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "config/ConfigTestUtil.h"
#include "config/TLogPane.h"
#include "ui/TfrmAskCode.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::WriteBytes;
using uitest::Find;
using uitest::Settle;

const std::string kSjisText = "\x82\xa9\x82\xc8\x8a\xbf\x8e\x9a\r\nabc\r\n";  // かな漢字
// The run test expects exactly this when kSjisText is converted to EUC with the line end group on
// its first item: each CR LF pair comes out as a single LF.
const std::string kEucText = "\xa4\xab\xa4\xca\xb4\xc1\xbb\xfa\nabc\n";

class TfrmCodeTest : public ::testing::Test {
 protected:
  // The INI file lives in the temporary directory with no default folder. docs is created because
  // the documents callback returns it as the output place for the second item of RadioGroup5, and
  // src holds every source file the tests convert.
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    ini.SetFileName(dir.File("Kaminex.ini"));
    ini.WriteInteger("Version", "IniVersion", 164);
    fs::create_directory(docs);
    fs::create_directory(dir.File("src"));
  }
  // open() shows the dialog without blocking, so the test can go on driving it, and Settle lets
  // pending events run first. Log lines are collected in order, for example four entries for four
  // input paths in the run test.
  std::unique_ptr<TfrmCode> Make(std::vector<std::string> paths, int localTextCode = kcUtf8) {
    TCodeDialogContext context;
    context.LocalTextCode = localTextCode;
    context.Log = [this](const std::string& line, unsigned color) {
      log.emplace_back(line, color);
    };
    context.Documents = [this] { return docs; };
    auto d = std::make_unique<TfrmCode>(ini, std::move(context), std::move(paths));
    d->open();
    Settle();
    return d;
  }
  // Builds the child name from group and index; for example group "RadioGroup2" and item 4 gives
  // "RadioGroup2_4".
  static QRadioButton* Item(TfrmCode& d, const char* group, int item) {
    return Find<QRadioButton>(&d, (std::string(group) + "_" + std::to_string(item)).c_str());
  }
  // Tries indices 0 to 4, which covers the five items of the largest group; missing buttons are
  // skipped, and -1 means no item is checked.
  static int Checked(TfrmCode& d, const char* group) {
    for (int i = 0; i < 5; ++i) {
      auto* b = d.findChild<QRadioButton*>(QString::fromLatin1(group) + "_" + QString::number(i));
      if (b && b->isChecked()) return i;
    }
    return -1;
  }
  std::string Src(const std::string& name) const { return dir.File("src/" + name); }

  test::TempDir dir;
  std::string docs = dir.File("docs");
  TIniGT ini;
  std::vector<std::pair<std::string, unsigned>> log;
};

TEST_F(TfrmCodeTest, ShowsTheCaptionsAndItemsAndStartsOnTheLocalTextCode) {
  auto d = Make({Src("memo.txt")});
  EXPECT_EQ(d->windowTitle(), ToQString("コード変換"));
  const struct {
    const char* group;
    const char* caption;
    std::vector<const char*> items;
  } groups[] = {
      {"RadioGroup1", "入力コード", {"自動判別", "SJIS", "EUC", "JIS", "UTF-8"}},
      {"RadioGroup2", "出力コード", {"SJIS", "EUC", "JIS", "改行コード変換のみ", "UTF-8"}},
      {"RadioGroup3", "出力改行コード", {"自動", "CR+LF", "LF", "CR"}},
      {"RadioGroup4", "出力ファイル名", {"名前を変える", "同じ名前"}},
      {"RadioGroup5", "出力場所", {"元ファイルと同じ場所", "My Documents"}},
  };
  for (const auto& g : groups) {
    EXPECT_EQ(Find<QGroupBox>(d.get(), g.group)->title(), ToQString(g.caption));
    for (std::size_t i = 0; i < g.items.size(); ++i)
      EXPECT_EQ(Item(*d, g.group, static_cast<int>(i))->text(), ToQString(g.items[i]));
    // UTF-8, the local text code, is the target offered first; every other group its first item.
    EXPECT_EQ(Checked(*d, g.group), std::string(g.group) == "RadioGroup2" ? 4 : 0) << g.group;
  }
  EXPECT_EQ(Find<QCheckBox>(d.get(), "CheckBox1")->text(), ToQString("出力後開く"));
  EXPECT_FALSE(Find<QCheckBox>(d.get(), "CheckBox1")->isChecked());
  EXPECT_EQ(Find<QPushButton>(d.get(), "Button1")->text(), ToQString("実行"));
  EXPECT_TRUE(Find<QPushButton>(d.get(), "Button1")->isDefault());
  EXPECT_EQ(Find<QPushButton>(d.get(), "Button2")->text(), ToQString("キャンセル"));
  EXPECT_NE(Find<QLineEdit>(d.get(), "Edit1"), nullptr);

  // With Shift_JIS as the local text code, the first output item, SJIS, is the one checked instead
  // of UTF-8.
  auto sjisLocal = Make({Src("memo.txt")}, kcSjis);
  EXPECT_EQ(Checked(*sjisLocal, "RadioGroup2"), 0);
}

// The settings come from section Code and go back there when the dialog goes, also after
// "キャンセル"; a stored item that the group does not have starts on the first.
TEST_F(TfrmCodeTest, SettingsAreReadFromAndWrittenToTheIniFile) {
  const std::string viewer = dir.File("viewer.sh");
  WriteBytes(viewer, "#!/bin/sh\n");
  ::chmod(viewer.c_str(), 0755);
  TCodeDialogRec stored;
  stored.SCode = 4;
  // RadioGroup2 has only five items, so the stored 9 is out of range and the dialog starts on item
  // 0, as checked below.
  stored.OCode = 9;
  stored.LineConde = 3;
  stored.OutName = 1;
  stored.OutLct = 1;
  stored.AutoOpen = true;
  stored.Viewer = viewer;
  SaveCodeDialog(ini, stored);

  auto d = Make({Src("memo.txt")});
  EXPECT_EQ(Checked(*d, "RadioGroup1"), 4);
  EXPECT_EQ(Checked(*d, "RadioGroup2"), 0);
  EXPECT_EQ(Checked(*d, "RadioGroup3"), 3);
  EXPECT_EQ(Checked(*d, "RadioGroup4"), 1);
  EXPECT_EQ(Checked(*d, "RadioGroup5"), 1);
  EXPECT_TRUE(Find<QCheckBox>(d.get(), "CheckBox1")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(d.get(), "Edit1")->text(), ToQString(viewer));

  Item(*d, "RadioGroup1", 2)->click();
  Item(*d, "RadioGroup2", 3)->click();
  Item(*d, "RadioGroup3", 1)->click();
  Item(*d, "RadioGroup4", 0)->click();
  Item(*d, "RadioGroup5", 0)->click();
  Find<QCheckBox>(d.get(), "CheckBox1")->click();
  // The clicked items map to codes here: input item 2 gives kcEuc, output item 3 gives
  // kcLineEndOnly with prefix "_", and line end item 1 gives kcCRLF.
  const TCodeFileChoices c = d->Choices();
  EXPECT_EQ(c.FromCode, kcEuc);
  EXPECT_EQ(c.ToCode, kcLineEndOnly);
  EXPECT_EQ(c.Prefix, "_");
  EXPECT_EQ(c.LineEnd, kcCRLF);
  EXPECT_EQ(c.OutName, TOutName::onNewName);
  EXPECT_EQ(c.OutPlace, TOutPlace::olSourceFolder);
  Find<QPushButton>(d.get(), "Button2")->click();
  Settle();
  EXPECT_FALSE(d->isVisible());
  EXPECT_TRUE(log.empty()) << "キャンセル converts nothing";
  d.reset();

  // Closing with キャンセル still stores the clicked items, so the out of range OCode=9 is replaced by
  // 3 and no longer appears in the file.
  const TCodeDialogRec saved = LoadCodeDialog(ini);
  EXPECT_EQ(saved.SCode, 2);
  EXPECT_EQ(saved.OCode, 3);
  EXPECT_EQ(saved.LineConde, 1);
  EXPECT_EQ(saved.OutName, 0);
  EXPECT_EQ(saved.OutLct, 0);
  EXPECT_FALSE(saved.AutoOpen);
  EXPECT_EQ(saved.Viewer, viewer);
  EXPECT_EQ(ReadBytes(dir.File("Kaminex.ini")).find("OCode=9"), std::string::npos);

  auto again = Make({Src("memo.txt")});
  EXPECT_EQ(Checked(*again, "RadioGroup2"), 3);
  EXPECT_EQ(again->Choices().FromCode, kcEuc);
}

// "実行" converts every file in order into the place and name chosen, a file that cannot be
// read is reported in red and the next one is converted all the same, the viewer gets each
// output as one argument (no shell sees the name), and the dialog closes.
TEST_F(TfrmCodeTest, RunConvertsEveryFileReportsFailuresAndOpensTheViewer) {
  // A name with spaces and a command substitution; no pwned file may appear if the name reaches
  // the viewer without a shell.
  const std::string odd = "a b $(touch pwned).txt";
  WriteBytes(Src("memo.txt"), kSjisText);
  WriteBytes(Src(odd), kSjisText);
  fs::create_directory(Src("folder"));
  const std::string viewer = dir.File("viewer.sh");
  const std::string opened = dir.File("opened.txt");
  // The viewer appends "$#:$1" for each call, so a line starting with "1:" proves the whole path
  // arrived as a single argument.
  WriteBytes(viewer, "#!/bin/sh\nprintf '%s\\n' \"$#:$1\" >> '" + opened + "'\n");
  ::chmod(viewer.c_str(), 0755);

  // Files are processed in this order, one log line each: converted, unreadable, folder and then
  // the odd name, giving four entries.
  auto d = Make({Src("memo.txt"), Src("missing.txt"), Src("folder"), Src(odd)});
  Item(*d, "RadioGroup2", 1)->click();  // EUC
  Item(*d, "RadioGroup5", 1)->click();  // documents
  Find<QCheckBox>(d.get(), "CheckBox1")->setChecked(true);
  Find<QLineEdit>(d.get(), "Edit1")->setText(ToQString(viewer));
  // Return on the default button starts the run, just as a click would.
  uitest::Key(Find<QPushButton>(d.get(), "Button1"), Qt::Key_Return);
  Settle();

  EXPECT_FALSE(d->isVisible());
  // Output goes to the documents folder under the prefix "euc_", while the source file keeps its
  // original bytes.
  EXPECT_EQ(ReadBytes(docs + "/euc_memo.txt"), kEucText);
  EXPECT_EQ(ReadBytes(docs + "/euc_" + odd), kEucText);
  EXPECT_EQ(ReadBytes(Src("memo.txt")), kSjisText);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].second, clLogBlack);
  EXPECT_NE(log[0].first.find("→EUC"), std::string::npos) << log[0].first;
  EXPECT_EQ(log[1].second, clLogRed);
  EXPECT_NE(log[1].first.find("missing.txt"), std::string::npos) << log[1].first;
  EXPECT_EQ(log[2].second, clLogRed);
  EXPECT_NE(log[2].first.find("フォルダは変換できません"), std::string::npos) << log[2].first;
  EXPECT_EQ(log[3].second, clLogBlack);
  // The viewer is started as a separate process and may finish later, so the test polls until both
  // outputs are recorded.
  ASSERT_TRUE(uitest::WaitFor([&] {
    return ReadBytes(opened).find(odd) != std::string::npos &&
           ReadBytes(opened).find("euc_memo.txt") != std::string::npos;
  }));
  EXPECT_NE(ReadBytes(opened).find("1:" + docs + "/euc_" + odd), std::string::npos);
  EXPECT_FALSE(fs::exists(docs + "/pwned"));
  EXPECT_FALSE(fs::exists(dir.File("pwned")));
}

TEST_F(TfrmCodeTest, AFileThatCannotBeReadIsReportedAndTheNextConverted) {
  // With mode 0 the file is unreadable only for users other than root.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  WriteBytes(Src("locked.txt"), kSjisText);
  ::chmod(Src("locked.txt").c_str(), 0);
  WriteBytes(Src("memo.txt"), kSjisText);
  auto d = Make({Src("locked.txt"), Src("memo.txt")});
  Find<QPushButton>(d.get(), "Button1")->click();
  Settle();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].second, clLogRed);
  EXPECT_NE(log[0].first.find("Permission denied"), std::string::npos) << log[0].first;
  // The defaults are a UTF-8 target, prefix "utf8_" and LF line ends; the failed first file does
  // not stop the second.
  EXPECT_EQ(ReadBytes(Src("utf8_memo.txt")), "かな漢字\nabc\n");
  EXPECT_FALSE(fs::exists(Src("utf8_locked.txt")));
}

// Files dropped on the open dialog are converted at once with the settings shown; the dialog
// stays open and its own files are not touched.
TEST_F(TfrmCodeTest, DroppedFilesAreConvertedAtOnce) {
  WriteBytes(Src("memo.txt"), kSjisText);
  WriteBytes(Src("dropped.txt"), kSjisText);
  auto d = Make({Src("memo.txt")});
  Item(*d, "RadioGroup4", 1)->click();  // the same name
  Item(*d, "RadioGroup3", 3)->click();  // CR

  QMimeData mime;
  // Only the local URL is converted, which the single log line confirms; the remote one produces
  // neither output nor log entry.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Src("dropped.txt"))),
                QUrl(QStringLiteral("https://example.jp/remote.txt"))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(d.get(), &drop);
  Settle();

  EXPECT_TRUE(d->isVisible());
  // With the same name chosen, the dropped file is overwritten in place and every line end becomes
  // CR.
  EXPECT_EQ(ReadBytes(Src("dropped.txt")), "かな漢字\rabc\r");
  EXPECT_EQ(ReadBytes(Src("memo.txt")), kSjisText);
  EXPECT_EQ(d->Files(), std::vector<std::string>{Src("memo.txt")});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].first.find("dropped.txt"), std::string::npos) << log[0].first;
  int entries = 0;
  // Only memo.txt and dropped.txt should remain in src, so there are exactly two entries.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.File("src")))
    ++entries;
  EXPECT_EQ(entries, 2) << "the same name leaves no other file";
}

// A file whose code is in doubt waits for the question; the answer converts it and the
// remaining files follow.
TEST_F(TfrmCodeTest, AFileInDoubtWaitsForTheAnswerAndTheRestFollow) {
  WriteBytes(Src("kana.txt"), "\xb1\xb2\xb3\xb4\n");  // ｱｲｳｴ in Shift_JIS, 渦慨 in EUC-JP
  WriteBytes(Src("memo.txt"), kSjisText);
  auto d = Make({Src("kana.txt"), Src("memo.txt")});
  Find<QPushButton>(d.get(), "Button1")->click();
  Settle();
  // Conversion stops at the file in doubt; the question is a child dialog, and no log line or
  // output exists until it is answered.
  ASSERT_TRUE(d->Asking());
  auto* question = d->findChild<TfrmAskCode*>();
  ASSERT_NE(question, nullptr);
  EXPECT_TRUE(question->isVisible());
  EXPECT_EQ(question->windowTitle(), "kana.txt");
  EXPECT_EQ(Find<QLabel>(question, "lbQuestion")->text(),
            ToQString("元コードはどちらですか") + QLatin1Char('\n') + ToQString("ｱｲｳｴ"));
  EXPECT_NE(Find<QLabel>(question, "lbEucReading")->text().indexOf(ToQString("渦慨")), -1);
  EXPECT_FALSE(Find<QPushButton>(question, "btnAllEuc")->isEnabled());
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(fs::exists(Src("utf8_memo.txt"))) << "the next file waits its turn";
  // Escape gives no answer, so the question stays open and the run stays paused.
  uitest::Key(question, Qt::Key_Escape);  // no answer: stays open
  Settle();
  EXPECT_TRUE(question->isVisible());

  // Answering EUC for this file converts it and then lets memo.txt follow; once the list is done
  // the dialog closes.
  Find<QPushButton>(question, "btnFileEuc")->click();
  Settle();
  EXPECT_FALSE(d->Asking());
  EXPECT_EQ(ReadBytes(Src("utf8_kana.txt")), "渦慨\n");
  EXPECT_EQ(ReadBytes(Src("utf8_memo.txt")), "かな漢字\nabc\n");
  EXPECT_EQ(log.size(), 2u);
  EXPECT_FALSE(d->isVisible());
}

}  // namespace
}  // namespace kaminex::ui
