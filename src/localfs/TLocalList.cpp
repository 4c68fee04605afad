/*
 * Holds a folder's listing as items in slots, with the name index byName_ and the display order
 * order_ of slots sorted by Compare. Slots freed by removal are reused through free_. Merge adds
 * new entries and updates changed ones, Remove and KeepOnly drop names, and SetSort, ClickColumn
 * and Resort reorder; each change reaches the observer between a before and an after call, with
 * noObserver_ when none is set. Types are interned in types_ and ranked by name, so the Type
 * column sorts by integers.
 */
#include "localfs/TLocalList.h"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "localfs/LocalNameOrder.h"
#include "textconv/LocalPath.h"

namespace kaminex {
namespace {

// Up to this many new entries are inserted row by row (a view keeps its selection as it is);
// more are appended and merged into place in one reordering.
constexpr std::size_t kRowByRowLimit = 64;

TLocalType TypeByExtension(const TLocalDirEntry& entry) {
  // All folders share one type whose name is empty. A file's type name is its extension without
  // the dot, in lower case, so "Photo.JPG" gives "jpg".
  if (entry.isDirectory) return {"", "folder", "folder"};
  std::string ext = SplitExt(entry.name).ext;
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return {ext, "", "text-x-generic"};
}

int Sign(double d) {
  return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

}  // namespace

TLocalList::TLocalList() : resolver_(TypeByExtension) {}

void TLocalList::SetTypeResolver(TypeResolver resolver) {
  // An empty resolver brings back the extension-based default.
  resolver_ = resolver ? std::move(resolver) : TypeResolver(TypeByExtension);
}

void TLocalList::Reset(const std::string& folder) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  obs.ListAboutToReset();
  folder_ = folder;
  // All four containers are cleared together, because byName_, free_ and order_ hold slots into
  // items_.
  items_.clear();
  free_.clear();
  order_.clear();
  byName_.clear();
  obs.ListReset();
}

std::uint32_t TLocalList::AddType(const TLocalType& type) {
  // A name seen before returns its existing id, so the ids of existing items stay valid.
  const auto found = typeByName_.find(type.Name);
  if (found != typeByName_.end()) return found->second;
  const auto id = static_cast<std::uint32_t>(types_.size());
  types_.push_back(type);
  typeByName_.emplace(type.Name, id);
  // A new name shifts the ranks of those after it but keeps their order, so the sorted rows
  // stay sorted.
  std::vector<std::uint32_t> byName(types_.size());
  // Ranks are rebuilt from scratch for each new type: ids sorted by name, with rank equal to
  // position. For example, "txt" as id 0 and "c" as id 1 sort to [1,0], giving "c" rank 0 and
  // "txt" rank 1.
  std::iota(byName.begin(), byName.end(), 0u);
  std::sort(byName.begin(), byName.end(), [this](std::uint32_t a, std::uint32_t b) {
    return CompareLocalNames(types_[a].Name, types_[b].Name) < 0;
  });
  typeRank_.assign(types_.size(), 0);
  for (std::uint32_t rank = 0; rank < byName.size(); ++rank)
    typeRank_[byName[rank]] = rank;
  return id;
}

TLocalItem TLocalList::MakeItem(TLocalDirEntry&& entry) {
  TLocalItem item;
  item.Type = AddType(resolver_(entry));
  // The key is computed once here, so sorting by name compares stored keys.
  item.Key = LocalNameKey(entry.name);
  item.Name = std::move(entry.name);
  item.Size = entry.size;
  item.Modified = entry.modified;
  item.IsDirectory = entry.isDirectory;
  item.IsSymlink = entry.isSymlink;
  return item;
}

std::uint32_t TLocalList::Store(TLocalItem&& item) {
  std::uint32_t slot;
  // A freed slot is reused before items_ grows. Until then it holds a default item and appears in
  // neither byName_ nor order_.
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
    items_[slot] = std::move(item);
  } else {
    slot = static_cast<std::uint32_t>(items_.size());
    items_.push_back(std::move(item));
  }
  // emplace does not overwrite, so callers store only names that are not yet in byName_.
  byName_.emplace(items_[slot].Name, slot);
  return slot;
}

