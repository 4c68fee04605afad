/*
 * Extracts the directory from a PWD reply. The scan for backslashes steps by whole characters of
 * the given code.
 */
#include "session/PwdReply.h"

#include "textconv/MbString.h"

namespace kaminex {

std::string RemoteDirOfPwdReply(std::string_view reply, TTextCode code) {
  std::string_view text = reply;
  if (const std::size_t open = text.find('"'); open != std::string_view::npos)
    text.remove_prefix(open + 1);
  if (const std::size_t close = text.find('"'); close != std::string_view::npos)
    text = text.substr(0, close);
  std::string dir(text);
  // Example: a reply quoting C:\dir gives "C:/dir" here, then "/dir" from the first slash.
  for (std::size_t i = 0; i < dir.size(); i += MbCharSize(dir, i, code))
    if (dir[i] == '\\') dir[i] = '/';
  const std::size_t slash = dir.find('/');
  if (slash == std::string::npos) return "/";
  return dir.substr(slash);
}

}  // namespace kaminex
