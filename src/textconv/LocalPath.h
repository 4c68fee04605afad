#pragma once

#include <string>
#include <string_view>

namespace kaminex {

// Local paths are the file system's bytes, UTF-8 where they are valid. No byte of a UTF-8
// character is ASCII, so "\", "/" and "." are found byte by byte, in invalid bytes too. The
// separator is "/"; the backslash routines serve texts written in the Windows form.
std::string TrimTrailingBackslashes(std::string_view p);
std::string TrimTrailingSlashes(std::string_view p);  // keeps a lone "/"
std::string BackslashToSlash(std::string_view p);
// Joins a local folder and a name with exactly one "/" ("" folder: the name alone).
std::string JoinLocalPath(std::string_view dir, std::string_view name);
struct TNameExt {
  std::string base;
  std::string ext;  // from the last "." on, or ""
};
TNameExt SplitExt(std::string_view name);
// A name that stays inside the folder it is joined to: not "", "." or "..", no "/" or NUL.
bool IsSafeLocalName(std::string_view name);

}  // namespace kaminex
