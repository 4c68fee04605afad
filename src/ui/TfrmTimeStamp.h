#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "platform/DateTime.h"

class QLineEdit;
class QMessageBox;

namespace kaminex::ui {

// 更新日時変更: one masked box with a date and time "yyyy/mm/dd hh:nn". "実行" (also Enter)
// reads it and ends the dialog with OnAccepted; a text that is no date says so and the dialog
// stays; "キャンセル" ends it without an answer. Opened with open().
class TfrmTimeStamp : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTimeStamp(TDateTime initial, QWidget* parent = nullptr);

  QLineEdit* Edit() const { return edDate_; }
  // The message box of a text that is no date, while it is open.
  QMessageBox* Notice() const { return notice_; }

  std::function<void(TDateTime when)> OnAccepted;

 private:
  void Execute();

  QLineEdit* edDate_ = nullptr;
  QMessageBox* notice_ = nullptr;
};

// "yyyy/mm/dd hh:nn" of the box, blanks in the fields allowed ("2024/ 1/ 5  9:30"); false for
// anything that is no valid date and time.
bool ReadStampText(const std::string& text, TDateTime& result);
std::string StampText(TDateTime when);

}  // namespace kaminex::ui
