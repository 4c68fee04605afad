#pragma once

#include <string>

namespace kaminex {

// The desktop's trash (the freedesktop.org trash: "files/" holds the items, "info/" one
// NAME.trashinfo each with the original Path and the DeletionDate), so that a file manager
// lists what we deleted and can put it back.

// The home trash: $XDG_DATA_HOME/Trash, by default ~/.local/share/Trash.
std::string HomeTrashDir();

struct TTrashResult {
  int Error = 0;            // errno; EXDEV when the item lies on another file system
  std::string TrashedName;  // the name under files/ and info/ (without ".trashinfo")
};

// Moves the file, link or folder (links are not followed) into the trash. The item is only
// renamed, so it must lie on the trash's file system; nothing is copied. On failure nothing
// is left behind in the trash and the item stays where it was.
TTrashResult MoveToTrash(const std::string& path, const std::string& trashDir);

// Removes the item for good: a folder with everything below it, links never followed. Stops
// at the first failure; 0 or the errno.
int RemoveTree(const std::string& path);

}  // namespace kaminex
