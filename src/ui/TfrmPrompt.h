#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "session/TSessionOwner.h"

class QLabel;
class QLineEdit;

namespace kaminex::ui {

// A one-line input box: the session's login prompts (user, password, firewall user and
// password), the host manager's mail-address question, the user name asked before a
// connection. Opened with open(); answer gets the typed text on OK, Cancel() on Cancel, Escape
// or closing ("" for a handler of the text alone), exactly once, also when the box is
// destroyed unanswered. A secret text shows as
// "*". The box deletes itself when closed.
class TfrmPrompt : public QDialog {
  Q_OBJECT

 public:
  TfrmPrompt(const std::string& caption, const std::string& prompt, bool secret,
             TSessionOwner::TTextAnswer answer, QWidget* parent = nullptr);
  ~TfrmPrompt() override;

  QLineEdit* Edit() const { return edit_; }

  void done(int result) override;

 private:
  void Answer(const std::optional<std::string>& text);

  TSessionOwner::TTextAnswer answer_;
  QLabel* label_ = nullptr;
  QLineEdit* edit_ = nullptr;
};

// Makes the box and opens it.
TfrmPrompt* AskTextDialog(QWidget* parent, const std::string& caption, const std::string& prompt,
                          bool secret, TSessionOwner::TTextAnswer answer);

// Password boxes show "*" for every character, whatever the style's own mask character is.
void ShowAsStars(QLineEdit* edit);

}  // namespace kaminex::ui
