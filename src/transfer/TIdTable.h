#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace kaminex {

// Records addressed by an id the table gives out: an id is a number, never a pointer, so one
// kept across the event loop resolves to nothing once its record has been removed. Ids are not
// reused. Records keep their address while they stay in the table.
template <typename TId, typename TRecord>
class TIdTable {
 public:
  // The record is made from args with the new id as its first argument.
  template <typename... TArgs>
  TRecord& Add(TArgs&&... args) {
    const TId id{++last_};
    entries_.push_back(TEntry{id, std::make_unique<TRecord>(id, std::forward<TArgs>(args)...)});
    return *entries_.back().Record;
  }
  TRecord* Find(TId id) {
    if (!id) return nullptr;
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [id](const TEntry& e) { return e.Id == id; });
    return it == entries_.end() ? nullptr : it->Record.get();
  }
  const TRecord* Find(TId id) const { return const_cast<TIdTable*>(this)->Find(id); }
  bool Remove(TId id) {
    return std::erase_if(entries_, [id](const TEntry& e) { return e.Id == id; }) > 0;
  }
  std::size_t Size() const { return entries_.size(); }
  // Every record, in the order they were added.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const TEntry& e : entries_)
      fn(static_cast<const TRecord&>(*e.Record));
  }

 private:
  struct TEntry {
    TId Id;
    std::unique_ptr<TRecord> Record;
  };
  std::vector<TEntry> entries_;
  std::uint64_t last_ = 0;
};

}  // namespace kaminex
