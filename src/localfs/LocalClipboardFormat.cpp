#include "localfs/LocalClipboardFormat.h"

#include "platform/PercentPath.h"

#include <cctype>

#include "textconv/PercentCode.h"

namespace kaminex {
namespace {

// Splits on LF and drops one CR before it. A final line end adds no empty line, so "a\r\nb\r\n"
// gives ["a", "b"].
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string> PathsOf(const std::vector<std::string_view>& lines, std::size_t first) {
  std::vector<std::string> paths;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i].front() == '#') continue;
    if (auto path = PathOfFileUri(lines[i])) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace

std::string FileUri(std::string_view path) {
  return "file://" + PercentEncodedPath(path);
}

std::optional<std::string> PathOfFileUri(std::string_view uri) {
  constexpr std::string_view scheme = "file:";
  if (uri.size() < scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(uri[i])) != scheme[i]) return std::nullopt;
  uri.remove_prefix(scheme.size());
  if (uri.substr(0, 2) == "//") {
    uri.remove_prefix(2);
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    uri.remove_prefix(slash);
  }
  if (uri.empty() || uri.front() != '/') return std::nullopt;
  // A query or fragment has no place in a file's name.
  uri = uri.substr(0, uri.find_first_of("?#"));
  auto path = PercentDecode(uri);
  // A decoded NUL byte would cut the path short when it is passed on as a C string, so such a URI
  // is refused.
  if (!path || path->find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string UriListText(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths)
    text += FileUri(path) + "\r\n";
  return text;
}

std::vector<std::string> ParseUriList(std::string_view text) {
  return PathsOf(Lines(text), 0);
}

std::string GnomeCopiedFilesText(bool cut, const std::vector<std::string>& paths) {
  std::string text = cut ? "cut" : "copy";
  for (const std::string& path : paths)
    text += "\n" + FileUri(path);
  return text;
}

std::optional<TLocalClipboardFiles> ParseGnomeCopiedFiles(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // The first line must be exactly "cut" or "copy" once its CR is dropped, and the URIs start at
  // the second line.
  if (lines.empty() || (lines[0] != "cut" && lines[0] != "copy")) return std::nullopt;
  return TLocalClipboardFiles{PathsOf(lines, 1), lines[0] == "cut"};
}

std::string PlainTextPaths(const std::vector<std::string>& paths) {
  std::string text;
  for (const std::string& path : paths) {
    if (!text.empty()) text += '\n';
    text += path;
  }
  return text;
}

}  // namespace kaminex
