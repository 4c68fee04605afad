#pragma once

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace kaminex::ui {

// Message boxes opened with open(): they return at once and delete themselves when closed.
// The returned box is for tests and callers that want to close it themselves.

// A warning "警告" with one OK button.
QMessageBox* OpenWarning(QWidget* parent, const std::string& text);
// A question "確認" with Yes and No; answer gets true for Yes, once (No, Escape and closing
// the box are No).
QMessageBox* OpenQuestion(QWidget* parent, const std::string& text,
                          std::function<void(bool yes)> answer);

}  // namespace kaminex::ui
