#include <QFontInfo>
#include <QFontMetrics>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "ui/QtText.h"
#include "ui/TfrmMain.h"

using kaminex::ui::TfrmMain;
using kaminex::ui::ToQString;

namespace {

TEST(TfrmMain, StartsDisconnectedWithBannerInProtocolLog) {
  TfrmMain window;
  EXPECT_EQ(window.windowTitle(), QString::fromUtf8("未接続 - Kaminex"));
  const QString protocol = window.ProtocolLog()->toPlainText();
  EXPECT_TRUE(protocol.startsWith("Kaminex")) << protocol.toStdString();
  EXPECT_TRUE(window.MessageLog()->toPlainText().isEmpty());
}

TEST(TfrmMain, LogLinesShowAsWrittenAndKeepTheirColour) {
  TfrmMain window;
  window.Logs().MainMessage("接続", kaminex::clLogRed);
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
  window.Logs().MainMessage("接続しました");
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

TEST(QtText, UnreadableBytesShowEscapedAndTypedTextIsUtf8) {
  EXPECT_EQ(kaminex::ui::ToQString("東京〜大阪.txt"), QString::fromUtf8("東京〜大阪.txt"));
  // "表示" in Shift_JIS bytes, a legacy file name
  EXPECT_EQ(kaminex::ui::ToQString("\x95\x5c\x8e\xa6.txt"), QString("\\x95\\\\x8E\\xA6.txt"));
  EXPECT_EQ(kaminex::ui::FromQString(QString::fromUtf8("😀 표")), "😀 표");
}

}  // namespace
