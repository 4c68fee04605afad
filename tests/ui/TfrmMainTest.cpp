#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "ui/QtText.h"
#include "ui/TfrmMain.h"

using kaminex::ui::SjisToQString;
using kaminex::ui::TfrmMain;

namespace {

TEST(TfrmMain, StartsDisconnectedWithBannerInProtocolLog) {
  TfrmMain window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
  const QString protocol = window.ProtocolLog()->toPlainText();
  EXPECT_TRUE(protocol.startsWith("Kaminex")) << protocol.toStdString();
  EXPECT_TRUE(window.MessageLog()->toPlainText().isEmpty());
}

TEST(TfrmMain, LogLinesAreShiftJisAndKeepTheirColour) {
  TfrmMain window;
  window.Logs().MainMessage("\x90\xda\x91\xb1", kaminex::clLogRed);  // 接続
  window.Logs().MainMessage("ok");
  const QStringList lines = window.MessageLog()->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QString::fromUtf8("接続　"));  // the message rule's full-width blank
  QTextCursor cursor(window.MessageLog()->document()->firstBlock());
  cursor.movePosition(QTextCursor::NextCharacter);
  EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
}

TEST(TfrmMain, LogFontDrawsJapanese) {
  TfrmMain window;
  window.show();
  const QFontMetrics metrics(window.MessageLog()->font());
  for (QChar c : QString::fromUtf8("あア漢ｱ"))
    EXPECT_TRUE(metrics.inFont(c)) << QFontInfo(window.MessageLog()->font()).family().toStdString();
  // Kept for a look at the rendering; the build folder is throw-away.
  window.Logs().MainMessage("\x90\xda\x91\xb1\x82\xb5\x82\xdc\x82\xb5\x82\xbd");  // 接続しました
  window.grab().save(QStringLiteral(KAMINEX_BINARY_DIR "/TfrmMain.png"));
}

TEST(TfrmMain, PaneFollowsTheLogRulesAndItsModel) {
  TfrmMain window;
  // The protocol rule hides the password; a cleared model empties the view.
  window.Logs().MainStatusLine("> PASS secret");
  EXPECT_FALSE(window.ProtocolLog()->toPlainText().contains("secret"));
  EXPECT_TRUE(window.ProtocolLog()->toPlainText().endsWith("\nPASS"));
  window.Logs().reLog.Append("x", kaminex::clLogBlack);
  window.Logs().reLog.Clear();
  EXPECT_TRUE(window.MessageLog()->toPlainText().isEmpty());
}

TEST(QtText, ShiftJisEdgeRoundTripsAndRefusesWhatHasNoForm) {
  bool ok = false;
  EXPECT_EQ(kaminex::ui::QStringToSjis(QString::fromUtf8("表示"), &ok), "\x95\x5c\x8e\xa6");
  EXPECT_TRUE(ok);
  kaminex::ui::QStringToSjis(QString::fromUtf8("한국어"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(SjisToQString("\x95\x5c\x8e\xa6"), QString::fromUtf8("表示"));
}

}  // namespace
