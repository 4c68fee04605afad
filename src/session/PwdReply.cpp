#include "session/PwdReply.h"

#include "textconv/MbString.h"

namespace kaminex {

std::string RemoteDirOfPwdReply(std::string_view reply) {
  std::string_view text = reply;
  if (const std::size_t open = text.find('"'); open != std::string_view::npos)
    text.remove_prefix(open + 1);
  if (const std::size_t close = text.find('"'); close != std::string_view::npos)
    text = text.substr(0, close);
  // Character-wise: a Shift_JIS name may hold 0x5C as the second byte of a character.
  std::string dir;
  dir.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsLeadByte(c) && i + 1 < text.size()) {
      dir += text[i];
      dir += text[++i];
    } else {
      dir += c == '\\' ? '/' : text[i];
    }
  }
  const std::size_t slash = dir.find('/');
  if (slash == std::string::npos) return "/";
  return dir.substr(slash);
}

}  // namespace kaminex
