#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "config/DialogSettings.h"
#include "transfer/TOverwriteQuestion.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kaminex {
class TIniGT;
}

namespace kaminex::ui {

// 確認: the overwrite question before a transfer onto an existing file. Shows both sides
// (folder, name, size and date), the file's icon, and the eight answers in the groups
// "このファイル" and "以降すべて". The name of the target side can be edited ("変更" proposes a
// free one); "開く" shows the local folder. Opened with open(); the reply gets the answer and the
// edited name exactly once, "停止" for Escape, closing, or a dialog destroyed unanswered. Its
// position is kept in the section "Conf". The dialog deletes itself when closed.
class TfrmConf : public QDialog {
  Q_OBJECT

 public:
  TfrmConf(TIniGT& ini, TOverwriteQuestionData question, TOverwriteReply reply,
           QWidget* parent = nullptr);
  ~TfrmConf() override;

  // "開く": the local folder in the file manager (xdg-open by default).
  std::function<void(const std::string& folder)> OnOpenFolder;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* BuildSide(bool remote);
  QWidget* BuildAnswers();
  QPushButton* AnswerButton(const char* name, const char* caption, TOverwriteAnswer answer);
  void ShowIcon();
  void ProposeName();
  QLineEdit* EditableName() const;
  void Reply(TOverwriteAnswer answer);

  TIniGT& ini_;
  TDialogPosRec pos_;
  bool placed_ = false;
  TOverwriteQuestionData question_;
  TOverwriteReply reply_;
  TOverwriteAnswer answer_ = TOverwriteAnswer::Stop;
  QLabel* icon_ = nullptr;
  QLineEdit* edRemoteName_ = nullptr;
  QLineEdit* edLocalName_ = nullptr;
};

// The status line of one side: "サイズ：" size, two blanks, "更新日時：" date, each part only
// when known.
std::string ConfStatusLine(const std::string& size, const std::string& date);

}  // namespace kaminex::ui
