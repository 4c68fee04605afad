/*
 * Opens non-blocking Qt message boxes with Japanese titles. Each box is allocated on the heap,
 * parented to the caller's widget and deleted when it closes, so the caller learns the answer
 * through a callback rather than a return value.
 */
#include "ui/MessageDialogs.h"

#include <QMessageBox>

#include "ui/QtText.h"

namespace kaminex::ui {

QMessageBox* OpenWarning(QWidget* parent, const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, ToQString("警告"), ToQString(text),
                              QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("mbWarning"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
  return box;
}

QMessageBox* OpenQuestion(QWidget* parent, const std::string& text,
                          std::function<void(bool yes)> answer) {
  auto* box = new QMessageBox(QMessageBox::Question, ToQString("確認"), ToQString(text),
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setObjectName(QStringLiteral("mbQuestion"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::No);
  box->setEscapeButton(QMessageBox::No);
  // finished fires once however the box closes; only a click on the Yes button gives true, so
  // Escape or the window's close button report false.
  QObject::connect(box, &QMessageBox::finished, box, [box, answer = std::move(answer)](int) {
    if (answer) answer(box->clickedButton() == box->button(QMessageBox::Yes));
  });
  box->open();
  return box;
}

}  // namespace kaminex::ui
