/*
 * Edits a date and time as "yyyy/mm/dd hh:nn" text in a masked line edit and turns it back into a
 * TDateTime. StampText formats the initial value into the box. On "実行", Execute parses it with
 * ReadStampText, which splits the text at the two slashes, the space after the day and the colon,
 * and reads each part with ReadField. A text that cannot be read opens a notice box and keeps the
 * dialog open; a good one ends the dialog and then calls OnAccepted.
 */
#include "ui/TfrmTimeStamp.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "textconv/DateText.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// One field of digits, blanks around or inside (where the mask left a place empty) ignored.
bool ReadField(const std::string& field, int& value) {
  std::string digits;
  for (char c : field) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    digits += c;
  }
  // At most four digits, so stoi cannot overflow. For example, " 5" gives 5, while "" and "1a"
  // fail.
  if (digits.empty() || digits.size() > 4) return false;
  value = std::stoi(digits);
  return true;
}

}  // namespace

bool ReadStampText(const std::string& text, TDateTime& result) {
  // yyyy/mm/dd hh:nn
  const std::size_t s1 = text.find('/');
  const std::size_t s2 = s1 == std::string::npos ? s1 : text.find('/', s1 + 1);
  const std::size_t colon = text.find(':');
  if (s2 == std::string::npos || colon == std::string::npos || colon < s2) return false;
  // Blanks the mask leaves in the day are skipped before the next space ends the day. In "2024/ 1/
  // 5  9:30", s2 is 7, the '5' is at 9 and the space at 10; the hour " 9" then reads as 9.
  std::size_t space = text.find_first_not_of(' ', s2 + 1);
  space = space == std::string::npos ? space : text.find(' ', space);
  // The space must come before the colon, or the text is not a date followed by a time.
  if (space == std::string::npos || space > colon) return false;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (!ReadField(text.substr(0, s1), y) || !ReadField(text.substr(s1 + 1, s2 - s1 - 1), mo) ||
      !ReadField(text.substr(s2 + 1, space - s2 - 1), d) ||
      !ReadField(text.substr(space + 1, colon - space - 1), h) ||
      !ReadField(text.substr(colon + 1), mi))
    return false;
  // Hour and minute are checked here; year, month and day are left to TryEncodeDateTime, with
  // seconds fixed at 0.
  if (h > 23 || mi > 59) return false;
  return TryEncodeDateTime(y, mo, d, h, mi, 0, result);
}

std::string StampText(TDateTime when) {
  return FormatDateTime("yyyy/mm/dd hh:nn", when);
}

TfrmTimeStamp::TfrmTimeStamp(TDateTime initial, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTimeStamp"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString("更新日時変更"));
  edDate_ = new QLineEdit(this);
  edDate_->setObjectName(QStringLiteral("edDate"));
  // Year, month and hour may be typed short; day and minutes are needed in full.
  edDate_->setInputMask(QStringLiteral("0000/00/99 09:99; "));
  edDate_->setText(ToQString(StampText(initial)));
  edDate_->setMinimumWidth(
      edDate_->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00 00:00")) + 60);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* run = buttons->addButton(ToQString("実行"), QDialogButtonBox::AcceptRole);
  run->setObjectName(QStringLiteral("btnExecute"));
  run->setDefault(true);
  QPushButton* cancel = buttons->addButton(ToQString("キャンセル"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(run, &QPushButton::clicked, this, &TfrmTimeStamp::Execute);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edDate_);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  edDate_->setFocus();
}

void TfrmTimeStamp::Execute() {
  TDateTime when = 0;
  if (!ReadStampText(FromQString(edDate_->text()), when)) {
    // Shown with open(), so Execute returns at once and the dialog stays open behind the box. The
    // destroyed hook clears notice_ when the box closes.
    notice_ = new QMessageBox(QMessageBox::Information, windowTitle(),
                              ToQString("日時が取得できません"), QMessageBox::Ok, this);
    notice_->setObjectName(QStringLiteral("mbStampNotice"));
    notice_->setAttribute(Qt::WA_DeleteOnClose);
    connect(notice_, &QObject::destroyed, this, [this] { notice_ = nullptr; });
    notice_->open();
    return;
  }
  // The callback is copied into a local before accept() ends the dialog, so the call does not read
  // the dialog's member afterwards.
  const auto answer = OnAccepted;
  accept();
  if (answer) answer(when);
}

}  // namespace kaminex::ui
