#pragma once

#include <QDialog>
#include <functional>

#include "transfer/TCertificateQuestions.h"

class QGridLayout;
class QLabel;

namespace kaminex::ui {

// "サーバー証明書の確認": a server certificate nobody vouches for, with the answers "今回のみ信頼",
// "常に信頼" and "キャンセル"; or, for a certificate other than the one trusted always, the
// warning with both fingerprints and "閉じる" only. Open it with open(); OnAnswer hears exactly
// one answer: Cancel for Escape, the close button and a dialog destroyed unanswered.
class TfrmCert : public QDialog {
  Q_OBJECT

 public:
  using TAnswer = TCertificateQuestions::TAnswer;

  TfrmCert(const TCertificateQuestions::TQuestion& question, QWidget* parent = nullptr);
  ~TfrmCert() override;

  std::function<void(TAnswer answer)> OnAnswer;

  void done(int result) override;

 private:
  void Reply(TAnswer answer);
  QLabel* AddFact(QGridLayout* grid, int row, const std::string& caption, const std::string& text,
                  const char* name, bool fixedPitch);

  bool answered_ = false;
};

}  // namespace kaminex::ui
