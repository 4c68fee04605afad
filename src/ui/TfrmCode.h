#pragma once

#include <QDialog>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/DialogSettings.h"
#include "config/LocalTextCode.h"
#include "config/TIniGT.h"
#include "localfs/CodeFileConversion.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kaminex {
class TMainController;
}

namespace kaminex::ui {

class TfrmAskCode;

// What the code conversion dialog takes from the program.
struct TCodeDialogContext {
  // The target code offered when none is stored (LocalTextCode.h).
  int LocalTextCode = kDefaultLocalTextCode;
  // The option "HanToZen": half-width katakana widened on the way to EUC or JIS.
  bool HanToZen = false;
  // The program's shared converter, asked anew for every file because a login renews it;
  // answers "for all following files" go back to it. Unset: the dialog's own converter.
  std::function<TCodeConv&()> Converter;
  // A message-log line in the given colour (TLogPane.h).
  std::function<void(const std::string& line, unsigned color)> Log;
  // The documents folder; unset: DocumentsFolder() when the dialog is made.
  std::function<std::string()> Documents;
};

// "コード変換": converts local text files between Shift_JIS, EUC-JP, JIS and UTF-8 and rewrites
// their line ends. "実行" converts the files it was given, one after the other, and closes;
// files dropped on it are converted at once with the settings shown, and it stays open. Every
// file gets a message-log line; one that fails does not stop the others. A file whose code is
// in doubt waits for TfrmAskCode. Reads its settings (section Code) when made and writes them
// when destroyed. Open it with open().
class TfrmCode : public QDialog {
  Q_OBJECT

 public:
  TfrmCode(TIniGT& ini, TCodeDialogContext context, std::vector<std::string> paths,
           QWidget* parent = nullptr);
  ~TfrmCode() override;

  // Returns "" or the error (a file that cannot be written).
  std::string SaveToIni();
  TCodeFileChoices Choices() const;
  // Converts the files now (a drop); closeAfter closes the dialog once all are done.
  void ConvertFiles(const std::vector<std::string>& paths, bool closeAfter);
  const std::vector<std::string>& Files() const { return files_; }
  // A file waits for the question's answer.
  bool Asking() const { return question_ != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  struct TPending {
    std::string Path;
    TCodeFileChoices Choices;
  };

  QButtonGroup* AddRadioGroup(const char* name, const char* caption,
                              const std::vector<std::string>& items, int checked);
  void Execute();
  void RunPending();
  // False when the file waits for the question.
  bool ConvertOne(const TPending& file, TSourceAnswer answer);
  void Ask(const TPending& file, const TCodeConv& job);
  void OpenInViewer(const std::string& path);
  void Log(const std::string& line, unsigned color);
  TCodeConv& Converter();
  TCodeDialogRec CurrentSettings() const;

  TIniGT& ini_;
  TCodeDialogContext context_;
  std::vector<std::string> files_;
  TDialogPosRec pos_;
  std::string documents_;
  bool placed_ = false;
  bool closeAfter_ = false;
  std::deque<TPending> pending_;
  std::unique_ptr<TCodeConv> ownConverter_;
  TfrmAskCode* question_ = nullptr;

  QButtonGroup* rgSource_ = nullptr;
  QButtonGroup* rgTarget_ = nullptr;
  QButtonGroup* rgLineEnd_ = nullptr;
  QButtonGroup* rgOutName_ = nullptr;
  QButtonGroup* rgOutPlace_ = nullptr;
  QCheckBox* cbOpen_ = nullptr;
  QLineEdit* edViewer_ = nullptr;
  QPushButton* btnRun_ = nullptr;
};

// Opens the dialog on the local files the pane hands over (its ConvertRequested), with the
// program's converter, options and message log; nothing when the list is empty. The dialog is
// window-modal and deletes itself when closed.
TfrmCode* OpenCodeDialog(QWidget* parent, TMainController& c, const QStringList& paths);

}  // namespace kaminex::ui
