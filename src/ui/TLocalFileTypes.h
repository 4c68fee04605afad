#pragma once

#include <QHash>
#include <QIcon>
#include <QMimeDatabase>
#include <string>
#include <unordered_map>
#include <vector>

#include "localfs/TLocalList.h"

namespace kaminex::ui {

// Where the desktop's icon theme is looked for. Qt knows the theme of a desktop session; without
// one (a bare X server, the offscreen platform) it finds none, so the system's icon folders
// are added and a common theme is made the fallback for icons the current theme lacks. Must run
// before the first icon is looked up (Qt keeps what it found); the local pane calls it too.
void PrepareIconTheme();

// File types as the desktop names them: the shared MIME database by the file's name (its
// contents are never read, so a folder of 100,000 files costs no file reads), with the type's
// description in the user's language for the type column and the theme's icons.
class TLocalFileTypes {
 public:
  TLocalFileTypes();

  // For TLocalList::SetTypeResolver.
  TLocalType Resolve(const TLocalDirEntry& entry);
  // The theme's icon of the type, else the icon of its kind, else the style's file or folder.
  QIcon Icon(const TLocalType& type, bool isDirectory);

 private:
  TLocalType Describe(const QMimeType& mime) const;

  QMimeDatabase db_;
  TLocalType folder_;
  // Names that differ only in the digits before their first dot have one type (photo0001.jpg,
  // photo0002.jpg), which spares most look-ups in large folders. Bounded: names without such
  // a pattern (hashes) would otherwise fill it with one entry each.
  std::unordered_map<std::string, std::size_t> byPattern_;
  std::vector<TLocalType> types_;  // each type once
  QHash<QString, std::size_t> typeOfMime_;
  QHash<QString, QIcon> icons_;
  QIcon fileIcon_;
  QIcon folderIcon_;
};

}  // namespace kaminex::ui
