#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// Size text of an entry whose listing line had no size field.
inline constexpr std::string_view UnknownSize = "2147483647";

enum TremoteKind : std::int32_t { rkFile = 0, rkDirectory = 1, rkLink = 2 };

// The texts of an entry, in the record's field order.
enum TremoteField : std::uint8_t {
  rfName,
  rfSize,
  rfDate,
  rfAttr,
  rfOwner,
  rfGroup,
  rfExt,
  rfLinkTo,
  rfTypeName,
  rfDispName,
  rfFieldCount
};

// All texts of an entry at once, for building one without a copy per field.
struct TremoteFileTexts {
  std::string_view Name{};
  std::string_view Size = UnknownSize;
  std::string_view Date{};
  std::string_view Attr{};
  std::string_view Owner{};
  std::string_view Group{};
  std::string_view Ext{};
  std::string_view LinkTo{};
  std::string_view TypeName{};
  std::string_view DispName{};
};

// One remote directory entry. Texts are bytes in the server's code, except DispName and
// TypeName (Shift_JIS). The texts live back to back in one buffer so that an entry costs one
// allocation and copying a listing onto a tree node stays cheap; read them as views (valid
// until the entry is changed or destroyed) and change them with the setters.
class TremoteFileData {
 public:
  TremoteFileData();
  explicit TremoteFileData(const TremoteFileTexts& texts, std::int32_t kind = rkFile);

  std::string_view Get(TremoteField field) const {
    const std::uint32_t begin = field == 0 ? 0 : end_[field - 1];
    return std::string_view(text_).substr(begin, end_[field] - begin);
  }
  void Set(TremoteField field, std::string_view value);

  std::string_view Name() const { return Get(rfName); }
  std::string_view Size() const { return Get(rfSize); }
  std::string_view Date() const { return Get(rfDate); }
  std::string_view Attr() const { return Get(rfAttr); }
  std::string_view Owner() const { return Get(rfOwner); }
  std::string_view Group() const { return Get(rfGroup); }
  std::string_view Ext() const { return Get(rfExt); }
  std::string_view LinkTo() const { return Get(rfLinkTo); }
  std::string_view TypeName() const { return Get(rfTypeName); }
  std::string_view DispName() const { return Get(rfDispName); }

  void SetName(std::string_view v) { Set(rfName, v); }
  void SetSize(std::string_view v) { Set(rfSize, v); }
  void SetDate(std::string_view v) { Set(rfDate, v); }
  void SetAttr(std::string_view v) { Set(rfAttr, v); }
  void SetOwner(std::string_view v) { Set(rfOwner, v); }
  void SetGroup(std::string_view v) { Set(rfGroup, v); }
  void SetExt(std::string_view v) { Set(rfExt, v); }
  void SetLinkTo(std::string_view v) { Set(rfLinkTo, v); }
  void SetTypeName(std::string_view v) { Set(rfTypeName, v); }
  void SetDispName(std::string_view v) { Set(rfDispName, v); }

  std::int32_t Kind = rkFile;
  std::int32_t IconIndex = -1;  // -1 until the remote pane has looked it up
  bool Prepared = false;        // the remote pane has filled its list item

  bool operator==(const TremoteFileData&) const = default;

 private:
  std::string text_;
  std::array<std::uint32_t, rfFieldCount> end_{};  // end offset of each field in text_
};

// A listing: entries in the order of the listing's lines; the list owns them.
using TremoteFileList = std::vector<TremoteFileData>;

void FreeRemoteEntries(TremoteFileList& list);
// Appends a copy of every entry of from to to; returns the number of entries of from.
std::size_t CopyRemoteEntries(const TremoteFileList& from, TremoteFileList& to);
// The first entry whose Name equals name byte for byte, or nullptr.
const TremoteFileData* FindRemoteEntry(const TremoteFileList& list, std::string_view name);
TremoteFileData* FindRemoteEntry(TremoteFileList& list, std::string_view name);

}  // namespace kaminex
