#include "textconv/LocalPath.h"

#include "textconv/MbString.h"

namespace kaminex {
std::string TrimTrailingBackslashes(std::string_view p) {
  // Walk by characters: 表 is 95 5C and its second byte, a backslash, must stay.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < p.size();) {
    const std::size_t size =
        IsLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < p.size() ? 2 : 1;
    if (size == 2 || p[i] != '\\') keep = i + size;
    i += size;
  }
  return std::string(p.substr(0, keep));
}

std::string TrimTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/')
    p.remove_suffix(1);
  return std::string(p);
}

std::string BackslashToSlash(std::string_view p) {
  std::string out(p);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(out[i])))
      ++i;
    else if (out[i] == '\\')
      out[i] = '/';
  }
  return out;
}

std::string JoinLocalPath(std::string_view dir, std::string_view name) {
  while (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  if (dir.empty()) return std::string(name);
  std::string out = TrimTrailingSlashes(dir);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

TNameExt SplitExt(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.front() == '.') return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

}  // namespace kaminex
