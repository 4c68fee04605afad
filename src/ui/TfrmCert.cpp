/*
 * Shows a server certificate in one of two forms chosen by q.Changed. If it differs from the one
 * trusted before, a warning lists both fingerprints and offers only a close button. Otherwise a
 * question lists the certificate facts and offers trust once, trust always or cancel. Facts from
 * CertificateFacts become caption and value rows in a grid, with values as selectable plain text
 * and fingerprints in a fixed-pitch font split into two rows. Buttons, done (Escape, the close
 * button) and the destructor all go through Reply, which calls OnAnswer at most once, with Cancel
 * when no button was pressed.
 */
#include "ui/TfrmCert.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "transfer/CertificateFacts.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// 32 pairs read better as two rows of 16 than as one line wider than the dialog.
std::string FingerprintRows(const std::string& fingerprint) {
  // Each pair with its ":" takes three characters, so a row of 16 pairs is 48; a fingerprint of up
  // to 48 characters stays on one line.
  constexpr std::size_t kRow = 16 * 3;
  if (fingerprint.size() <= kRow) return fingerprint;
  // The first row keeps its ":", so that the two rows copied together are the fingerprint.
  return fingerprint.substr(0, kRow) + "\n" + fingerprint.substr(kRow);
}

const char* FactName(std::size_t index) {
  static const char* const names[] = {"lblHost",     "lblSubject",     "lblIssuer",
                                      "lblValidity", "lblFingerprint", "lblReason"};
  // Indexes follow the rows of CertificateFacts; any index past the table gets the shared name
  // "lblFact".
  return index < std::size(names) ? names[index] : "lblFact";
}

}  // namespace

TfrmCert::TfrmCert(const TCertificateQuestions::TQuestion& q, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmCert"));
  setWindowTitle(ToQString(q.Changed ? "サーバー証明書の警告" : "サーバー証明書の確認"));
  setWindowModality(Qt::WindowModal);

  auto* icon = new QLabel(this);
  const QStyle::StandardPixmap pixmap =
      q.Changed ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxQuestion;
  const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(iconSize, iconSize));
  icon->setAlignment(Qt::AlignTop);
  auto* heading = new QLabel(this);
  heading->setObjectName(QStringLiteral("lblHeading"));
  heading->setTextFormat(Qt::PlainText);
  heading->setWordWrap(true);
  const std::string host = CertificateText(q.HostPort);
  heading->setText(ToQString(
      q.Changed ? host + " の証明書が以前に信頼したものと違います。なりすましの恐れがあるため"
                         "接続を中止しました。"
                : host + " の証明書を確認できません。このサーバーを信頼しますか。"));

  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  // The loop relies on index 4 being the fingerprint and index 5 the reason for distrust.
  const std::vector<TCertificateFact> facts = CertificateFacts(q.HostPort, q.Peer);
  int row = 0;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const bool fingerprint = i == 4;
    // For a changed certificate the single fingerprint row becomes two, the trusted one above the
    // presented one, so they can be compared.
    if (fingerprint && q.Changed) {
      AddFact(grid, row++, "信頼済みの指紋", FingerprintRows(CertificateText(q.Trusted)),
              "lblTrusted", true);
      AddFact(grid, row++, "今回の指紋", FingerprintRows(facts[i].Text), "lblFingerprint", true);
      continue;
    }
    if (i == 5 && q.Changed) continue;  // the system's reason says nothing new here
    AddFact(grid, row++, facts[i].Caption,
            fingerprint ? FingerprintRows(facts[i].Text) : facts[i].Text, FactName(i), fingerprint);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  const auto addButton = [&](const char* name, const char* caption, TAnswer answer) {
    auto* button = new QPushButton(ToQString(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, answer] {
      Reply(answer);
      // Reply runs first, so the Reply inside done finds answered_ set and sends no second, Cancel
      // answer.
      QDialog::done(answer == TAnswer::Cancel ? Rejected : Accepted);
    });
    buttons->addWidget(button);
    return button;
  };
  if (q.Changed) {
    addButton("btnClose", "閉じる", TAnswer::Cancel)->setDefault(true);
  } else {
    addButton("btnOnce", "今回のみ信頼(&O)", TAnswer::Once);
    addButton("btnAlways", "常に信頼(&A)", TAnswer::Always);
    // The safe answer is the one Enter gives.
    addButton("btnCancel", "キャンセル", TAnswer::Cancel)->setDefault(true);
  }

  auto* text = new QVBoxLayout;
  text->addWidget(heading);
  text->addLayout(grid);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // Wide enough for the validity on one line beside the captions.
  setMinimumWidth(
      fontMetrics().horizontalAdvance(QStringLiteral(
          "信頼できない理由 2026-01-31 12:00:00 UTC から 2027-01-31 12:00:00 UTC まで")) +
      style()->pixelMetric(QStyle::PM_MessageBoxIconSize) + 60);
}

TfrmCert::~TfrmCert() {
  // Destroyed without any answer, the dialog still reports Cancel, so the caller is never left
  // waiting.
  if (!answered_) Reply(TAnswer::Cancel);
}

QLabel* TfrmCert::AddFact(QGridLayout* grid, int row, const std::string& caption,
                          const std::string& text, const char* name, bool fixedPitch) {
  auto* label = new QLabel(ToQString(caption), this);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  auto* value = new QLabel(this);
  value->setObjectName(QString::fromLatin1(name));
  // The server wrote these texts: never read as rich text.
  value->setTextFormat(Qt::PlainText);
  // Line by line: the screen's conversion shows a line break as an escape.
  QStringList lines;
  // Looping while begin <= size keeps empty pieces: "a\nb" gives "a" and "b", "a\n" gives "a" and
  // "", and "" gives one empty line. Since end is capped at size, the last piece ends at size and
  // begin then passes it.
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    lines << ToQString(text.substr(begin, end - begin));
    begin = end + 1;
  }
  value->setText(lines.join(QLatin1Char('\n')));
  // Fixed-pitch values keep the line break from FingerprintRows and are not wrapped again by the
  // label.
  value->setWordWrap(!fixedPitch);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (fixedPitch) value->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  grid->addWidget(label, row, 0);
  grid->addWidget(value, row, 1);
  return value;
}

// Escape and the window's close button come here as rejections.
void TfrmCert::done(int result) {
  if (!answered_) Reply(TAnswer::Cancel);
  QDialog::done(result);
}

void TfrmCert::Reply(TAnswer answer) {
  // Later calls, such as done after a button or the destructor after done, return here without a
  // second answer.
  if (answered_) return;
  answered_ = true;
  if (OnAnswer) OnAnswer(answer);
}

}  // namespace kaminex::ui
