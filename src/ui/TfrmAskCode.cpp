/*
 * Builds the window-modal question asked when a line reads sensibly both as Shift_JIS and as
 * EUC-JP: the converter's question text, the EUC-JP reading below it, and a two-by-two grid of
 * answer buttons. Each button goes to Answer, which ends the dialog as accepted and only then
 * hands the choice to OnAnswer. Because reject does nothing, an answer button is the only way to
 * close it.
 */
#include "ui/TfrmAskCode.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

constexpr int kButtonWidth = 160;

}  // namespace

TfrmAskCode::TfrmAskCode(const std::string& fileName, const std::string& sjisLine,
                         const std::string& eucLine, bool allowAll, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmAskCode"));
  setWindowTitle(ToQString(fileName));
  setWindowModality(Qt::WindowModal);

  // The question's CR LF is a line break on the screen, not an escaped control character.
  const std::string question = AskSourceCodeText(sjisLine);
  // Only the first CR LF becomes a line break; any later pair is passed to ToQString unchanged.
  const auto crlf = question.find("\r\n");
  const QString shown = crlf == std::string::npos
                            ? ToQString(question)
                            : ToQString(question.substr(0, crlf)) + QLatin1Char('\n') +
                                  ToQString(question.substr(crlf + 2));
  auto* text = new QLabel(shown, this);
  text->setObjectName(QStringLiteral("lbQuestion"));
  text->setTextFormat(Qt::PlainText);
  // The same bytes read as EUC-JP, so that the user sees which reading makes sense.
  auto* euc = new QLabel(ToQString("(EUC: " + eucLine + ")"), this);
  euc->setObjectName(QStringLiteral("lbEucReading"));
  euc->setTextFormat(Qt::PlainText);

  auto* grid = new QGridLayout;
  const struct {
    TSourceAnswer answer;
    int row, column;
    const char* name;
  } buttons[] = {{saFileEuc, 0, 0, "btnFileEuc"},
                 {saFileSjis, 1, 0, "btnFileSjis"},
                 {saAllEuc, 0, 1, "btnAllEuc"},
                 {saAllSjis, 1, 1, "btnAllSjis"}};
  for (const auto& b : buttons) {
    auto* button = new QPushButton(ToQString(SourceAnswerCaption(b.answer)), this);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setFixedWidth(kButtonWidth);
    // Without auto-default a focused button does not become the Enter target, so Enter alone picks
    // no answer.
    button->setAutoDefault(false);
    // Column 0 (this file only) is always enabled; column 1 (all following files) only when
    // allowAll is set.
    button->setEnabled(b.column == 0 || allowAll);
    // Copied so the lambda captures the value; b refers to a constructor-local array that is gone
    // when the button is clicked.
    const TSourceAnswer answer = b.answer;
    connect(button, &QPushButton::clicked, this, [this, answer] { Answer(answer); });
    grid->addWidget(button, b.row, b.column);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(euc);
  layout->addLayout(grid);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmAskCode::reject() {}

void TfrmAskCode::Answer(TSourceAnswer answer) {
  // The dialog is finished before the handler runs, so OnAnswer sees it already closed with result
  // Accepted.
  done(QDialog::Accepted);
  if (OnAnswer) OnAnswer(answer);
}

}  // namespace kaminex::ui
