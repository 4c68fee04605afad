/*
 * Edits a Unix permission mode through nine check boxes and a three-digit octal field kept in
 * step: toggling a box rewrites the digits, and typing a full three digits resets the boxes with
 * their signals blocked so the two never feed back into each other. The mode travels as its octal
 * digits read as a decimal int, so rw-r--r-- is 644. The dialog places itself from the position
 * stored under "Attrib" on its first show, stores the position again in done, and on OK passes
 * mode and text to OnAccepted. It deletes itself when closed.
 */
#include "ui/TfrmAttrib.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "config/EConfigError.h"
#include "config/TIniGT.h"
#include "ui/DialogPlacement.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

constexpr const char* kSection = "Attrib";

}  // namespace

TfrmAttrib::TfrmAttrib(TIniGT& ini, int mode, QWidget* parent)
    : QDialog(parent), ini_(ini), pos_(LoadDialogPos(ini, kSection, {100, -1})) {
  setObjectName(QStringLiteral("frmAttrib"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString("属性の変更"));

  auto* groups = new QHBoxLayout;
  const char* const groupCaptions[] = {"所有者", "グループ", "その他"};
  const char* const boxCaptions[] = {"読込み可", "書込み可", "実行可"};
  for (std::size_t g = 0; g < 3; ++g) {
    auto* group = new QGroupBox(ToQString(groupCaptions[g]), this);
    group->setObjectName(QStringLiteral("gbAttr%1").arg(g));
    auto* column = new QVBoxLayout(group);
    for (std::size_t b = 0; b < 3; ++b) {
      // Box order is group-major: 0 to 2 owner read, write, execute, 3 to 5 group, 6 to 8 others;
      // group write is 1 * 3 + 1 = 4. Boxes and ShowBoxes copy in this same order.
      const std::size_t i = g * 3 + b;
      boxes_[i] = new QCheckBox(ToQString(boxCaptions[b]), group);
      boxes_[i]->setObjectName(QStringLiteral("ckAttr%1").arg(i));
      column->addWidget(boxes_[i]);
      connect(boxes_[i], &QCheckBox::toggled, this, &TfrmAttrib::BoxToggled);
    }
    groups->addWidget(group);
  }

  auto* octal = new QHBoxLayout;
  auto* label = new QLabel(ToQString("8進指定"), this);
  label->setObjectName(QStringLiteral("lbOctal"));
  edOctal_ = new QLineEdit(this);
  edOctal_->setObjectName(QStringLiteral("edOctal"));
  // Octal digits only: a typed 9 would otherwise become a different mode than the one shown.
  edOctal_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-7]{0,3}")), edOctal_));
  edOctal_->setMaxLength(3);
  // Room for four digit widths plus a margin, so three digits fit without scrolling.
  edOctal_->setFixedWidth(edOctal_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
  label->setBuddy(edOctal_);
  octal->addWidget(label);
  octal->addWidget(edOctal_);
  octal->addStretch(1);
  // textEdited fires only for user edits, not for setText in BoxToggled, so updating the field
  // from the boxes does not come back here.
  connect(edOctal_, &QLineEdit::textEdited, this, &TfrmAttrib::OctalEdited);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups);
  layout->addLayout(octal);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The field is filled from the boxes rather than from mode, so it shows the digits of what the
  // boxes actually hold.
  ShowBoxes(BoxesOfMode(mode));
  edOctal_->setText(ToQString(ModeDigits(Mode())));
}

TModeBoxes TfrmAttrib::Boxes() const {
  TModeBoxes boxes{};
  for (std::size_t i = 0; i < boxes.size(); ++i)
    boxes[i] = boxes_[i]->isChecked();
  return boxes;
}

void TfrmAttrib::ShowBoxes(const TModeBoxes& boxes) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Blocked so toggled does not reach BoxToggled, which would rewrite the octal field while the
    // user is typing in it.
    const QSignalBlocker quiet(boxes_[i]);
    boxes_[i]->setChecked(boxes[i]);
  }
}

void TfrmAttrib::BoxToggled() {
  edOctal_->setText(ToQString(ModeDigits(Mode())));
}

void TfrmAttrib::OctalEdited(const QString& text) {
  // Only a complete entry applies: "64" leaves the boxes alone, "640" sets them. toInt reads the
  // digits as decimal (640), the same form the constructor's mode uses.
  if (text.size() == 3) ShowBoxes(BoxesOfMode(text.toInt()));
}

void TfrmAttrib::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Placed on the first show only, so showing the dialog again does not move it back.
  if (!placed_) {
    PlaceDialog(this, pos_);
    placed_ = true;
  }
}

void TfrmAttrib::done(int result) {
  // The position is saved on every close, Cancel included.
  pos_ = DialogPosOf(this);
  try {
    SaveDialogPos(ini_, kSection, pos_);
  } catch (const EConfigError&) {
    // The position is a convenience; the answer matters more.
  }
  // Captured before QDialog::done closes the dialog, and passed to OnAccepted only after it has
  // closed.
  const int mode = Mode();
  const std::string text = ModeText(Boxes());
  QDialog::done(result);
  if (result == QDialog::Accepted && OnAccepted) OnAccepted(mode, text);
}

}  // namespace kaminex::ui
