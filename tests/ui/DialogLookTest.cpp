// What a user sees of the dialogs: every caption whole (Japanese captions are wider than the
// Latin ones a layout is often tried with), no control over another, glyphs for the Japanese
// text. With KAMINEX_SCREENSHOT_DIR set, each dialog is also saved there as a PNG for a look
// (run under Xvfb with QT_QPA_PLATFORM=xcb for the real font rendering).
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>

#include <memory>

#include "config/ConfigTestUtil.h"
#include "config/HistoryLists.h"
#include "config/HostStorage.h"
#include "config/OptionsStore.h"
#include "ui/MessageDialogs.h"
#include "ui/THostTreeView.h"
#include "ui/TfrmAskCode.h"
#include "ui/TfrmAttrib.h"
#include "ui/TfrmCode.h"
#include "ui/TfrmConf.h"
#include "ui/TfrmConnect.h"
#include "ui/TfrmGoto.h"
#include "ui/TfrmOption.h"
#include "ui/TfrmPrompt.h"
#include "ui/TfrmQConnect.h"
#include "ui/TfrmTimeStamp.h"
#include "ui/UiTestUtil.h"

namespace kaminex::ui {
namespace {

using uitest::Find;
using uitest::Settle;

// Decides which widgets the layout checks look at: labels, buttons, line edits, combo boxes and
// spin boxes; every other widget, such as a frame or a tab page, is never checked for size or
// overlap.
bool IsControl(const QWidget* w) {
  return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w);
}

// The controls shown now, leaving out the parts of composite ones (a spin box's edit).
std::vector<QWidget*> ShownControls(QWidget* window) {
  // findChildren searches recursively, so controls nested in group boxes and tab pages are found
  // as well.
  std::vector<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Hidden widgets (those on tab pages not shown now) are skipped, as are widgets whose
    // top-level window is another one, such as a child dialog parented to this window.
    if (!w->isVisible() || !IsControl(w) || w->window() != window) continue;
    // A child of a spin box or combo box is that control's own edit or button, placed by its
    // owner, so only the owner is checked.
    if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) ||
        qobject_cast<QComboBox*>(w->parentWidget()))
      continue;
    out.push_back(w);
  }
  return out;
}

// Gives the object name and the quoted caption for failure messages; a widget without text gets
// empty quotes, e.g. a line edit named edPath gives: edPath "".
QString Describe(const QWidget* w) {
  QString text;
  if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
  return w->objectName() + " \"" + text + "\"";
}

void ExpectNothingClippedOrCovered(QWidget* window, const char* what) {
  const std::vector<QWidget*> controls = ShownControls(window);
  // A window with no shown controls would pass every check below with nothing tested. This ASSERT
  // ends only this helper, so the calling test goes on after the failure.
  ASSERT_FALSE(controls.empty()) << what;
  for (QWidget* w : controls) {
    // expandedTo takes the larger width and the larger height. For labels and buttons the size
    // hint, the size that fits the whole caption, must also fit: minimum 40x20 and hint 90x18 give
    // 90x20. For other controls QSize() is invalid and leaves the minimum hint unchanged.
    const QSize hint = w->minimumSizeHint().expandedTo(
        qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ? w->sizeHint() : QSize());
    EXPECT_GE(w->width(), hint.width()) << what << ": " << Describe(w).toStdString();
    EXPECT_GE(w->height(), hint.height()) << what << ": " << Describe(w).toStdString();
    // Every control lies inside its window.
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(window->rect().contains(inWindow)) << what << ": " << Describe(w).toStdString();
    // Japanese captions have glyphs in the font they are drawn with.
    QString caption;
    if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
    const QFontMetrics metrics(w->font());
    for (QChar c : caption) {
      // Code points above U+2000 take in kana, CJK ideographs and full-width and half-width forms,
      // while ASCII and Latin letters are not checked.
      if (c.unicode() > 0x2000) {
        EXPECT_TRUE(metrics.inFont(c)) << Describe(w).toStdString();
      }
    }
  }
  // Each unordered pair is compared once (j starts after i), so n controls give n(n-1)/2 checks.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const QRect a(controls[i]->mapTo(window, QPoint(0, 0)), controls[i]->size());
      const QRect b(controls[j]->mapTo(window, QPoint(0, 0)), controls[j]->size());
      // A control nested inside another always overlaps it, so such pairs are not reported.
      if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
        continue;
      // QRect::intersects needs a shared area, so two controls that only touch at an edge pass.
      EXPECT_FALSE(a.intersects(b)) << what << ": " << Describe(controls[i]).toStdString()
                                    << " over " << Describe(controls[j]).toStdString();
    }
  }
}

