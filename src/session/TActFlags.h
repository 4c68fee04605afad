#pragma once

#include <cstdint>
#include <string_view>

namespace kaminex {

// The words of an action string that the session acts on. The string stays the vocabulary of
// reservations and logs; the session reads these flags, parsed once when a record enters it.
enum class TActWord : std::uint8_t {
  GetFile,
  GetDir,
  PutFile,
  PutDir,
  DeleFile,
  DeleDir,
  DeleRmd,
  NoNeedMove,
  RefreshNodeData,
  Mirror,  // any mirroring word (MirrorUp, MirrorDown, ...)
  ReOpen,
  FireID,
  FirePass,
  GaveUp,    // a listing that was skipped because the connection was gone
  KeepFile,  // the uploaded file is the user's own: never deleted after sending
  Count
};

class TActFlags {
 public:
  static TActFlags Parse(std::string_view actionText);
  // The text that stands for the word in an action string.
  static std::string_view TextOf(TActWord word);

  bool Has(TActWord word) const { return (bits_ & Bit(word)) != 0; }
  void Set(TActWord word) { bits_ |= Bit(word); }
  void Clear(TActWord word) { bits_ &= ~Bit(word); }
  // DeleFile, DeleDir or DeleRmd: the record belongs to a deletion.
  bool IsDeletion() const;
  bool operator==(const TActFlags&) const = default;

 private:
  static std::uint32_t Bit(TActWord word) { return 1u << static_cast<unsigned>(word); }
  std::uint32_t bits_ = 0;
};

}  // namespace kaminex
