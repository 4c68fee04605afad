/*
 * A one-line text prompt that reports its result exactly once through a TSessionOwner::TTextAnswer
 * callback. done() reads the edit text only on acceptance, closes the dialog first and then calls
 * Answer. Answer moves the callback out and clears answer_ before calling it, so any later call,
 * whether from another done() or from the destructor, finds nothing left and returns. The
 * destructor calls Answer with no text, so a box destroyed unanswered still reports Cancel().
 * AskTextDialog builds the box and opens it without blocking.
 */
#include "ui/TfrmPrompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace kaminex::ui {

void ShowAsStars(QLineEdit* edit) {
  edit->setEchoMode(QLineEdit::Password);
  // 42 is the character code of '*', so the password mask is the same whatever the style's default
  // mask is.
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

TfrmPrompt::TfrmPrompt(const std::string& caption, const std::string& prompt, bool secret,
                       TSessionOwner::TTextAnswer answer, QWidget* parent)
    : QDialog(parent), answer_(std::move(answer)) {
  setObjectName(QStringLiteral("frmPrompt"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString(caption));

  label_ = new QLabel(ToQString(prompt), this);
  label_->setObjectName(QStringLiteral("lbPrompt"));
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("edText"));
  if (secret) ShowAsStars(edit_);
  label_->setBuddy(edit_);
  // Room for a mail address or a long user name without scrolling.
  edit_->setMinimumWidth(edit_->fontMetrics().averageCharWidth() * 40);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // The button texts are set explicitly, so they read "OK" and "キャンセル" whichever Qt translation is
  // loaded.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(ToQString("キャンセル"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
  // The fixed size constraint sizes the box to its contents and stops the user resizing it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  edit_->setFocus();
}

TfrmPrompt::~TfrmPrompt() {
  Answer(std::nullopt);
}

void TfrmPrompt::done(int result) {
  std::optional<std::string> text;
  // Only an accepted result carries text. Cancel, Escape and closing leave text empty, which
  // Answer turns into Cancel().
  if (result == QDialog::Accepted) text = FromQString(edit_->text());
  // Closed first: the answer may open the next box or end the connection that asked.
  QDialog::done(result);
  Answer(text);
}

void TfrmPrompt::Answer(const std::optional<std::string>& text) {
  if (!answer_) return;
  // answer_ is reset explicitly because a moved-from callback is not guaranteed to be empty.
  // Clearing it before the call means a re-entrant call during the answer does nothing.
  TSessionOwner::TTextAnswer answer = std::move(answer_);
  answer_ = nullptr;
  if (text)
    answer(*text);
  else
    answer.Cancel();
}

TfrmPrompt* AskTextDialog(QWidget* parent, const std::string& caption, const std::string& prompt,
                          bool secret, TSessionOwner::TTextAnswer answer) {
  // The returned pointer is good only while the box is open, because the box deletes itself once
  // closed.
  auto* box = new TfrmPrompt(caption, prompt, secret, std::move(answer), parent);
  box->open();
  return box;
}

}  // namespace kaminex::ui
