#pragma once

#include <optional>
#include <string>
#include <vector>

#include "localfs/LocalClipboardFormat.h"

class QMimeData;

namespace kaminex::ui {

// The desktop clipboard's files, as file managers exchange them: text/uri-list, the cut
// markers of GNOME (x-special/gnome-copied-files) and KDE (application/x-kde-cutselection),
// and the paths as plain text.
QMimeData* FileMimeData(const std::vector<std::string>& paths, bool cut);
void WriteFileClipboard(const std::vector<std::string>& paths, bool cut);
// The local files of the data; nullopt when it holds none. Data of the remote pane is never
// asked for its files (that would start its downloads).
std::optional<TLocalClipboardFiles> FilesOf(const QMimeData* data);
std::optional<TLocalClipboardFiles> ReadFileClipboard();

}  // namespace kaminex::ui
