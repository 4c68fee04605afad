#pragma once

#include <QWidget>
#include <array>
#include <string>

#include "config/StatusTexts.h"

namespace kaminex::ui {

// The status bar's five panels (remote and local summaries, queue counts, main and sub
// progress), drawn from the status bar model: a progress panel fills a bar under its text.
class TStatusPanels : public QWidget {
  Q_OBJECT

 public:
  explicit TStatusPanels(TStatusBarModel& model, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // The panel's text as the model holds it (for tests and hints).
  QString PanelText(int index) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QRect PanelRect(int index) const;
  void PaintProgress(QPainter& painter, const QRect& rect, const std::string& text);

  TStatusBarModel& model_;
};

}  // namespace kaminex::ui
