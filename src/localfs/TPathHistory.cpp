/*
 * Keeps a pane's visited folders oldest first, a current index for previous and next, and the path
 * box's selection, whose positions are the entries followed by an optional pending item at
 * entries_.size(). Most changes go through the private helpers, which keep index_ and selected_ on
 * the same paths while the vector shifts, and then call Changed so the OnBoxChanged listener can
 * rebuild the box from BoxItems and BoxSelected. Matching always uses the subclass's MatchKey.
 */
#include "localfs/TPathHistory.h"

#include <algorithm>

namespace kaminex {

// A limit of 0 is raised to 1, so the trimming loops in Record and Restore always keep at least
// the newest entry.
TPathHistory::TPathHistory(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

bool TPathHistory::CanGoNext() const {
  return index_ >= 0 && static_cast<std::size_t>(index_) + 1 < entries_.size();
}

bool TPathHistory::CanGoPrevious() const {
  // Example: one entry plus a pending folder gives index 1, so previous leads to entry 0; a lone
  // entry at index 0, or index -1, has nowhere to go back.
  return index_ >= 1;
}

std::optional<std::string> TPathHistory::NextEntry() const {
  if (!CanGoNext()) return std::nullopt;
  return entries_[static_cast<std::size_t>(index_) + 1];
}

std::optional<std::string> TPathHistory::PreviousEntry() const {
  if (!CanGoPrevious()) return std::nullopt;
  return entries_[static_cast<std::size_t>(index_) - 1];
}

std::string TPathHistory::NextHint() const {
  const auto next = NextEntry();
  return next ? Display(*next) : std::string();
}

std::string TPathHistory::PreviousHint() const {
  const auto previous = PreviousEntry();
  return previous ? Display(*previous) : std::string();
}

std::optional<std::string> TPathHistory::GoNext() {
  if (!CanGoNext()) return std::nullopt;
  SelectAt(static_cast<std::size_t>(index_) + 1);
  Changed();
  return entries_[static_cast<std::size_t>(index_)];
}

std::optional<std::string> TPathHistory::GoPrevious() {
  if (!CanGoPrevious()) return std::nullopt;
  SelectAt(static_cast<std::size_t>(index_) - 1);
  Changed();
  return entries_[static_cast<std::size_t>(index_)];
}

bool TPathHistory::Record(const std::string& path, bool moveToEnd) {
  const std::optional<std::size_t> found = Find(path);
  if (!found) {
    // The pending item is the folder shown now; when it is this one it becomes the entry's
    // item where it stands (last), and keeps its selection. Any other pending item would show
    // a folder that is no entry under the entry's position, so it goes.
    if (pending_ && !SamePath(*pending_, path)) DropPending();
    pending_.reset();
    // The entry lands at the old entries_.size(), the pending item's box position, so an index or
    // selection that pointed at the pending folder now points at this entry without adjustment.
    entries_.push_back(path);
  } else if (moveToEnd) {
    MoveToEndAt(*found);
  } else {
    return true;
  }
  // Trimming through RemoveAt keeps index and selection on their paths: limit 3, entries a,b,c and
  // pending d at index 3; Record(d) gives a,b,c,d, then dropping a leaves b,c,d with index and
  // selection 2.
  while (entries_.size() > limit_)
    RemoveAt(0);
  Changed();
  return found.has_value();
}

void TPathHistory::Enter(const std::string& path, bool moveToEnd) {
  DropPending();
  if (const std::optional<std::size_t> found = Find(path)) {
    if (moveToEnd)
      MoveToEndAt(*found);
    else
      SelectAt(*found);
  } else {
    pending_ = path;
    index_ = static_cast<int>(entries_.size());
    selected_ = index_;
  }
  Changed();
}

bool TPathHistory::Remove(const std::string& path) {
  const std::optional<std::size_t> found = Find(path);
  if (!found) return false;
  RemoveAt(*found);
  Changed();
  return true;
}

bool TPathHistory::MoveToEnd(const std::string& path) {
  const std::optional<std::size_t> found = Find(path);
  if (!found) return false;
  MoveToEndAt(*found);
  Changed();
  return true;
}

bool TPathHistory::Select(const std::string& path) {
  const std::optional<std::size_t> found = Find(path);
  if (!found) return false;
  SelectAt(*found);
  Changed();
  return true;
}

std::vector<std::string> TPathHistory::Newest(std::size_t n) const {
  std::vector<std::string> out;
  for (auto it = entries_.rbegin(); it != entries_.rend() && out.size() < n; ++it)
    if (Keeps(*it)) out.push_back(*it);
  return out;
}

void TPathHistory::Restore(const std::vector<std::string>& newestFirst) {
  entries_.clear();
  pending_.reset();
  for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
    // Paths the subclass does not keep are skipped, and a duplicate under MatchKey is moved to the
    // end rather than added twice, so a repeated path ends up once, at its newest position.
    if (!Keeps(*it)) continue;
    if (const std::optional<std::size_t> found = Find(*it))
      MoveToEndAt(*found);
    else
      entries_.push_back(*it);
    while (entries_.size() > limit_)
      entries_.erase(entries_.begin());
  }
  index_ = static_cast<int>(entries_.size()) - 1;
  selected_ = index_;
  Changed();
}

void TPathHistory::Clear() {
  entries_.clear();
  pending_.reset();
  index_ = -1;
  selected_ = -1;
  Changed();
}

bool TPathHistory::SamePath(const std::string& a, const std::string& b) const {
  return MatchKey(a) == MatchKey(b);
}

std::vector<TPathHistory::TBoxItem> TPathHistory::BoxItems() const {
  std::vector<TBoxItem> items;
  items.reserve(entries_.size() + 1);
  for (const std::string& entry : entries_)
    items.push_back({entry, true});
  if (pending_) items.push_back({*pending_, false});
  return items;
}

std::optional<std::size_t> TPathHistory::Find(const std::string& path) const {
  const std::string key = MatchKey(path);
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (MatchKey(entries_[i]) == key) return i;
  return std::nullopt;
}

void TPathHistory::RemoveAt(std::size_t pos) {
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
  const int at = static_cast<int>(pos);
  // The index keeps pointing at the same entry; where that entry is gone it points at the next
  // newer one (or one past the newest), so "previous" still leads to the folder before.
  if (index_ > at) --index_;
  // Example: entries a,b,c at index 2; removing c leaves index 2, one past b; removing a instead
  // at index 0 leaves index 0, now on b.
  index_ = std::min(index_, static_cast<int>(entries_.size()));
  if (selected_ == at)
    selected_ = -1;
  else if (selected_ > at)
    --selected_;
}

void TPathHistory::MoveToEndAt(std::size_t pos) {
  // rotate moves the element at pos to the back and shifts the later ones down by one: a,b,c with
  // pos 0 becomes b,c,a.
  std::rotate(entries_.begin() + static_cast<std::ptrdiff_t>(pos),
              entries_.begin() + static_cast<std::ptrdiff_t>(pos) + 1, entries_.end());
  SelectAt(entries_.size() - 1);
}

void TPathHistory::SelectAt(std::size_t pos) {
  index_ = static_cast<int>(pos);
  selected_ = index_;
}

void TPathHistory::DropPending() {
  if (!pending_) return;
  if (selected_ == static_cast<int>(entries_.size())) selected_ = -1;
  pending_.reset();
}

void TPathHistory::Changed() {
  if (OnBoxChanged) OnBoxChanged();
}

}  // namespace kaminex