// Does nothing unless KAMINEX_SCREENSHOT_DIR is set and not empty. mkpath creates the directory
// with its parents and also succeeds when it already exists. The file is DIR/NAME.png, and the
// format is taken from the extension.
void Snapshot(QWidget* window, const char* name) {
  const QByteArray dir = qgetenv("KAMINEX_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  QDir().mkpath(QString::fromLocal8Bit(dir));
  window->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

class DialogLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ini.SetDefaultDir(TDefaultDir::ddNone);
    // Each test writes its INI file into its own temporary directory.
    ini.SetFileName(dir.File("Kaminex.ini"));
    ini.WriteInteger("Version", "IniVersion", kIniVersion);
    options.MailAddress = "taro@example.jp";
  }
  test::TempDir dir;
  TIniGT ini;
  TAppOptionsRec options;
};

TEST_F(DialogLookTest, HostManagerPagesShowEveryCaptionWhole) {
  THostTree tree;
  THostNode* office = tree.AppendGroup("本社・東京営業所");
  // With the group expanded, the hosts under it are shown, so their long captions count in the
  // tree's width.
  office->Expanded = true;
  THost h;
  h.HostName = "ファイルサーバー（日本語名）";
  h.Host = "ftp.example.co.jp";
  h.Port = "21";
  h.User = "yamada";
  h.Pass = "secret";
  h.SavePass = h.Pasv = h.UseList = h.SaveCache = h.MirrorConfirm = true;
  h.HostDir = "/公開/資料";
  h.LocalDir = "/home/yamada/ダウンロード";
  h.NameCode = 1;
  h.AttribCmd = "SITE CHMOD";
  h.ListOption = "-alL";
  // The long-named host becomes the selection; the check at the end of the test measures this node
  // through currentIndex.
  tree.Select(tree.AppendHost(h, office));
  THost osaka;
  osaka.HostName = "大阪支社";
  tree.AppendHost(osaka, office);
  tree.AppendGroup("アーカイブ");
  SaveHostTree(ini, tree);

  // As the program has it: the tree read from the file at start-up.
  THostTree hosts;
  TDialogPosRec pos;
  // The dialog is built from what was read back from the INI file, not from the tree built above,
  // so saving and loading are part of what is checked.
  LoadHostManager(ini, hosts, pos);
  TfrmConnect d(hosts, pos, options);
  d.open();
  Settle();
  auto* pages = Find<QTabWidget>(&d, "pcHost");
  ExpectNothingClippedOrCovered(&d, "接続");
  Snapshot(&d, "TfrmConnect-connect");
  // Changing the page hides the first page's controls, so the next check sees only the second
  // page.
  pages->setCurrentIndex(1);
  Settle();
  ExpectNothingClippedOrCovered(&d, "環境");
  Snapshot(&d, "TfrmConnect-environment");
  // The tree shows the whole caption of its widest node.
  const QModelIndex index = d.View()->currentIndex();
  // visualRect().right() is x + width - 1, so the node's caption ends inside the viewport only
  // when this holds.
  EXPECT_GE(d.View()->viewport()->width(), d.View()->visualRect(index).right());
}

TEST_F(DialogLookTest, OptionPagesShowEveryCaptionWhole) {
  options.Text = {"*.txt", "*.html"};
  options.IndexFiles = {"index", "readme"};
  options.UpAttExt = {"*.cgi"};
  options.UpAtts = {"rwxr-xr-x"};
  options.lvHostColumnProp = EffectiveHostColumnProp({});
  auto* d = new TfrmOption(ini, options);
  d->open();
  Settle();
  auto* pages = Find<QTabWidget>(d, "pcOption");
  // Every page is shown in turn, because hidden pages are left out of the checks; screenshots are
  // named option0, option1 and so on by page index.
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    Settle();
    const std::string what = "オプション " + FromQString(pages->tabText(i));
    ExpectNothingClippedOrCovered(d, what.c_str());
    Snapshot(d, ("option" + std::to_string(i)).c_str());
  }
  d->reject();
  Settle();
}

TEST_F(DialogLookTest, QuickConnectAndPromptsShowEveryCaptionWhole) {
  SaveQuickHistory(ini, {"ftp.example.co.jp/pub/日本語/"});
  TfrmQConnect quick(ini, options);
  quick.open();
  Settle();
  ExpectNothingClippedOrCovered(&quick, "クイック接続");
  Snapshot(&quick, "TfrmQConnect");
  quick.reject();

  const struct {
    const char* name;
    const char* caption;
    const char* prompt;
    bool secret;
  } prompts[] = {
      {"prompt-user", "入力", "ホストユーザーIDを入力してください", false},
      {"prompt-password", "入力", "ホストパスワードを入力してください", true},
      {"prompt-firewall-user", "入力", "FireWallユーザーIDを入力してください", false},
      {"prompt-firewall-password", "入力", "FireWallパスワードを入力してください", true},
      {"prompt-mail", "anonymous", "メールアドレスを入力してください", false},
  };
  for (const auto& p : prompts) {
    // Typing text puts a value in the edit, so the check also covers a filled box; with secret
    // set, the text is shown masked.
    TfrmPrompt* box = AskTextDialog(nullptr, p.caption, p.prompt, p.secret, {});
    uitest::Type(box->Edit(), "yamada");
    Settle();
    ExpectNothingClippedOrCovered(box, p.name);
    Snapshot(box, p.name);
    box->reject();
    Settle();
  }

  QWidget owner;
  // The warning box is only saved as an image; its layout is not checked.
  QMessageBox* box = OpenWarning(&owner, "接続先のアドレスが指定されていません");
  Settle();
  Snapshot(box, "warning");
  box->accept();
  Settle();
}

