#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace kaminex::ui {

// "バージョン情報": the program's name and version, a line of scrolling credits, OK.
class TfrmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmAbout(QWidget* parent = nullptr);

 private:
  void Scroll();

  QLabel* credits_ = nullptr;
  QTimer* timer_ = nullptr;
  QString creditText_;
  int offset_ = 0;
};

}  // namespace kaminex::ui
