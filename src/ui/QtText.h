#pragma once

#include <QString>
#include <string>

namespace kaminex::ui {

// The screen edge. Program texts are UTF-8; local names are the file system's bytes, whose
// invalid bytes show as "\xNN" (the bytes themselves stay with the model, never with the widget).
QString ToQString(const std::string& text);
// What the user typed, as the program's UTF-8.
std::string FromQString(const QString& text);
// The user's home folder as the file system's bytes.
std::string HomeFolder();

}  // namespace kaminex::ui
