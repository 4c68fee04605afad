#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"

namespace kaminex {

// The local list's columns, in the order they are shown.
enum class TLocalColumn { Name = 0, Size = 1, Type = 2, Modified = 3 };
constexpr int kLocalColumnCount = 4;

// A file type as the desktop names it: the text of the type column and the icon's theme names.
struct TLocalType {
  std::string Name;
  std::string Icon;         // the type's own icon
  std::string GenericIcon;  // the icon of its kind, for a theme without the first
};

// One entry of the shown folder.
struct TLocalItem {
  std::string Name;  // the file system's bytes
  std::string Key;   // LocalNameKey(Name)
  std::int64_t Size = 0;
  TDateTime Modified = 0;
  std::uint32_t Type = 0;    // index into the list's types
  bool IsDirectory = false;  // links followed
  bool IsSymlink = false;
};

// What the status bar says of a selection: the count and the bytes of its files.
struct TLocalSelection {
  int Count = 0;
  std::int64_t Bytes = 0;
};

// Told of every change of the list, before and after it, so that a view can follow (the Qt
// model passes them on as its signals). Rows are positions in the sorted list.
class TLocalListObserver {
 public:
  virtual ~TLocalListObserver() = default;
  virtual void ListAboutToReset() {}
  virtual void ListReset() {}
  virtual void RowsAboutToInsert(int first, int last) { (void)first, (void)last; }
  virtual void RowsInserted() {}
  virtual void RowsAboutToRemove(int first, int last) { (void)first, (void)last; }
  virtual void RowsRemoved() {}
  // The row at from moves to to (its row once moved).
  virtual void RowAboutToMove(int from, int to) { (void)from, (void)to; }
  virtual void RowMoved() {}
  virtual void RowChanged(int row) { (void)row; }
  virtual void OrderAboutToChange() {}
  // newRowOfOld[r]: where the row that stood at r before the change stands now.
  virtual void OrderChanged(const std::vector<int>& newRowOfOld) { (void)newRowOfOld; }
};

// The entries of one local folder, sorted as a file manager sorts: folders before files in
// either direction, then by the sort column in its direction, equal keys by name. The sort
// keeps indices into the entries, so that sorting 100,000 entries moves no names.
class TLocalList {
 public:
  using TypeResolver = std::function<TLocalType(const TLocalDirEntry&)>;

  TLocalList();

  // The types of the type column; the default resolver names a file by its extension.
  void SetTypeResolver(TypeResolver resolver);
  void SetObserver(TLocalListObserver* observer) { observer_ = observer; }

  // Empties the list for the folder that is to be read into it.
  void Reset(const std::string& folder);
  // An entry as the list keeps it, its type resolved (the costly part of adding an entry, so
  // that a reader can do it within its time slices).
  TLocalItem MakeItem(TLocalDirEntry&& entry);
  // Adds the entries, or updates those whose names are there already.
  void Merge(std::vector<TLocalItem> items);
  void Merge(std::vector<TLocalDirEntry> entries);
  void Remove(const std::vector<std::string>& names);
  // Removes every entry whose name is not in names (the names found by a new reading).
  void KeepOnly(const std::vector<std::string>& names);

  const std::string& Folder() const { return folder_; }
  int Count() const { return static_cast<int>(order_.size()); }
  const TLocalItem& At(int row) const { return items_[order_[row]]; }
  const TLocalType& TypeOf(const TLocalItem& item) const { return types_[item.Type]; }
  // The row of the entry with this name, or -1.
  int RowOf(const std::string& name) const;
  std::string PathOf(int row) const;

  // The sort column and the direction of every column (1 ascending, -1 descending; any other
  // value counts by its sign, 0 as ascending), as the options keep them.
  void SetSort(int column, const std::array<int, kLocalColumnCount>& directions);
  // A click on a column header: the sort column reverses its direction; another column
  // becomes the sort column with the direction it had.
  void ClickColumn(int column);
  int SortColumn() const { return sortColumn_; }
  const std::array<int, kLocalColumnCount>& Directions() const { return directions_; }
  bool Ascending(int column) const { return directions_[column] >= 0; }

  TLocalSelection Summarize(const std::vector<int>& rows) const;

 private:
  int Compare(const TLocalItem& a, const TLocalItem& b) const;
  bool Less(std::uint32_t a, std::uint32_t b) const { return Compare(items_[a], items_[b]) < 0; }
  // The row an item with these values would take if the row at skip were not there.
  int InsertionRow(const TLocalItem& item, int skip) const;
  std::uint32_t AddType(const TLocalType& type);
  std::uint32_t Store(TLocalItem&& item);
  void Update(std::uint32_t index, TLocalItem&& item);
  void InsertOneByOne(const std::vector<std::uint32_t>& added);
  void AppendAndMerge(const std::vector<std::uint32_t>& added);
  void Resort();
  template <typename Change>
  void ChangeOrder(Change change);

  std::string folder_;
  std::vector<TLocalItem> items_;     // slots, some free after removals
  std::vector<std::uint32_t> free_;   // free slots of items_
  std::vector<std::uint32_t> order_;  // row -> slot
  std::unordered_map<std::string, std::uint32_t> byName_;
  std::vector<TLocalType> types_;
  std::vector<std::uint32_t> typeRank_;  // type -> place of its name among all names
  std::unordered_map<std::string, std::uint32_t> typeByName_;
  TypeResolver resolver_;
  int sortColumn_ = 0;
  std::array<int, kLocalColumnCount> directions_ = {1, 1, 1, 1};
  TLocalListObserver* observer_ = nullptr;
  TLocalListObserver noObserver_;
};

}  // namespace kaminex