TEST_F(DialogLookTest, GotoDialogShowsItsPathsWhole) {
  SaveGotoHistory(ini, {"/pub/日本語のディレクトリ/資料", "../共有", "/home/yamada/public_html"});
  TfrmGoto d(ini);
  d.open();
  Settle();
  ExpectNothingClippedOrCovered(&d, "カレントの変更");
  // The newest path shows whole in the box.
  auto* path = Find<QLineEdit>(&d, "edPath");
  // The whole path must fit in the edit's contents area with 4 pixels to spare: text 300 pixels
  // wide needs a contents width of 304.
  EXPECT_GE(path->contentsRect().width(), path->fontMetrics().horizontalAdvance(path->text()) + 4);
  Snapshot(&d, "TfrmGoto");
}

TEST_F(DialogLookTest, AttribAndTimeStampShowEveryCaptionWhole) {
  auto* attrib = new TfrmAttrib(ini, 754);
  attrib->open();
  Settle();
  ExpectNothingClippedOrCovered(attrib, "属性の変更");
  Snapshot(attrib, "TfrmAttrib");
  attrib->reject();
  Settle();

  TDateTime when = 0;
  // 23:59 on 31 December gives two digits in the month, day, hour and minute fields.
  TryEncodeDateTime(2024, 12, 31, 23, 59, 0, when);
  auto* stamp = new TfrmTimeStamp(when);
  stamp->open();
  Settle();
  ExpectNothingClippedOrCovered(stamp, "更新日時変更");
  Snapshot(stamp, "TfrmTimeStamp");
  stamp->reject();
  Settle();
}

TEST_F(DialogLookTest, OverwriteQuestionShowsEveryCaptionWhole) {
  for (const TTransferDirection direction :
       {TTransferDirection::Download, TTransferDirection::Upload}) {
    TOverwriteQuestionData q;
    q.Direction = direction;
    q.HostAddress = "ftp.example.co.jp";
    // A deep remote folder and a long Japanese file name make the widest captions this dialog is
    // given.
    q.RemoteDir = "/pub/日本語のディレクトリ/資料/二〇二四年度/第一四半期/営業部";
    q.RemoteName = "売上報告書（最終版）.xlsx";
    q.LocalDir = dir.Path();
    q.LocalName = "売上報告書（最終版）.xlsx";
    q.RemoteSize = "1234567";
    q.RemoteDate = "2024/5/10 13:00";
    q.LocalSize = "1048576";
    q.LocalDate = "2024/5/10 12:00:00";
    q.ResumeEnabled = q.UpdateEnabled = true;
    auto* d = new TfrmConf(ini, q, {});
    d->open();
    Settle();
    // Each direction gets its own screenshot name, so the second run does not overwrite the first
    // image.
    const char* name =
        direction == TTransferDirection::Download ? "TfrmConf-download" : "TfrmConf-upload";
    ExpectNothingClippedOrCovered(d, name);
    Snapshot(d, name);
    d->reject();
    Settle();
  }
}

TEST_F(DialogLookTest, CodeConversionAndItsQuestionShowEveryCaptionWhole) {
  TCodeDialogContext context;
  context.Documents = [] { return std::string("/home/yamada/ドキュメント"); };
  TfrmCode d(ini, context, {dir.File("売上報告書（最終版）.txt"), dir.File("memo.txt")});
  d.open();
  Settle();
  ExpectNothingClippedOrCovered(&d, "コード変換");
  Snapshot(&d, "TfrmCode");
  d.reject();

  // Half-width katakana sit at U+FF61 and above, so the glyph check covers them as well as the
  // kanji.
  TfrmAskCode question("売上報告書（最終版）.txt", "ｱｲｳｴｵ ｶｷｸｹｺ", "渦慨永雨", true);
  question.open();
  Settle();
  ExpectNothingClippedOrCovered(&question, "元コード");
  Snapshot(&question, "TfrmAskCode");
  question.done(QDialog::Accepted);
  Settle();
}

}  // namespace
}  // namespace kaminex::ui
