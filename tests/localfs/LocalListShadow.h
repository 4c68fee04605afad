/*
 * A TLocalListObserver for tests that rebuilds the list's rows only from the notifications it
 * gets, so a mismatch between Rows() and ListRows() shows a change the list reported wrongly. Each
 * "about to" call opens a change with Begin and stores its row range. The matching done call
 * closes it with End and applies that range to rows_. A reset takes all rows fresh from the list.
 * Counters record how many changes of each kind arrived.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localfs/TLocalList.h"

namespace kaminex::test {

// A view's copy of the list, kept only from what the observer is told: when it differs from
// the list, a view would show wrong rows. Also checks the order of the calls (every "about to"
// is followed by its change before the next one).
class LocalListShadow : public TLocalListObserver {
 public:
  explicit LocalListShadow(TLocalList& list) : list_(list) {
    list_.SetObserver(this);
    // The starting rows are copied at once, so later notifications apply to a matching start.
    Take();
  }
  // Detaching stops the list from calling an observer that no longer exists.
  ~LocalListShadow() override { list_.SetObserver(nullptr); }

  const std::vector<std::string>& Rows() const { return rows_; }
  int Resets = 0;
  int Inserts = 0;
  int Removals = 0;
  int Moves = 0;
  int Reorders = 0;
  int Changes = 0;

  std::vector<std::string> ListRows() const {
    std::vector<std::string> out;
    for (int row = 0; row < list_.Count(); ++row)
      out.push_back(list_.At(row).Name);
    return out;
  }

  void ListAboutToReset() override { Begin(); }
  void ListReset() override {
    End();
    ++Resets;
    Take();
  }
  void RowsAboutToInsert(int first, int last) override {
    Begin();
    // first may equal rows_.size(), which is an append at the end.
    ASSERT_TRUE(0 <= first && first <= last && first <= int(rows_.size()));
    first_ = first;
    last_ = last;
  }
  void RowsInserted() override {
    End();
    ++Inserts;
    // Names are read from the list after it has changed, at their new rows, so inserting in rising
    // order puts each one where the list has it; first 2 and last 3 insert at 2 and then at 3.
    for (int row = first_; row <= last_; ++row)
      rows_.insert(rows_.begin() + row, list_.At(row).Name);
  }
  void RowsAboutToRemove(int first, int last) override {
    Begin();
    ASSERT_TRUE(0 <= first && first <= last && last < int(rows_.size()));
    first_ = first;
    last_ = last;
  }
  void RowsRemoved() override {
    End();
    ++Removals;
    // last_ is inclusive, hence the + 1.
    rows_.erase(rows_.begin() + first_, rows_.begin() + last_ + 1);
  }
  void RowAboutToMove(int from, int to) override {
    Begin();
    ASSERT_TRUE(from != to && from >= 0 && to >= 0 && from < int(rows_.size()) &&
                to < int(rows_.size()));
    first_ = from;
    last_ = to;
  }
  void RowMoved() override {
    End();
    ++Moves;
    const std::string name = rows_[first_];
    rows_.erase(rows_.begin() + first_);
    // The target index counts after the removal: moving row 0 to 2 in a,b,c erases "a" to give b,c
    // and then inserts it at 2, giving b,c,a.
    rows_.insert(rows_.begin() + last_, name);
  }
  void RowChanged(int row) override {
    // A row change must come outside any insert, remove, move or reorder, and the row's name must
    // already match, since a change keeps the row in place.
    ASSERT_FALSE(inChange_);
    ASSERT_TRUE(row >= 0 && row < int(rows_.size()));
    EXPECT_EQ(rows_[row], list_.At(row).Name);
    ++Changes;
  }
  void OrderAboutToChange() override { Begin(); }
  void OrderChanged(const std::vector<int>& newRowOfOld) override {
    End();
    ++Reorders;
    ASSERT_EQ(newRowOfOld.size(), rows_.size());
    std::vector<std::string> moved(rows_.size());
    std::vector<bool> taken(rows_.size(), false);
    for (std::size_t row = 0; row < rows_.size(); ++row) {
      const int to = newRowOfOld[row];
      // newRowOfOld[i] is where old row i goes, and each target may be taken only once, so the
      // vector must be a permutation; {2,0,1} on a,b,c gives b,c,a.
      ASSERT_TRUE(to >= 0 && to < int(rows_.size()) && !taken[to]);
      taken[to] = true;
      moved[to] = rows_[row];
    }
    rows_ = moved;
  }

 private:
  void Begin() {
    ASSERT_FALSE(inChange_);
    inChange_ = true;
  }
  void End() {
    ASSERT_TRUE(inChange_);
    inChange_ = false;
  }
  void Take() { rows_ = ListRows(); }

  TLocalList& list_;
  std::vector<std::string> rows_;
  bool inChange_ = false;
  int first_ = 0;
  int last_ = 0;
};

}  // namespace kaminex::test
