#pragma once

#include <QDialog>
#include <string>

#include "localfs/LocalFileOps.h"

class QLabel;

namespace kaminex::ui {

// "プロパティ" of a local file or folder: name, folder, type, size, dates, owner and
// permissions, to read only. Opened with open().
class TfrmLocalProperties : public QDialog {
  Q_OBJECT

 public:
  TfrmLocalProperties(const TLocalProperties& properties, const QString& type,
                      QWidget* parent = nullptr);

  // The value shown in the row named so ("lbName", "lbSize", ...).
  QString Value(const char* row) const;
};

}  // namespace kaminex::ui
