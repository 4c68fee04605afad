#pragma once

#include <string>

namespace kaminex {

// The text editor used when the options name none: the desktop's default application for
// text/plain (mimeapps.list, then the mimeinfo.cache of the installed applications) when it is a
// program that runs without a terminal, else the program $VISUAL or $EDITOR names, else the
// first common graphical editor found on $PATH. A full path (the file system's bytes); empty when
// the machine has none.
std::string DefaultTextEditor();

// $TMPDIR when it names an existing folder, else "/tmp"; without a trailing "/".
std::string SystemTempDir();

}  // namespace kaminex
