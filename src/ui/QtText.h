#pragma once

#include <QString>
#include <string>

namespace kaminex::ui {

// The screen edge: the program's Shift_JIS texts become QStrings here and nowhere else.
QString SjisToQString(const std::string& sjis);
// nullopt-like: ok is false when the text has no Shift_JIS form.
std::string QStringToSjis(const QString& text, bool* ok = nullptr);

}  // namespace kaminex::ui
