#pragma once

#include <QComboBox>
#include <functional>
#include <string>

#include "localfs/TPathHistory.h"

namespace kaminex::ui {

// A pane's path box (cbHostPath, cbLocalPath): an editable combo box showing a path history.
// It follows every change of the history (items in the history's order, its selected item
// current, the caret after the text) without reporting those changes as the user's. The user's
// own acts come out through the two callbacks; nothing else (a lost focus, arrow keys) counts
// as a choice. The history is told nothing by the box.
class THistoryPathBox : public QComboBox {
  Q_OBJECT

 public:
  explicit THistoryPathBox(QWidget* parent = nullptr);

  // Shows this history from now on (it takes the history's OnBoxChanged); nullptr shows none.
  // Either may be destroyed first; a history replaced here is no longer heard.
  void SetHistory(TPathHistory* history);

  // An item picked from the drop-down list, or Enter on the text of an item: the item's path
  // as the history holds it (its own bytes, whatever the screen shows).
  std::function<void(const std::string& path)> OnChoose;
  // Enter on a text that is no item: the user's text (UTF-8), for the pane to make a path of.
  std::function<void(const std::string& text)> OnTyped;

  void hidePopup() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void EnterPressed();
  void Show(const TPathHistory& history);
  void Picked(int index);
  std::string PathAt(int index) const;

  bool popupClosing_ = false;
  int generation_ = 0;
};

}  // namespace kaminex::ui
