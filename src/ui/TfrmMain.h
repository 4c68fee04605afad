#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"

class QSplitter;
class QTextEdit;

namespace kaminex::ui {

// The main window. For now: the two log panes under an empty pane area; the file panes,
// menus and status bar come with the later parts of the program. The panes show the log
// model, which holds the rules by which lines enter them.
class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* parent = nullptr);

  TLogs& Logs() { return logs_; }

  QTextEdit* ProtocolLog() const { return reStatus_; }
  QTextEdit* MessageLog() const { return reLog_; }

 private:
  static QTextEdit* CreateLogPane(const char* objectName);
  static void ShowPane(TLogPane& model, QTextEdit* view);
  static void AppendLine(QTextEdit* view, const TLogLine& line);

  TAppOptionsRec options_;
  TAppFlagsRec flags_;
  TLogs logs_{options_, flags_};

  QSplitter* spLog_ = nullptr;
  QTextEdit* reStatus_ = nullptr;
  QTextEdit* reLog_ = nullptr;
};

// The one-line banner written to the protocol log at start-up.
std::string VersionBanner();

}  // namespace kaminex::ui
