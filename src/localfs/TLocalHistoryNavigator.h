#pragma once

#include <functional>
#include <string>

#include "localfs/TFolderHistory.h"

namespace kaminex {

// The local pane's history rules, between the pane and its folder history: which arrivals are
// entered and how, what "previous" and "next" record and where they go, what a path box
// choice that led elsewhere does, and the entry a click in the list leaves behind until a
// double click takes it back. The window forwards the pane's events and shows Buttons().
class TLocalHistoryNavigator {
 public:
  // Makes the pane show a folder. The pane reports Arrived from inside it when the folder it
  // shows changes, and nothing when that folder is shown already.
  using TOpen = std::function<void(const std::string& folder)>;

  struct TButtons {
    bool Previous = false;
    bool Next = false;
    std::string PreviousHint;  // the folder "previous" would go to, as shown
    std::string NextHint;
    bool operator==(const TButtons&) const = default;
  };

  TLocalHistoryNavigator(TFolderHistory& history, TOpen open);

  // The pane's list shows another folder (by any command, or while a request below opens it).
  void Arrived(const std::string& folder);
  // "previous" or "next", from the folder shown now ("" when it is gone). False when there
  // was nowhere to go.
  bool Step(bool forward, const std::string& shown);
  // An entry chosen in the path box.
  void Choose(const std::string& entry);
  // A single click in the list while shown is shown; a double click that follows it.
  void Clicked(const std::string& shown);
  void DoubleClicked();

  TButtons Buttons() const;

 private:
  void OpenFor(const std::string& folder);

  TFolderHistory& history_;
  TOpen open_;
  bool stepping_ = false;  // the pane moves through the history
  std::string choice_;     // the path box entry the pane is going to
  std::string clicked_;    // the entry the last click made
  std::string shown_;      // the folder the history last entered
};

}  // namespace kaminex
