/*
 * Lists the trust store's entries, one row per server with its SHA-256 fingerprint, and removes
 * the selected ones. The constructor builds the widgets, calls Reload to read the store's file
 * again and fill the tree, then widens the dialog to fit the fingerprints. Fill copies
 * store_.Entries() into entries_ and keeps each row's position in it as item data, so
 * RemoveSelected maps the selected rows back to entries by index. After removing, it fills the
 * list again from the store and reports every write error in one warning.
 */
#include "ui/TfrmTrustedCerts.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "transfer/CertificateFacts.h"
#include "ui/MessageDialogs.h"
#include "ui/QtText.h"

namespace kaminex::ui {

TfrmTrustedCerts::TfrmTrustedCerts(TCertTrustStore& store, QWidget* parent)
    : QDialog(parent), store_(store) {
  setObjectName(QStringLiteral("frmTrustedCerts"));
  setWindowTitle(ToQString("信頼した証明書"));

  lvCerts_ = new QTreeWidget(this);
  lvCerts_->setObjectName(QStringLiteral("lvCerts"));
  lvCerts_->setRootIsDecorated(false);
  lvCerts_->setHeaderLabels({ToQString("サーバー"), ToQString("SHA-256 指紋")});
  lvCerts_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvCerts_->header()->setStretchLastSection(true);
  auto* file = new QLabel(ToQString("ファイル: " + CertificateText(store_.Path())), this);
  file->setObjectName(QStringLiteral("lblFile"));
  file->setTextFormat(Qt::PlainText);
  // Plain, selectable text, so the file path can be copied as it is.
  file->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblDamaged_ = new QLabel(this);
  lblDamaged_->setObjectName(QStringLiteral("lblDamaged"));
  lblDamaged_->setTextFormat(Qt::PlainText);
  lblDamaged_->setWordWrap(true);

  btnRemove_ = new QPushButton(ToQString("削除(&D)"), this);
  btnRemove_->setObjectName(QStringLiteral("btnRemove"));
  // Not auto-default, so Enter closes the dialog rather than removing certificates.
  btnRemove_->setAutoDefault(false);
  auto* btnClose = new QPushButton(ToQString("閉じる"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefault(true);
  connect(btnRemove_, &QPushButton::clicked, this, &TfrmTrustedCerts::RemoveSelected);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(lvCerts_, &QTreeWidget::itemSelectionChanged, this,
          [this] { btnRemove_->setEnabled(!lvCerts_->selectedItems().isEmpty()); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnRemove_);
  buttons->addStretch();
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvCerts_);
  layout->addWidget(file);
  layout->addWidget(lblDamaged_);
  layout->addLayout(buttons);
  Reload();
  // The fingerprints whole, as far as the screen allows.
  const int wanted = lvCerts_->header()->length() + 2 * lvCerts_->frameWidth() + 40;
  const QScreen* screen = this->screen();
  const int room = screen ? screen->availableGeometry().width() - 40 : wanted;
  resize(std::clamp(wanted, 560, std::max(room, 560)), 320);
}

void TfrmTrustedCerts::Reload() {
  std::vector<std::string> problems;
  // The problem texts are not shown; the count of damaged lines below stands for them.
  store_.Load(problems);
  Fill();
}

void TfrmTrustedCerts::Fill() {
  lvCerts_->clear();
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  entries_ = store_.Entries();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TCertTrustStore::TEntry& e = entries_[i];
    auto* item = new QTreeWidgetItem(
        lvCerts_, {ToQString(CertificateText(e.HostPort)), ToQString(e.Fingerprint)});
    // The row's position in entries_ goes with it, so removal reaches the entry it shows.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(i));
    item->setFont(1, fixed);
    // The tooltip shows the whole fingerprint when the column is cut off.
    item->setToolTip(1, item->text(1));
  }
  lvCerts_->resizeColumnToContents(0);
  lvCerts_->resizeColumnToContents(1);
  const int damaged = store_.DamagedLines();
  lblDamaged_->setText(
      damaged == 0 ? QString()
                   : ToQString(std::to_string(damaged) +
                               " 行は読めないため表示していません (ファイルにはそのまま残します)"));
  lblDamaged_->setVisible(damaged != 0);
  // clear() drops the selection, so the button's state is set here explicitly.
  btnRemove_->setEnabled(!lvCerts_->selectedItems().isEmpty());
}

void TfrmTrustedCerts::RemoveSelected() {
  std::string errors;
  for (const QTreeWidgetItem* item : lvCerts_->selectedItems()) {
    std::string error;
    const auto index = static_cast<std::size_t>(item->data(0, Qt::UserRole).toULongLong());
    // An index outside entries_ is skipped; entries are removed by HostPort, and failures collect
    // one per line.
    if (index < entries_.size() && !store_.Remove(entries_[index].HostPort, error))
      errors += (errors.empty() ? "" : "\n") + error;
  }
  // The list is filled again even after errors, so it shows what the store now holds.
  Fill();
  if (!errors.empty()) OpenWarning(this, "証明書の信頼ファイルに書き込めません: " + errors);
}

}  // namespace kaminex::ui
