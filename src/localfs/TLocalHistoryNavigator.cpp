#include "localfs/TLocalHistoryNavigator.h"

#include <optional>
#include <utility>

namespace kaminex {

TLocalHistoryNavigator::TLocalHistoryNavigator(TFolderHistory& history, TOpen open)
    : history_(history), open_(std::move(open)) {}

void TLocalHistoryNavigator::Arrived(const std::string& folder) {
  // A chosen entry that led elsewhere (its folder is gone) no longer belongs in the list.
  if (!choice_.empty() && !history_.SamePath(choice_, folder)) history_.Remove(choice_);
  // Every folder left is an entry, however the pane left it, so that "previous" leads back;
  // a history step moves through the entries instead.
  if (!stepping_ && !shown_.empty() && !history_.SamePath(shown_, folder)) {
    history_.Record(shown_, true);
    clicked_.clear();  // the entry stands for the folder left now, not for a click
  }
  choice_.clear();
  history_.Enter(folder, !stepping_);
  shown_ = folder;
  stepping_ = false;
}

bool TLocalHistoryNavigator::Step(bool forward, const std::string& shown) {
  // A folder that is gone has no path to record.
  if (!shown.empty()) history_.Record(shown, false);
  const std::optional<std::string> path = forward ? history_.GoNext() : history_.GoPrevious();
  if (!path) return false;
  stepping_ = true;
  OpenFor(*path);
  return true;
}

void TLocalHistoryNavigator::Choose(const std::string& entry) {
  choice_ = entry;
  OpenFor(entry);
}

// The marks of a request last only while the pane opens the folder: when it showed that
// folder already, no arrival comes, and a later one must not be taken for this request's.
void TLocalHistoryNavigator::OpenFor(const std::string& folder) {
  open_(folder);
  stepping_ = false;
  choice_.clear();
}

void TLocalHistoryNavigator::Clicked(const std::string& shown) {
  clicked_.clear();
  if (!shown.empty() && !history_.Record(shown, true)) clicked_ = shown;
}

void TLocalHistoryNavigator::DoubleClicked() {
  // The click of a double click made no entry of its own.
  if (!clicked_.empty()) history_.Remove(clicked_);
  clicked_.clear();
}

TLocalHistoryNavigator::TButtons TLocalHistoryNavigator::Buttons() const {
  return TButtons{history_.CanGoPrevious(), history_.CanGoNext(), history_.PreviousHint(),
                  history_.NextHint()};
}

}  // namespace kaminex
