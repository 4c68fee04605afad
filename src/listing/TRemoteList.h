#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "listing/TremoteFileData.h"
#include "textconv/TNameCodec.h"

namespace kaminex {

struct TRemoteNode;

// The seven columns of the remote list, by kind.
enum class TRemoteColumn : std::uint8_t { Name, Size, Date, Attr, Type, Owner, Group };
inline constexpr int kRemoteColumnCount = 7;

// What the list reads of the options and the host.
struct TRemoteListOptions {
  bool HideDot = false;     // Disp: names beginning with "." are not shown
  bool GatherDir = true;    // directories and links apart from files
  int GatherMode = 0;       // 0: directories first, 1: files first
  int TimeDiffMinutes = 0;  // subtracted from dates (ListOnTime with the host's time difference)
  bool IgnoreCase = false;
};

// The entries of one listed directory as the remote list shows them: hidden names and the
// filter applied, sorted by one column. Rows point into the node's entries, which stay owned by
// the node: the node empties the list before its entries are freed or replaced and when it is
// destroyed, so fill again whenever the node's entries change.
class TRemoteList {
 public:
  TRemoteList() = default;
  ~TRemoteList();
  TRemoteList(const TRemoteList&) = delete;
  TRemoteList& operator=(const TRemoteList&) = delete;

  // Filter "*" shows everything; other patterns filter files and links, never directories.
  void Fill(TRemoteNode& node, const std::string& filter, const TRemoteListOptions& options,
            const TNameCodec& codec);
  void Clear();
  // kind 0..6, direction +1 or -1.
  void Sort(int kind, int direction);

  std::size_t Count() const { return rows_.size(); }
  TremoteFileData& Entry(std::size_t row) { return *rows_[row]; }
  const TremoteFileData& Entry(std::size_t row) const { return *rows_[row]; }
  // The column's text (display name with " -> " and the link target, "<dir>", dates shifted by
  // the time difference, ...).
  std::string Text(std::size_t row, TRemoteColumn column) const;
  // The display name alone (cached in the entry).
  std::string_view DisplayName(std::size_t row) const;
  // A directory or link is among the shown entries.
  bool HasDirectory() const { return hasDirectory_; }
  // The row whose Name equals name (without regard to case), or -1.
  int FindName(std::string_view name) const;
  int SortKind() const { return sortKind_; }
  int SortDirection() const { return sortDirection_; }
  // The node whose entries are shown; nullptr after Clear and once the node let them go.
  const TRemoteNode* Node() const { return node_; }

 private:
  friend struct TRemoteNode;
  std::string SortKey(const TremoteFileData& entry, int kind) const;
  // The node's entries are about to go: the rows go first.
  void Release();

  TRemoteNode* node_ = nullptr;
  std::vector<TremoteFileData*> rows_;
  TRemoteListOptions options_;
  TNameCodec codec_;
  bool hasDirectory_ = false;
  int sortKind_ = 0;
  int sortDirection_ = 1;
};

// The text a listed size is sorted by: padded with "0" on the left to 12 characters.
std::string SizeSortKey(std::string_view size);
// The platform-neutral order of two texts: without regard to ASCII case first, then by bytes.
int CompareTexts(std::string_view a, std::string_view b);

}  // namespace kaminex
