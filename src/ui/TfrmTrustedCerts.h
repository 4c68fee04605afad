#pragma once

#include <QDialog>
#include <vector>

#include "config/TCertTrustStore.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kaminex::ui {

// "信頼した証明書": the certificates trusted always, by server, with "削除" to forget one. The
// file is read again when the dialog is made, so that what kaminex-cli added shows too; lines
// that cannot be read are counted and stay in the file. Open it with open().
class TfrmTrustedCerts : public QDialog {
  Q_OBJECT

 public:
  TfrmTrustedCerts(TCertTrustStore& store, QWidget* parent = nullptr);

  // Reads the file again and shows it.
  void Reload();

 private:
  void Fill();
  void RemoveSelected();

  TCertTrustStore& store_;
  std::vector<TCertTrustStore::TEntry> entries_;  // as the list shows them
  QTreeWidget* lvCerts_ = nullptr;
  QLabel* lblDamaged_ = nullptr;
  QPushButton* btnRemove_ = nullptr;
};

}  // namespace kaminex::ui
