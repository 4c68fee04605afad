/*
 * Builds the about dialog: a splash picture sized for the screen's pixel ratio, the version line,
 * a credits label that a timer scrolls by rotating its text one character every 150 ms, and an OK
 * button that accepts. The constructor calls Scroll once so the label has text before the first
 * tick.
 */
#include "ui/TfrmAbout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/TSplash.h"

namespace kaminex::ui {

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QString::fromUtf8("バージョン情報"));
  auto* layout = new QVBoxLayout(this);
  auto* picture = new QLabel(this);
  picture->setPixmap(TSplash::Picture(devicePixelRatioF()));
  layout->addWidget(picture);
  auto* name = new QLabel(QString::fromUtf8("Kaminex %1 — 日本語に強い FTP クライアント")
                              .arg(QStringLiteral(KAMINEX_VERSION)),
                          this);
  name->setObjectName(QStringLiteral("lbVersion"));
  layout->addWidget(name);
  creditText_ = QString::fromUtf8(
      "Shift_JIS・EUC-JP・ISO-2022-JP・SAMBA 形式のファイル名と本文の変換、"
      "ファイアウォールと SOCKS、予約とミラーリング。   Qt 6 と Debian のみなさんに感謝します。  "
      " ");
  credits_ = new QLabel(this);
  credits_->setObjectName(QStringLiteral("lbCredits"));
  // As wide as the picture: the text scrolls through, it does not widen the box.
  credits_->setFixedWidth(picture->sizeHint().width());
  // With the horizontal size hint ignored, the fixed width above wins over the width of the long
  // credit text.
  credits_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout->addWidget(credits_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, &TfrmAbout::Scroll);
  timer_->start(150);
  Scroll();
}

void TfrmAbout::Scroll() {
  // The text is rotated, not cut: with text "abcd" and offset_ 1 the label shows "bcda", and after
  // four ticks offset_ wraps back to 0.
  offset_ = (offset_ + 1) % static_cast<int>(creditText_.size());
  credits_->setText(creditText_.mid(offset_) + creditText_.left(offset_));
}

}  // namespace kaminex::ui
