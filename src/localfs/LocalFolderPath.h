#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// Paths of the local pane: the file system's bytes, "/" as separator.

// An absolute path without ".", "..", doubled or trailing slashes ("/" for the root). A
// relative path is taken from base, an absolute folder; "" stays "".
std::string CleanLocalPath(std::string_view path, std::string_view base);
// The folder that holds a clean path ("" for the root).
std::string ParentFolderOf(std::string_view cleanPath);
// The last name of a clean path ("/" for the root).
std::string LastNameOf(std::string_view cleanPath);
// The bytes behind a text shown by DisplayText: every "\xNN" (two hex digits) becomes the byte.
std::string UndoDisplayEscapes(std::string_view text);

}  // namespace kaminex
