#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kaminex {

// The folders a pane has left, oldest first, walked with "previous" and "next", together with
// the items of the pane's path box. The box holds one item per entry, in the same order, and at
// its end, when there is one, the folder shown now that is not (yet) an entry (the "pending"
// item). Paths are bytes as the pane holds them (local: the file system's, remote: the
// server's); Display gives their text for the screen.
//
// The current index is -1 at first. After Enter of a folder that is no entry it stands one past
// the newest entry, so "previous" is possible and "next" is not, and a following Record of that
// folder lands exactly at the index.
//
// TDirHistory (remote pane) and TFolderHistory (local pane) differ in their limit, in how paths
// match and look, and in which entries they keep when stored.
class TPathHistory {
 public:
  struct TBoxItem {
    std::string Path;
    bool IsEntry = false;  // false for the pending item
    bool operator==(const TBoxItem&) const = default;
  };

  explicit TPathHistory(std::size_t limit);
  virtual ~TPathHistory() = default;
  TPathHistory(const TPathHistory&) = delete;
  TPathHistory& operator=(const TPathHistory&) = delete;

  bool CanGoNext() const;
  bool CanGoPrevious() const;
  // The entry "next"/"previous" would go to; nullopt when it cannot go.
  std::optional<std::string> NextEntry() const;
  std::optional<std::string> PreviousEntry() const;
  // The hints of the two commands: the path they would go to as shown, "" when they cannot go.
  std::string NextHint() const;
  std::string PreviousHint() const;
  // Moves the index by one and selects that entry's item; the path the pane goes to, or
  // nullopt (nothing changed) when it cannot go.
  std::optional<std::string> GoNext();
  std::optional<std::string> GoPrevious();

  // A folder the pane leaves (or clicked in): a path that is no entry is appended, taking over
  // the pending item; a known one moves to the end with moveToEnd and stays where it is
  // without. The oldest entries go beyond the limit. True when the path was an entry already.
  bool Record(const std::string& path, bool moveToEnd);
  // The pane has arrived at path. A known path moves to the end (moveToEnd) or is selected;
  // another becomes the selected pending item and the index goes one past the newest entry.
  void Enter(const std::string& path, bool moveToEnd);
  // The entry matching path, with its item; false when there is none.
  bool Remove(const std::string& path);
  // The entry matching path goes to the end and becomes current and selected.
  bool MoveToEnd(const std::string& path);
  // The entry matching path becomes current and selected.
  bool Select(const std::string& path);
  // Up to n newest entries worth keeping (see Keeps), newest first: the history menus, the
  // stored lists.
  std::vector<std::string> Newest(std::size_t n) const;
  // Replaces the history by a stored list (newest first): the paths worth keeping are recorded
  // from the oldest on, so the newest ends up last and current.
  void Restore(const std::vector<std::string>& newestFirst);
  void Clear();

  // Whether two paths name the same entry, by this history's rule.
  bool SamePath(const std::string& a, const std::string& b) const;
  // The text the path box and the hints show for a path.
  virtual std::string Display(const std::string& path) const = 0;

  std::size_t Limit() const { return limit_; }
  const std::vector<std::string>& Entries() const { return entries_; }
  int Index() const { return index_; }

  // The path box: the entries' items, then the pending item when there is one.
  std::vector<TBoxItem> BoxItems() const;
  // The selected item of BoxItems, -1 for none.
  int BoxSelected() const { return selected_; }
  // Called after every change of the box's items or selection (the widget then follows; it is
  // never told by the box's own change signal).
  std::function<void()> OnBoxChanged;

 protected:
  // The form two paths are compared in.
  virtual std::string MatchKey(const std::string& path) const = 0;
  // Whether an entry is worth storing and restoring.
  virtual bool Keeps(const std::string& path) const = 0;

 private:
  std::optional<std::size_t> Find(const std::string& path) const;
  void RemoveAt(std::size_t pos);
  void MoveToEndAt(std::size_t pos);
  void SelectAt(std::size_t pos);
  void DropPending();
  void Changed();

  std::size_t limit_;
  std::vector<std::string> entries_;
  std::optional<std::string> pending_;
  int index_ = -1;
  int selected_ = -1;
};

}  // namespace kaminex
