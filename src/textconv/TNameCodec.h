#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kaminex {

// The host's file-name code (host setting NameCode): what the server's names are written in.
enum class TNameCode : int {
  None = 0,  // "変換しない": the server uses Shift_JIS
  Euc = 1,
  Jis = 2,
  Samba = 3,  // Shift_JIS in the SAMBA hexadecimal form
  Utf8 = 4,   // names pass unchanged
};

// Any stored index outside the known ones means no conversion, as for the other settings.
TNameCode NameCodeOfIndex(int index);

// Converts file names at the network edge: server names (bytes in the server's code) to local
// names (UTF-8, the file system's code) and back. EUC, JIS and SAMBA go through Shift_JIS.
// Bytes that are not valid in the server's code are kept byte for byte both ways, so a name
// that cannot be read still reaches the right file on either side.
class TNameCodec {
 public:
  explicit TNameCodec(TNameCode code = TNameCode::None) : code_(code) {}
  TNameCode Code() const { return code_; }

  // Local form (UTF-8 where the name is valid in its code).
  std::string ToLocal(std::string_view serverName) const;
  // Text for the screen and the logs: the local form with invalid bytes shown as "\xNN".
  std::string ToDisplay(std::string_view serverName) const;
  // Server form of a local name; nullopt when a character has no form in the server's code
  // (an emoji for a Shift_JIS server), and that character goes to *unmappable.
  std::optional<std::string> ToServer(std::string_view localName,
                                      std::string* unmappable = nullptr) const;

 private:
  TNameCode code_;
};

// The message for a local name the server's code cannot carry.
std::string UnmappableNameText(std::string_view localName, std::string_view character);

}  // namespace kaminex
