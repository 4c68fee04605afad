#include "ui/LogPaneView.h"

#include <QColor>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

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

QTextEdit* CreateLogPane(const char* objectName) {
  auto* pane = new QTextEdit;
  pane->setObjectName(QString::fromLatin1(objectName));
  pane->setReadOnly(true);
  pane->setLineWrapMode(QTextEdit::NoWrap);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(LogFont());
  return pane;
}

void ShowLogPane(TLogPane& model, QTextEdit* view) {
  model.OnLineAdded = [view](TLogPane&, const TLogLine& line) { AppendLogLine(view, line); };
  model.OnCleared = [view](TLogPane&) { view->clear(); };
}

void AppendLogLine(QTextEdit* view, const TLogLine& line) {
  QTextCursor cursor(view->document());
  cursor.movePosition(QTextCursor::End);
  if (!view->document()->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  format.setForeground(FromColorRef(line.Color));
  cursor.insertText(ToQString(line.Text), format);
  view->setTextCursor(cursor);
  view->ensureCursorVisible();
  // A long line must not leave the pane scrolled to its far right.
  view->horizontalScrollBar()->setValue(0);
}

}  // namespace kaminex::ui
