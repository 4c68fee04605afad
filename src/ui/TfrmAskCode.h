#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "textconv/TCodeConv.h"

namespace kaminex::ui {

// The converter's question for a line that reads as Shift_JIS and as EUC-JP alike, titled with
// the file's name: "このファイルはEUC" / "このファイルはSJIS" in the first column, the answers
// for all following files in the second (enabled with allowAll). It closes only through an
// answer. Open it with open(); OnAnswer follows once it has closed.
class TfrmAskCode : public QDialog {
  Q_OBJECT

 public:
  // sjisLine and eucLine: the start of the line read in either code, as text for the screen.
  TfrmAskCode(const std::string& fileName, const std::string& sjisLine, const std::string& eucLine,
              bool allowAll, QWidget* parent = nullptr);

  std::function<void(TSourceAnswer)> OnAnswer;

 public slots:
  void reject() override;  // neither Esc nor the window's close button answers

 private:
  void Answer(TSourceAnswer answer);
};

}  // namespace kaminex::ui
