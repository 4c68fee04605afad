/*
 * Builds remote entries whose ten texts share one string, each found by a table of cumulative end
 * offsets, and offers helpers to free, append and search listings. Get reads a field as the span
 * from the previous field's end to its own. Set splices a new value in and shifts the later ends,
 * so the offsets stay in field order.
 */
#include "listing/TremoteFileData.h"

#include <algorithm>
#include <limits>

namespace kaminex {
namespace {

// The largest total text that the 32-bit end offsets can address.
constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();

}  // namespace

TremoteFileData::TremoteFileData() : TremoteFileData(TremoteFileTexts{}) {}

TremoteFileData::TremoteFileData(const TremoteFileTexts& texts, std::int32_t kind) : Kind(kind) {
  const std::string_view ordered[rfFieldCount] = {
      texts.Name,  texts.Size, texts.Date,   texts.Attr,     texts.Owner,
      texts.Group, texts.Ext,  texts.LinkTo, texts.TypeName, texts.DispName};
  std::size_t total = 0;
  for (const auto& p : ordered)
    total += p.size();
  text_.reserve(std::min(total, kMaxText));
  // Each field is cut to the room left under kMaxText, so end_ keeps rising and fits 32 bits. With
  // Name "a" and Size "10", end_ starts {1, 3, 3, ...}.
  for (int f = 0; f < rfFieldCount; ++f) {
    const std::size_t room = kMaxText - text_.size();
    text_.append(ordered[f].substr(0, room));
    end_[f] = static_cast<std::uint32_t>(text_.size());
  }
}

void TremoteFileData::Set(TremoteField field, std::string_view value) {
  const std::uint32_t begin = field == 0 ? 0 : end_[field - 1];
  const std::uint32_t oldLength = end_[field] - begin;
  // Offsets are 32-bit; an entry of 4 GiB of text cannot come from any real listing, so the
  // cut below only keeps hostile input from corrupting the offsets.
  const std::size_t room = kMaxText - (text_.size() - oldLength);
  value = value.substr(0, room);
  text_.replace(begin, oldLength, value);
  // This is negative when the value shrinks. For example, setting Name "a" to "abc" gives a delta
  // of 2 and end_ {3, 5, ...}, which moves the end of every later field.
  const std::int64_t delta = static_cast<std::int64_t>(value.size()) - oldLength;
  for (int f = field; f < rfFieldCount; ++f) {
    end_[f] = static_cast<std::uint32_t>(end_[f] + delta);
  }
}

void FreeRemoteEntries(TremoteFileList& list) {
  list.clear();
  list.shrink_to_fit();
}

std::size_t CopyRemoteEntries(const TremoteFileList& from, TremoteFileList& to) {
  const std::size_t count = from.size();
  if (&from == &to) {
    // Appending a list to itself must copy the original entries once, not run forever.
    to.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
      to.push_back(to[i]);
    return count;
  }
  to.insert(to.end(), from.begin(), from.end());
  return count;
}

const TremoteFileData* FindRemoteEntry(const TremoteFileList& list, std::string_view name) {
  for (const auto& entry : list) {
    if (entry.Name() == name) return &entry;
  }
  return nullptr;
}

TremoteFileData* FindRemoteEntry(TremoteFileList& list, std::string_view name) {
  return const_cast<TremoteFileData*>(
      FindRemoteEntry(static_cast<const TremoteFileList&>(list), name));
}

}  // namespace kaminex
