#pragma once

#include "config/TLogPane.h"

class QTextEdit;

namespace kaminex::ui {

// A log pane: read-only, unwrapped, in the Japanese fixed font; the main window's two logs and
// the reservation window's sub-connection log look alike.
QTextEdit* CreateLogPane(const char* objectName);
// The view shows every line the model gets from now on, in the line's colour.
void ShowLogPane(TLogPane& model, QTextEdit* view);
void AppendLogLine(QTextEdit* view, const TLogLine& line);

}  // namespace kaminex::ui
