#pragma once

#include <string>
#include <string_view>

#include "listing/TremoteFileData.h"

namespace kaminex {

// What a machine listing (MLSD, RFC 3659) gave: entries with exact sizes, kinds and times.
struct TMlsdResult {
  int Entries = 0;
  int Skipped = 0;  // lines that name nothing (no "; name" part, an empty name)
};

// One line "fact=value;fact=value; name" as an entry; false when it names no entry of the
// folder (the folder itself or its parent, type cdir or pdir, ".", "..", a name with "/"), or
// cannot be read. Facts the parser does not know are left alone. The size stays the exact
// decimal text (64 bits); "modify" (UTC) becomes a local time "yyyy/mm/dd hh:nn:ss"; a link
// (type OS.unix=slink:target or OS.unix=symlink) has its target in LinkTo when given; unix.mode
// or UNIX.mode goes to Attr, the owner and group names (or numbers) to Owner and Group.
bool ParseMlsdLine(std::string_view line, TremoteFileData& entry, bool& named);

// A whole MLSD reply (lines ended by CR LF, LF or CR); entries is emptied first.
TMlsdResult ParseMlsd(std::string_view listing, TremoteFileList& entries);
// The same from a file; false (entries empty) when it cannot be read.
bool ParseMlsdFile(const std::string& path, TremoteFileList& entries, TMlsdResult& result);

}  // namespace kaminex
