/*
 * Pure string helpers for local paths that keep no state. CleanLocalPath splits a path on '/' and
 * rebuilds it from a stack of names. ParentFolderOf and LastNameOf cut a clean path at its last
 * slash. UndoDisplayEscapes turns "\xNN" escapes back into raw bytes.
 */
#include "localfs/LocalFolderPath.h"

#include <vector>

#include "textconv/PercentCode.h"

namespace kaminex {

std::string CleanLocalPath(std::string_view path, std::string_view base) {
  if (path.empty()) return {};
  std::string whole =
      path.front() == '/' ? std::string(path) : std::string(base) + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = whole;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Extra ".." at the root is dropped rather than failing, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  // out is empty only when every part was dropped, as for "/." or "/..", and that case is the
  // root.
  return out.empty() ? "/" : out;
}

std::string ParentFolderOf(std::string_view cleanPath) {
  if (cleanPath.empty() || cleanPath == "/") return {};
  const std::size_t slash = cleanPath.rfind('/');
  // A path with no slash at all has no parent.
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? "/" : std::string(cleanPath.substr(0, slash));
}

std::string LastNameOf(std::string_view cleanPath) {
  if (cleanPath == "/") return "/";
  const std::size_t slash = cleanPath.rfind('/');
  return std::string(slash == std::string_view::npos ? cleanPath : cleanPath.substr(slash + 1));
}

std::string UndoDisplayEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // All four characters of the escape must lie inside text, hence i + 3 < size. An escape with a
    // non-hex digit is copied unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      const int hi = HexValue(text[i + 2]);
      const int lo = HexValue(text[i + 3]);
      if (hi >= 0 && lo >= 0) {
        // For example, "\x41" gives hi 4 and lo 1, which is the byte 65.
        out += static_cast<char>(hi * 16 + lo);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace kaminex
