#include "ui/TfrmMain.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// The Windows program used "ＭＳ ゴシック" 12 px; on Linux the Japanese fixed fonts from
// Debian stand in for it, falling back to any monospace font.
QFont LogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                    QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("VL Gothic"),
                    QStringLiteral("monospace")});
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(12);
  return font;
}

QColor FromColorRef(unsigned bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

std::string VersionBanner() {
  return std::string("Kaminex Version ") + KAMINEX_VERSION + " for Linux";
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(ToQString("未接続 - Kaminex"));

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panes = new QSplitter(Qt::Vertical, central);
  panes->setObjectName(QStringLiteral("spMain"));
  auto* filePanes = new QWidget(panes);
  filePanes->setObjectName(QStringLiteral("pnlFiles"));
  spLog_ = new QSplitter(Qt::Horizontal, panes);
  spLog_->setObjectName(QStringLiteral("spLog"));
  reStatus_ = CreateLogPane("reStatus");
  reLog_ = CreateLogPane("reLog");
  spLog_->addWidget(reStatus_);
  spLog_->addWidget(reLog_);
  panes->addWidget(filePanes);
  panes->addWidget(spLog_);
  panes->setStretchFactor(0, 3);
  panes->setStretchFactor(1, 1);
  panes->setSizes({440, 200});
  layout->addWidget(panes);
  setCentralWidget(central);
  resize(900, 640);

  ShowPane(logs_.reStatus, reStatus_);
  ShowPane(logs_.reLog, reLog_);
  logs_.AddProtocolLine(VersionBanner(), clLogBlack, &logs_.reStatus);
}

void TfrmMain::ShowPane(TLogPane& model, QTextEdit* view) {
  model.OnLineAdded = [view](TLogPane&, const TLogLine& line) { AppendLine(view, line); };
  model.OnCleared = [view](TLogPane&) { view->clear(); };
}

QTextEdit* TfrmMain::CreateLogPane(const char* objectName) {
  auto* pane = new QTextEdit;
  pane->setObjectName(QString::fromLatin1(objectName));
  pane->setReadOnly(true);
  pane->setLineWrapMode(QTextEdit::NoWrap);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(LogFont());
  return pane;
}

void TfrmMain::AppendLine(QTextEdit* view, const TLogLine& line) {
  QTextCursor cursor(view->document());
  cursor.movePosition(QTextCursor::End);
  if (!view->document()->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(FromColorRef(line.Color));
  cursor.insertText(ToQString(line.Text), format);
  view->setTextCursor(cursor);
  view->ensureCursorVisible();
}

}  // namespace kaminex::ui
