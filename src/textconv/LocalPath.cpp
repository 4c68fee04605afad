/*
 * Byte-wise helpers for local paths: trimming trailing separators, turning "\" into "/", joining a
 * folder and a name, splitting off an extension, and testing that a name stays inside its folder.
 */
#include "textconv/LocalPath.h"

namespace kaminex {

std::string TrimTrailingBackslashes(std::string_view p) {
  // Unlike TrimTrailingSlashes, this removes a lone "\" too, leaving "".
  while (!p.empty() && p.back() == '\\')
    p.remove_suffix(1);
  return std::string(p);
}

std::string TrimTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/')
    p.remove_suffix(1);
  return std::string(p);
}

std::string BackslashToSlash(std::string_view p) {
  std::string out(p);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string JoinLocalPath(std::string_view dir, std::string_view name) {
  // Leading slashes of the name go, so it cannot restart from the root: "d" and "/x" give "d/x".
  while (!name.empty() && name.front() == '/')
    name.remove_prefix(1);
  if (dir.empty()) return std::string(name);
  std::string out = TrimTrailingSlashes(dir);
  // Trimming keeps a lone "/", so "/" and "x" give "/x" without a doubled slash.
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

TNameExt SplitExt(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A name starting with "." has no extension; "a.b.c" splits into "a.b" and ".c", and "a." into
  // "a" and ".".
  if (dot == std::string_view::npos || name.front() == '.') return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

bool IsSafeLocalName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace kaminex
