/*
 * Byte-wise helpers for remote paths: collapsing slashes, splitting a path into its folder and its
 * name, and joining a base with a relative path component by component.
 */
#include "textconv/RemotePath.h"

#include <vector>

namespace kaminex {
namespace {

std::vector<std::string_view> NonEmptyComponents(std::string_view p) {
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  // begin runs up to p.size() so that the last component is taken; empty pieces from "//" or from
  // edge slashes are skipped.
  while (begin <= p.size()) {
    std::size_t end = p.find('/', begin);
    if (end == std::string_view::npos) end = p.size();
    if (end > begin) parts.push_back(p.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

}  // namespace

std::string NormalizeRemotePath(std::string_view p) {
  if (p.empty()) return "/";
  std::string out;
  out.reserve(p.size());
  for (char c : p) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  // A trailing slash is dropped unless the result is "/" itself: "a//b/" becomes "a/b". "." and
  // ".." are left as they are.
  if (out.size() >= 2 && out.back() == '/') out.pop_back();
  return out;
}

std::string RemoteNamePart(std::string_view p) {
  if (p.empty() || p.front() == '.') return std::string(p);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string(p);
  return std::string(p.substr(slash + 1));
}

std::string RemoteDirPart(std::string_view p) {
  if (p.empty() || p == "/") return std::string(p);
  const std::size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  // A name right under the root has "/" as its folder: "/a" gives "/".
  if (slash == 0) return "/";
  return std::string(p.substr(0, slash));
}

std::string JoinRemotePath(std::string_view base, std::string_view rel) {
  std::vector<std::string_view> parts = NonEmptyComponents(base);
  // The components of rel go under base even when rel starts with "/". Each ".." drops one
  // component and stops at the root: "/a/b" with "../c" gives "/a/c", and no components at all
  // give "".
  for (std::string_view part : NonEmptyComponents(rel)) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
  }
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out;
}

}  // namespace kaminex
