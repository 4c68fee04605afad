/*
 * Paints the status bar's five panels from a TStatusBarModel and shows a panel's full text as its
 * tooltip. Panel positions come from StatusPanelWidths applied to the current widget width.
 * Painting, partial repaints and tooltip hit-testing all go through PanelRect, so they agree. The
 * first three panels draw elided text. The last two are passed to DescribeProgressPanel, which may
 * ask for a coloured bar beneath the text. The constructor takes over the model's OnPanelChanged
 * callback to repaint only the changed panel.
 */
#include "ui/TStatusPanels.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

QColor FromColorRef(unsigned bgr) {
  // The low byte is red, the next green, the third blue. For example, 0x00FF8000 gives red 0x00,
  // green 0x80 and blue 0xFF.
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

}  // namespace

TStatusPanels::TStatusPanels(TStatusBarModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("sbMain"));
  // This replaces any earlier OnPanelChanged handler, and it captures this, so the model must not
  // call it after the widget is gone.
  model_.OnPanelChanged = [this](TStatusBarModel&, int index) { update(PanelRect(index)); };
}

QSize TStatusPanels::sizeHint() const {
  // Progress panels show three lines; the others one.
  return {600, fontMetrics().height() + 6};
}

QString TStatusPanels::PanelText(int index) const {
  return ToQString(model_.PanelText(index));
}

QRect TStatusPanels::PanelRect(int index) const {
  // Each panel starts where the previous ones end: if the first two widths were 100 and 150, panel
  // 2 starts at x 250.
  const std::array<int, 5> widths = StatusPanelWidths(width());
  int left = 0;
  for (int i = 0; i < index; ++i)
    left += widths[static_cast<std::size_t>(i)];
  return {left, 0, widths[static_cast<std::size_t>(index)], height()};
}

void TStatusPanels::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < 5; ++i) {
    const QRect rect = PanelRect(i).adjusted(1, 1, -2, -1);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect);
    const std::string& text = model_.PanelText(i);
    // Panels 3 and 4 are progress panels and skip the plain-text drawing below.
    if (i >= 3) {
      PaintProgress(painter, rect.adjusted(1, 1, 0, 0), text);
      continue;
    }
    painter.setPen(palette().color(QPalette::WindowText));
    const QString shown =
        fontMetrics().elidedText(ToQString(text), Qt::ElideRight, rect.width() - 8);
    painter.drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
  }
}

// The text goes white over the bar and in the normal colour beyond it, so it stays readable
// where the bar ends.
void TStatusPanels::PaintProgress(QPainter& painter, const QRect& rect, const std::string& text) {
  const TProgressDrawing drawing = DescribeProgressPanel(text);
  // An empty description leaves the panel as a bare frame.
  if (drawing.Empty) return;
  const QString shown = ToQString(drawing.Text);
  const QRect textRect = rect.adjusted(3, 0, -3, 0);
  const int flags = Qt::AlignVCenter | Qt::AlignLeft;
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(textRect, flags, shown);
  if (!drawing.Bar) return;
  // Integer arithmetic truncates. A 200-pixel panel at 45 percent gets a bar 90 pixels wide.
  const QRect bar(rect.left(), rect.top(), rect.width() * drawing.Percent / 100, rect.height());
  painter.fillRect(bar, FromColorRef(drawing.BarColor));
  // save and restore keep the clip from spreading to the panels painted after this one.
  painter.save();
  painter.setClipRect(bar);
  painter.setPen(Qt::white);
  painter.drawText(textRect, flags, shown);
  painter.restore();
}

// The full text of the panel under the pointer.
bool TStatusPanels::event(QEvent* event) {
  // Only tooltip events are handled here; all other events go to QWidget unchanged.
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  for (int i = 0; i < 5; ++i) {
    if (!PanelRect(i).contains(help->pos())) continue;
    std::string text = model_.PanelText(i);
    // Progress panels show ProgressHintText rather than their raw model text.
    if (i >= 3) text = ProgressHintText(text);
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), ToQString(text), this, PanelRect(i));
    // The event is consumed whether a tooltip was shown or hidden.
    return true;
  }
  QToolTip::hideText();
  return true;
}

}  // namespace kaminex::ui
