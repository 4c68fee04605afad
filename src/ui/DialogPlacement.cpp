/*
 * Places a dialog at its stored position, clamped into a screen's available area, and reads that
 * position back for storing.
 */
#include "ui/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kaminex::ui {
namespace {

// Falls back from the screen under the point to the parent's screen, then to the primary screen,
// which may be null.
QScreen* ScreenAt(const QPoint& point, const QWidget* dialog) {
  if (QScreen* screen = QGuiApplication::screenAt(point)) return screen;
  if (dialog->parentWidget() && dialog->parentWidget()->screen())
    return dialog->parentWidget()->screen();
  return QGuiApplication::primaryScreen();
}

}  // namespace

void PlaceDialog(QWidget* dialog, const TDialogPosRec& pos) {
  // Width and height each take the larger of the frame and the size hint.
  const QSize size = dialog->frameGeometry().size().expandedTo(dialog->sizeHint());
  // A left of -1 looks up the screen at x = 0.
  QScreen* screen = ScreenAt(QPoint(std::max(pos.Left, 0), pos.Top), dialog);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Example: a 1920-wide area starting at 0 and a 400-wide dialog give a left of 760.
  const int left = pos.Left == -1 ? area.left() + (area.width() - size.width()) / 2 : pos.Left;
  // The last position that keeps the whole dialog on the screen (or its corner, when larger).
  const int maxX = std::max(area.left(), area.left() + area.width() - size.width());
  const int maxY = std::max(area.top(), area.top() + area.height() - size.height());
  const int x = std::clamp(left, area.left(), maxX);
  const int y = std::clamp(pos.Top, area.top(), maxY);
  dialog->move(x, y);
}

TDialogPosRec DialogPosOf(const QWidget* dialog) {
  // The braces give y before x, so the record's first field takes the top.
  return {dialog->pos().y(), dialog->pos().x()};
}

}  // namespace kaminex::ui