int TLocalList::Compare(const TLocalItem& a, const TLocalItem& b) const {
  // Folders stay on top whichever way the list is sorted.
  if (a.IsDirectory != b.IsDirectory) return a.IsDirectory ? -1 : 1;
  int c = 0;
  switch (static_cast<TLocalColumn>(sortColumn_)) {
    case TLocalColumn::Name:
      break;
    case TLocalColumn::Size:
      c = a.Size < b.Size ? -1 : (a.Size > b.Size ? 1 : 0);
      break;
    case TLocalColumn::Type:
      // Ranks rather than ids are compared, so types sort by name whatever order they were first
      // seen in.
      c = typeRank_[a.Type] < typeRank_[b.Type] ? -1 : (typeRank_[a.Type] > typeRank_[b.Type]);
      break;
    case TLocalColumn::Modified:
      c = Sign(a.Modified - b.Modified);
      break;
  }
  // Ties, and the Name column, fall back to the name order. That order never ties for different
  // names, so every two distinct items compare unequal.
  if (c == 0) c = CompareLocalNames(a.Key, a.Name, b.Key, b.Name);
  // Descending flips only this result. The folder test above has already returned, so folders stay
  // on top.
  return Ascending(sortColumn_) ? c : -c;
}

// With skip < 0, this is the row where item would go among all of order_. With skip set to a row,
// it is the row item takes once that row is taken out. The rows before skip are searched first,
// and otherwise the rows after it, less one for the removed row. For example, with 5 rows, skip 1,
// and item after rows 2 and 3, the search gives 4 and the result is 3.
int TLocalList::InsertionRow(const TLocalItem& item, int skip) const {
  const auto less = [this, &item](std::uint32_t slot) { return Compare(items_[slot], item) < 0; };
  const auto begin = order_.begin();
  const auto end = order_.end();
  if (skip < 0) return static_cast<int>(std::partition_point(begin, end, less) - begin);
  const auto before = std::partition_point(begin, begin + skip, less);
  if (before != begin + skip) return static_cast<int>(before - begin);
  return static_cast<int>(std::partition_point(begin + skip + 1, end, less) - begin) - 1;
}

int TLocalList::RowOf(const std::string& name) const {
  const auto found = byName_.find(name);
  if (found == byName_.end()) return -1;
  // The row is found by binary search on the sort order rather than by scanning, which relies on
  // order_ being sorted.
  return InsertionRow(items_[found->second], -1);
}

std::string TLocalList::PathOf(int row) const {
  return JoinLocalPath(folder_, At(row).Name);
}

void TLocalList::Update(std::uint32_t slot, TLocalItem&& item) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  // from is the current row. to is counted with the slot already taken out, which is the index
  // insert needs after the erase.
  const int from = InsertionRow(items_[slot], -1);
  const int to = InsertionRow(item, from);
  // The position is unchanged, so only the data changed.
  if (from == to) {
    items_[slot] = std::move(item);
    obs.RowChanged(from);
    return;
  }
  obs.RowAboutToMove(from, to);
  items_[slot] = std::move(item);
  order_.erase(order_.begin() + from);
  order_.insert(order_.begin() + to, slot);
  obs.RowMoved();
}

void TLocalList::Merge(std::vector<TLocalDirEntry> entries) {
  std::vector<TLocalItem> items;
  items.reserve(entries.size());
  for (TLocalDirEntry& entry : entries)
    items.push_back(MakeItem(std::move(entry)));
  Merge(std::move(items));
}

void TLocalList::Merge(std::vector<TLocalItem> items) {
  std::vector<std::uint32_t> added;
  for (TLocalItem& item : items) {
    const auto found = byName_.find(item.Name);
    if (found == byName_.end()) {
      added.push_back(Store(std::move(item)));
      continue;
    }
    const std::uint32_t slot = found->second;
    // A name given twice in one batch: the later entry wins, its row is still to come.
    if (std::find(added.begin(), added.end(), slot) != added.end()) {
      items_[slot] = std::move(item);
      continue;
    }
    const TLocalItem& old = items_[slot];
    // An entry equal in every compared field keeps its old item and sends nothing to the observer.
    if (item.Size != old.Size || item.Modified != old.Modified || item.Type != old.Type ||
        item.IsDirectory != old.IsDirectory || item.IsSymlink != old.IsSymlink)
      Update(slot, std::move(item));
  }
  // For example, 64 new names are inserted row by row, while 65 go in through one append and
  // reorder.
  if (added.size() <= kRowByRowLimit)
    InsertOneByOne(added);
  else
    AppendAndMerge(added);
}

void TLocalList::InsertOneByOne(const std::vector<std::uint32_t>& added) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  for (const std::uint32_t slot : added) {
    // Each search sees order_ as it stands now, including rows already inserted from this batch.
    const int row = InsertionRow(items_[slot], -1);
    obs.RowsAboutToInsert(row, row);
    order_.insert(order_.begin() + row, slot);
    obs.RowsInserted();
  }
}

