#pragma once

#include <QMainWindow>
#include <string>

class QSplitter;
class QTextEdit;

namespace kaminex::ui {

// The main window. For now: the two log panes under an empty pane area; the file panes,
// menus and status bar come with the later parts of the program.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);

  // Lines arrive as Shift_JIS texts; color is 0x00BBGGRR as the logs store it.
  void AddProtocolLine(const std::string& text, unsigned color = 0);
  void AddMessageLine(const std::string& text, unsigned color = 0);

  QTextEdit* ProtocolLog() const { return reStatus_; }
  QTextEdit* MessageLog() const { return reLog_; }

 private:
  static QTextEdit* CreateLogPane(const char* objectName);
  static void AppendLine(QTextEdit* pane, const std::string& text, unsigned color);

  QSplitter* spLog_ = nullptr;
  QTextEdit* reStatus_ = nullptr;
  QTextEdit* reLog_ = nullptr;
};

// The one-line banner written to the protocol log at start-up.
std::string VersionBanner();

}  // namespace kaminex::ui
