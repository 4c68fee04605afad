/*
 * Presents one node's entries as sorted, filtered rows. A TRemoteList keeps raw pointers into
 * TRemoteNode::Entries and adds itself to the node's lists_, so the node can call Release before
 * those entries are freed or replaced. Clear undoes the registration from the list's side. Fill
 * picks the rows and reapplies the last sort; Sort builds one key per row and reorders the
 * pointers. Text and DisplayName format a row through the codec given to Fill.
 */
#include "listing/TRemoteList.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "listing/TRemoteTree.h"
#include "platform/DateTime.h"
#include "textconv/DateText.h"
#include "textconv/MbString.h"
#include "textconv/WildMatch.h"

namespace kaminex {

// Sizes of 12 or more characters are kept as they are; "42" becomes "000000000042".
std::string SizeSortKey(std::string_view size) {
  if (size.size() >= 12) return std::string(size);
  return std::string(12 - size.size(), '0') + std::string(size);
}

// Case is compared first, then the shorter text goes first, then raw bytes. Texts that differ only
// in case therefore still get a fixed order: "ABC" comes before "abc".
int CompareTexts(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

TRemoteList::~TRemoteList() {
  Clear();
}

// Unregisters from the node before dropping the rows. Release alone leaves lists_ to the node,
// which is already emptying it.
void TRemoteList::Clear() {
  if (node_) {
    auto& lists = node_->lists_;
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
  }
  Release();
}

void TRemoteList::Release() {
  node_ = nullptr;
  rows_.clear();
  hasDirectory_ = false;
}

void TRemoteList::Fill(TRemoteNode& node, const std::string& filter,
                       const TRemoteListOptions& options, const TNameCodec& codec) {
  // Clear comes first, so refilling never leaves this list registered twice.
  Clear();
  options_ = options;
  codec_ = codec;
  node_ = &node;
  // The list is registered even when the node is not listed yet, so a later SetEntries on the node
  // still releases it.
  node.lists_.push_back(this);
  if (!node.Listed) return;
  const bool all = filter.empty() || filter == "*";
  const TTextCode code = TextCodeOfNameCode(codec.Code());
  rows_.reserve(node.Entries.size());
  for (TremoteFileData& entry : node.Entries) {
    const std::string_view name = entry.Name();
    if (options.HideDot && !name.empty() && name.front() == '.') continue;
    // Directories pass any filter; files and links must match the pattern.
    if (!all && entry.Kind != rkDirectory && !WildMatch(name, filter, code)) continue;
    entry.Prepared = false;
    if (entry.Kind != rkFile) hasDirectory_ = true;
    rows_.push_back(&entry);
  }
  // The previous sort column and direction apply to the new rows.
  Sort(sortKind_, sortDirection_);
}

std::string TRemoteList::SortKey(const TremoteFileData& entry, int kind) const {
  switch (static_cast<TRemoteColumn>(kind)) {
    case TRemoteColumn::Size:
      return SizeSortKey(entry.Size());
    case TRemoteColumn::Date: {
      const TDateRead read = ReadDateText(entry.Date());
      // Dates become a fixed numeric form so that text order is time order; seconds are dropped.
      return FormatDateTime("yyyy/mm/dd hh:nn", read.value);
    }
    case TRemoteColumn::Attr:
      return std::string(entry.Attr());
    case TRemoteColumn::Type:
      // A file with no extension gets a blank, which sorts before any letter or digit; a directory
      // with none gets an empty key, which sorts before that.
      return entry.Ext().empty() && entry.Kind != rkDirectory ? " " : std::string(entry.Ext());
    case TRemoteColumn::Owner:
      return std::string(entry.Owner());
    case TRemoteColumn::Group:
      return std::string(entry.Group());
    case TRemoteColumn::Name:
      break;
  }
  return std::string(entry.Name());
}

// Keys are made once per row, not once per comparison: 100,000 dates read 100,000 times.
void TRemoteList::Sort(int kind, int direction) {
  // Out-of-range kinds are clamped, and any direction below zero means descending.
  sortKind_ = std::clamp(kind, 0, kRemoteColumnCount - 1);
  sortDirection_ = direction < 0 ? -1 : 1;
  const std::size_t n = rows_.size();
  std::vector<std::string> keys(n);
  for (std::size_t i = 0; i < n; ++i)
    keys[i] = SortKey(*rows_[i], sortKind_);
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  const bool gather = options_.GatherDir;
  const int gatherSign = options_.GatherMode == 0 ? 1 : -1;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const TremoteFileData& ea = *rows_[a];
    const TremoteFileData& eb = *rows_[b];
    // Gathering ignores the direction: with GatherMode 0 the non-file goes first, otherwise the
    // file does.
    if (gather && ((ea.Kind == rkFile) != (eb.Kind == rkFile)))
      return (ea.Kind == rkFile ? 1 : -1) * gatherSign < 0;
    int c = CompareTexts(keys[a], keys[b]);
    // Equal keys fall back to the name, and that order reverses with the direction too;
    // stable_sort keeps fully equal rows in their previous order.
    if (c == 0) c = CompareTexts(ea.Name(), eb.Name());
    return c * sortDirection_ < 0;
  });
  std::vector<TremoteFileData*> sorted(n);
  for (std::size_t i = 0; i < n; ++i)
    sorted[i] = rows_[order[i]];
  rows_ = std::move(sorted);
}

std::string_view TRemoteList::DisplayName(std::size_t row) const {
  TremoteFileData& entry = *rows_[row];
  // An empty DispName means it has not been made yet; Recaption empties them so the next call
  // converts the name again. The entry is changed through the row pointer even in this const
  // method.
  if (entry.DispName().empty() && !entry.Name().empty())
    entry.SetDispName(codec_.ToDisplay(entry.Name()));
  return entry.DispName();
}

std::string TRemoteList::Text(std::size_t row, TRemoteColumn column) const {
  const TremoteFileData& entry = *rows_[row];
  switch (column) {
    case TRemoteColumn::Name: {
      std::string text(DisplayName(row));
      if (!entry.LinkTo().empty()) text += " -> " + codec_.ToDisplay(entry.LinkTo());
      return text;
    }
    case TRemoteColumn::Size:
      if (entry.Kind == rkDirectory) return "<dir>";
      if (entry.Kind == rkLink) return "<link>";
      // An unknown size shows as an empty cell.
      return entry.Size() == UnknownSize ? std::string() : std::string(entry.Size());
    case TRemoteColumn::Date:
      return DisplayDate(entry.Date(), options_.TimeDiffMinutes);
    case TRemoteColumn::Attr:
      return std::string(entry.Attr());
    case TRemoteColumn::Type:
      return std::string(entry.TypeName().empty() ? entry.Ext() : entry.TypeName());
    case TRemoteColumn::Owner:
      return codec_.ToDisplay(entry.Owner());
    case TRemoteColumn::Group:
      return codec_.ToDisplay(entry.Group());
  }
  return {};
}

// A linear scan that returns the first match.
int TRemoteList::FindName(std::string_view name) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (LowerAscii(rows_[i]->Name()) == LowerAscii(name)) return static_cast<int>(i);
  return -1;
}

}  // namespace kaminex
