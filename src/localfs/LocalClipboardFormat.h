#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kaminex {

// The desktop's file clipboard as Linux file managers exchange it: "text/uri-list" (RFC 2483,
// one file URI a line) and the cut marker of "x-special/gnome-copied-files" ("cut" or "copy",
// then the URIs). Paths are the file system's bytes: every byte outside the URI's plain
// characters is percent-encoded, so names that are no valid UTF-8 survive the round trip.
struct TLocalClipboardFiles {
  std::vector<std::string> Paths;
  bool Cut = false;
};

// "file:///a%20b" of an absolute path.
std::string FileUri(std::string_view path);
// The path of a "file:" URI with an empty or "localhost" host; nullopt for anything else.
std::optional<std::string> PathOfFileUri(std::string_view uri);

// The list, each URI ended by CR LF.
std::string UriListText(const std::vector<std::string>& paths);
// The local paths of a uri-list; comments, blank lines and other URIs are left out.
std::vector<std::string> ParseUriList(std::string_view text);

// "cut\nfile:///...\nfile:///..." (or "copy").
std::string GnomeCopiedFilesText(bool cut, const std::vector<std::string>& paths);
// nullopt when the text is no such list (no "cut"/"copy" line first).
std::optional<TLocalClipboardFiles> ParseGnomeCopiedFiles(std::string_view text);

// The paths one a line, for programs that take only text.
std::string PlainTextPaths(const std::vector<std::string>& paths);

}  // namespace kaminex