template <typename Change>
void TLocalList::ChangeOrder(Change change) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  obs.OrderAboutToChange();
  // The copy of the old order lets each old row be mapped to where its slot ended up.
  const std::vector<std::uint32_t> before = order_;
  change();
  // The vector is sized to items_ because slots index it; free slots stay at -1.
  std::vector<int> rowOfSlot(items_.size(), -1);
  for (std::size_t row = 0; row < order_.size(); ++row)
    rowOfSlot[order_[row]] = static_cast<int>(row);
  std::vector<int> newRowOfOld(before.size());
  for (std::size_t row = 0; row < before.size(); ++row)
    newRowOfOld[row] = rowOfSlot[before[row]];
  obs.OrderChanged(newRowOfOld);
}

void TLocalList::AppendAndMerge(const std::vector<std::uint32_t>& added) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  const int first = Count();
  // The new slots first appear as unsorted rows at the end, then move into place in a single order
  // change.
  obs.RowsAboutToInsert(first, first + static_cast<int>(added.size()) - 1);
  order_.insert(order_.end(), added.begin(), added.end());
  obs.RowsInserted();
  ChangeOrder([this, first] {
    const auto middle = order_.begin() + first;
    const auto less = [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); };
    // Only the appended tail needs sorting, since the head is already sorted; inplace_merge then
    // joins the two.
    std::sort(middle, order_.end(), less);
    std::inplace_merge(order_.begin(), middle, order_.end(), less);
  });
}

void TLocalList::Remove(const std::vector<std::string>& names) {
  TLocalListObserver& obs = observer_ ? *observer_ : noObserver_;
  std::vector<int> rows;
  for (const std::string& name : names) {
    // Unknown names are skipped. A name given twice yields the same row, which unique drops below.
    const int row = RowOf(name);
    if (row >= 0) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  // Runs of neighbouring rows go at once, the last run first so that earlier rows stay put.
  for (std::size_t end = rows.size(); end > 0;) {
    std::size_t begin = end - 1;
    // For example, rows [2,3,7] are removed as 7 first, then as the run 2 to 3.
    while (begin > 0 && rows[begin - 1] == rows[begin] - 1)
      --begin;
    const int first = rows[begin];
    const int last = rows[end - 1];
    obs.RowsAboutToRemove(first, last);
    for (int row = first; row <= last; ++row) {
      const std::uint32_t slot = order_[row];
      // The name is erased from byName_ before the item is cleared. The slot then goes to free_
      // for Store to reuse.
      byName_.erase(items_[slot].Name);
      items_[slot] = TLocalItem();
      free_.push_back(slot);
    }
    order_.erase(order_.begin() + first, order_.begin() + last + 1);
    obs.RowsRemoved();
    end = begin;
  }
}

void TLocalList::KeepOnly(const std::vector<std::string>& names) {
  const std::unordered_set<std::string> keep(names.begin(), names.end());
  std::vector<std::string> gone;
  // Names are collected first, because Remove erases from byName_ and would break this iteration.
  for (const auto& [name, slot] : byName_)
    if (!keep.count(name)) gone.push_back(name);
  Remove(gone);
}

void TLocalList::SetSort(int column, const std::array<int, kLocalColumnCount>& directions) {
  // A column out of range is clamped to the first or last column. Any negative direction becomes
  // descending, and any other value ascending.
  sortColumn_ = std::clamp(column, 0, kLocalColumnCount - 1);
  directions_ = directions;
  for (int& d : directions_)
    d = d < 0 ? -1 : 1;
  Resort();
}

void TLocalList::ClickColumn(int column) {
  // A column out of range does nothing.
  if (column < 0 || column >= kLocalColumnCount) return;
  if (column != sortColumn_) {
    sortColumn_ = column;
    Resort();
    return;
  }
  // Clicking the sorted column again flips only that column's direction. Switching to another
  // column keeps the direction that column had.
  directions_[column] = -directions_[column];
  // Every two entries compare, so the other direction is the folders and the files each in
  // reverse: no sort needed.
  ChangeOrder([this] {
    // Folders come first in either direction, so this finds where the files begin.
    const auto files = std::partition_point(
        order_.begin(), order_.end(), [this](std::uint32_t s) { return items_[s].IsDirectory; });
    std::reverse(order_.begin(), files);
    std::reverse(files, order_.end());
  });
}

void TLocalList::Resort() {
  ChangeOrder([this] {
    std::sort(order_.begin(), order_.end(),
              [this](std::uint32_t a, std::uint32_t b) { return Less(a, b); });
  });
}

TLocalSelection TLocalList::Summarize(const std::vector<int>& rows) const {
  TLocalSelection s;
  for (const int row : rows) {
    // Rows out of range are ignored. Folders are counted but add no bytes.
    if (row < 0 || row >= Count()) continue;
    ++s.Count;
    if (!At(row).IsDirectory) s.Bytes += At(row).Size;
  }
  return s;
}

}  // namespace kaminex
