#pragma once

#include <cstddef>

#include "localfs/TPathHistory.h"
#include "textconv/MbString.h"
#include "textconv/TNameCodec.h"

namespace kaminex {

// The remote pane's path history (path box cbHostPath): paths in the server's code, as the
// remote tree's NodePath gives them. It is not kept in the INI file: the listing cache stores
// CacheLines() when a connection ends and hands them to Restore when it is read.
//
// Paths match as the server's names do: exactly, or without regard to ASCII case when the host
// ignores case (the session's IgnoreCase), walking the characters of the host's name code so
// that the second byte of a Shift_JIS character is never folded.
class TDirHistory : public TPathHistory {
 public:
  static constexpr std::size_t kLimit = 50;
  static constexpr std::size_t kCacheLines = 12;

  TDirHistory();

  // The connected host's settings; they change how paths look and match from now on.
  void SetNameCode(TNameCode code);
  void SetIgnoreCase(bool ignoreCase);
  TNameCode NameCode() const { return codec_.Code(); }
  bool IgnoreCase() const { return ignoreCase_; }

  // The lines the listing cache stores: the newest non-empty entries, newest first.
  std::vector<std::string> CacheLines() const { return Newest(kCacheLines); }

  // The path in the host's name code shown as text.
  std::string Display(const std::string& path) const override;

 protected:
  std::string MatchKey(const std::string& path) const override;
  bool Keeps(const std::string& path) const override { return !path.empty(); }

 private:
  TNameCodec codec_{TNameCode::Utf8};
  TTextCode textCode_ = TTextCode::Utf8;
  bool ignoreCase_ = false;
};

}  // namespace kaminex
