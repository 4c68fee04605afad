#include "ui/TfrmGoto.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>
#include <algorithm>

#include "config/EConfigError.h"
#include "config/HistoryLists.h"
#include "ui/DialogPlacement.h"
#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

const char* const kSection = "Goto";
// Room for a usual path, and for the list to show most of its items at once.
constexpr int kPathChars = 48;
constexpr int kListRows = 8;

}  // namespace

TfrmGoto::TfrmGoto(TIniGT& ini, QWidget* parent)
    : QDialog(parent),
      ini_(ini),
      pos_(LoadDialogPos(ini, kSection)),
      history_(LoadGotoHistory(ini)) {
  setObjectName(QStringLiteral("frmGoto"));
  setWindowTitle(ToQString("カレントの変更"));

  edPath_ = new QLineEdit(this);
  edPath_->setObjectName(QStringLiteral("edPath"));
  edPath_->setMinimumWidth(edPath_->fontMetrics().averageCharWidth() * kPathChars);
  edPath_->installEventFilter(this);
  lbPaths_ = new QListWidget(this);
  lbPaths_->setObjectName(QStringLiteral("lbPaths"));
  lbPaths_->setFocusPolicy(Qt::NoFocus);  // the keys stay with the path box, as in one combo
  lbPaths_->setMinimumHeight(lbPaths_->fontMetrics().height() * kListRows);
  connect(lbPaths_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { edPath_->setText(item->text()); });
  connect(lbPaths_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    edPath_->setText(item->text());
    Go();
  });

  btnGo_ = new QPushButton(ToQString("移動"), this);
  btnGo_->setObjectName(QStringLiteral("btnGo"));
  btnGo_->setDefault(true);
  auto* btnCancel = new QPushButton(ToQString("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  connect(btnGo_, &QPushButton::clicked, this, &TfrmGoto::Go);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnGo_);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->addWidget(edPath_);
  layout->addWidget(lbPaths_);
  layout->addSpacing(layout->contentsMargins().top());
  layout->addLayout(buttons);
  ShowHistory();
}

TfrmGoto::~TfrmGoto() {
  const std::string error = SaveToIni();
  if (!error.empty()) qWarning("%s", error.c_str());
}

void TfrmGoto::ShowHistory() {
  lbPaths_->clear();
  for (const std::string& item : history_)
    lbPaths_->addItem(ToQString(item));
}

std::string TfrmGoto::TypedPath() const {
  // A listed path whose bytes are no UTF-8 shows them as "\xNN"; chosen unchanged, it goes
  // with its own bytes, not with that text.
  const QString text = edPath_->text();
  for (const std::string& item : history_)
    if (ToQString(item) == text) return item;
  return FromQString(text);
}

void TfrmGoto::Go() {
  const std::string path = TypedPath();
  accept();
  if (OnGo) OnGo(path);
}

void TfrmGoto::Remember(const std::string& path) {
  AddGotoHistory(history_, path);
  ShowHistory();
  if (const std::string error = SaveToIni(); !error.empty()) qWarning("%s", error.c_str());
}

void TfrmGoto::StepList(int step) {
  if (lbPaths_->count() == 0) return;
  const int row = std::clamp(lbPaths_->currentRow() + step, 0, lbPaths_->count() - 1);
  lbPaths_->setCurrentRow(row);
  edPath_->setText(lbPaths_->item(row)->text());
}

bool TfrmGoto::eventFilter(QObject* watched, QEvent* event) {
  // Up and Down in the path box walk the list under it.
  if (watched == edPath_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      StepList(key == Qt::Key_Up ? -1 : 1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

std::string TfrmGoto::SaveToIni() {
  if (isVisible()) pos_ = DialogPosOf(this);
  try {
    SaveDialogPos(ini_, kSection, pos_);
    SaveGotoHistory(ini_, history_);
  } catch (const EConfigError& e) {
    return e.what();
  }
  return {};
}

void TfrmGoto::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!placed_) {
    PlaceDialog(this, pos_);
    placed_ = true;
  }
  // Each opening starts from the newest path, selected: typing replaces it, an arrow key keeps it.
  lbPaths_->setCurrentRow(history_.empty() ? -1 : 0);
  edPath_->setText(history_.empty() ? QString() : ToQString(history_.front()));
  edPath_->setFocus();
  edPath_->selectAll();
}

void TfrmGoto::hideEvent(QHideEvent* event) {
  pos_ = DialogPosOf(this);
  QDialog::hideEvent(event);
}

}  // namespace kaminex::ui
