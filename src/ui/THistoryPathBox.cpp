#include "ui/THistoryPathBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>

#include "ui/QtText.h"

namespace kaminex::ui {

THistoryPathBox::THistoryPathBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  // Completing a typed path to an older one would go somewhere the user did not type.
  setCompleter(nullptr);
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  lineEdit()->installEventFilter(this);
  // Qt also activates an item when the typed text matches it and the box loses the focus or
  // takes Enter; only a pick from the open list counts here (Enter is handled below).
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (!popupClosing_) return;
    popupClosing_ = false;
    Picked(index);
  });
}

void THistoryPathBox::SetHistory(TPathHistory* history) {
  // A history shown before may still call; it is no longer heard (it may be gone, too).
  const int generation = ++generation_;
  if (!history) {
    const QSignalBlocker block(this);
    clear();
    return;
  }
  QPointer<THistoryPathBox> self(this);
  history->OnBoxChanged = [self, history, generation] {
    if (self && self->generation_ == generation) self->Show(*history);
  };
  Show(*history);
}

void THistoryPathBox::Show(const TPathHistory& history) {
  const QSignalBlocker block(this);
  const QString shown = currentText();
  clear();
  for (const TPathHistory::TBoxItem& item : history.BoxItems())
    addItem(ToQString(history.Display(item.Path)),
            QByteArray(item.Path.data(), qsizetype(item.Path.size())));
  setCurrentIndex(history.BoxSelected());
  // With no item selected (its entry just removed) the box goes on showing its folder.
  if (history.BoxSelected() < 0) setEditText(shown);
  lineEdit()->end(false);
}

std::string THistoryPathBox::PathAt(int index) const {
  const QByteArray bytes = itemData(index).toByteArray();
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

void THistoryPathBox::Picked(int index) {
  if (index < 0 || index >= count()) return;
  if (OnChoose) OnChoose(PathAt(index));
}

void THistoryPathBox::hidePopup() {
  QComboBox::hidePopup();
  // A pick from the list closes it and activates the item at once; the flag covers only that.
  popupClosing_ = true;
  QTimer::singleShot(0, this, [this] { popupClosing_ = false; });
}

namespace {

bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

void THistoryPathBox::EnterPressed() {
  const QString text = lineEdit()->text();
  const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0)
    Picked(index);
  else if (OnTyped)
    OnTyped(FromQString(text));
}

// A real keyboard's keys reach the box, which hands them to its line edit; Return is taken
// before the box's own handling, which would only look for an item to insert.
void THistoryPathBox::keyPressEvent(QKeyEvent* event) {
  if (IsEnter(event)) return EnterPressed();
  QComboBox::keyPressEvent(event);
}

bool THistoryPathBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && IsEnter(event)) {
    EnterPressed();
    return true;
  }
  return QComboBox::eventFilter(watched, event);
}

}  // namespace kaminex::ui
