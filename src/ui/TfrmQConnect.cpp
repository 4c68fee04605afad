/*
 * A quick-connect dialog that reads a server address, port, TLS mode, user and password, checks
 * them and hands a filled host record to OnConnect. The constructor loads the dialog settings and
 * the address history from the ini file. SaveToIni, which the destructor also runs, first copies
 * the check boxes and combos into rec_ and then writes both back. The address and TLS combos are
 * linked: the address text can switch the TLS mode, and a TLS change can rewrite the port, with
 * tlsShown_ holding the previous mode for that calculation. showEvent places the dialog once from
 * the stored position, and hideEvent records where it was.
 */
#include "ui/TfrmQConnect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtGlobal>

#include "config/EConfigError.h"
#include "config/THost.h"
#include "config/TlsChoice.h"
#include "ui/DialogPlacement.h"
#include "ui/MessageDialogs.h"
#include "ui/QtText.h"
#include "ui/TfrmPrompt.h"

namespace kaminex::ui {
namespace {

// The combo keeps at most this many entries; adding beyond the limit is ignored.
constexpr int kHistoryItems = 15;

// The label has no parent until a layout adopts it. The buddy links its mnemonic to the given
// control.
QLabel* Label(const char* text, QWidget* buddy) {
  auto* label = new QLabel(ToQString(text));
  label->setBuddy(buddy);
  return label;
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

TfrmQConnect::TfrmQConnect(TIniGT& ini, const TAppOptionsRec& options, QWidget* parent)
    : QDialog(parent),
      ini_(ini),
      options_(options),
      rec_(LoadQuickDialog(ini)),
      history_(LoadQuickHistory(ini)) {
  setObjectName(QStringLiteral("frmQConnect"));
  setWindowTitle(ToQString("クイック接続"));

  cbAddress_ = new QComboBox(this);
  cbAddress_->setObjectName(QStringLiteral("cbAddress"));
  cbAddress_->setEditable(true);
  // NoInsert stops Enter from adding typed text to the list. The history changes only through
  // Connect.
  cbAddress_->setInsertPolicy(QComboBox::NoInsert);
  cbAddress_->setMaxCount(kHistoryItems);
  // An address with a path is long; the box shows a usual one whole.
  cbAddress_->setMinimumContentsLength(36);
  PortTxt_ = Edit("PortTxt", this);
  PortTxt_->setText(QStringLiteral("21"));
  // The port box is capped at the width of nine zeros in the current font.
  PortTxt_->setMaximumWidth(PortTxt_->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
  UserTxt_ = Edit("UserTxt", this);
  UserTxt_->setText(QStringLiteral("anonymous"));
  PassTxt_ = Edit("PassTxt", this);
  ShowAsStars(PassTxt_);
  // The password starts as the mail-address option, the usual password for an anonymous login.
  PassTxt_->setText(ToQString(options.MailAddress));
  ckFireWall_ = new QCheckBox(ToQString("FireWallを使う(&F)"), this);
  ckFireWall_->setObjectName(QStringLiteral("ckFireWall"));
  ckFireWall_->setChecked(rec_.UseProx);
  ckPasv_ = new QCheckBox(ToQString("PASVモードを使う(&M)"), this);
  ckPasv_->setObjectName(QStringLiteral("ckPasv"));
  ckPasv_->setChecked(rec_.UsePasv);
  cbAfterQueue_ = new QComboBox(this);
  cbAfterQueue_->setObjectName(QStringLiteral("cbAfterQueue"));
  for (const char* caption : kAfterQueueCaptions)
    cbAfterQueue_->addItem(ToQString(caption));
  cbAfterQueue_->setCurrentIndex(rec_.AfterQueue);
  cbTlsMode_ = new QComboBox(this);
  cbTlsMode_->setObjectName(QStringLiteral("cbTlsMode"));
  for (const char* caption : kTlsModeCaptions)
    cbTlsMode_->addItem(ToQString(caption));
  cbTlsMode_->setCurrentIndex(rec_.TlsMode);
  tlsShown_ = rec_.TlsMode;
  // The port is derived as though the mode had just changed from none to the stored mode. Both
  // combos get their indexes before the handlers below are connected, so these initial settings
  // trigger neither handler.
  PortTxt_->setText(ToQString(ProposedTlsPort("21", kTlsModeNone, rec_.TlsMode)));
  // "ftps://" typed or chosen from the history says which TLS it means.
  connect(cbAddress_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // The current TLS index is passed in, so QuickTlsModeOf can fall back to it when the text does
    // not decide the mode.
    cbTlsMode_->setCurrentIndex(QuickTlsModeOf(FromQString(text), cbTlsMode_->currentIndex()));
  });
  connect(cbTlsMode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    const std::string port = FromQString(PortTxt_->text());
    // The proposal uses the port as typed, the previous mode and the new mode. The box is
    // rewritten only when the proposal differs, so a port the user typed survives when it is kept.
    const std::string proposed = ProposedTlsPort(port, tlsShown_, index);
    tlsShown_ = index;
    if (proposed != port) PortTxt_->setText(ToQString(proposed));
  });
  // The edit shows the first history entry, or stays empty when there is no history.
  ShowHistory(history_.empty() ? std::string() : history_.front());

  btnConnect_ = new QPushButton(ToQString("接続"), this);
  btnConnect_->setObjectName(QStringLiteral("btnConnect"));
  // Connect is the default button, so Enter anywhere connects. Cancel is kept from becoming the
  // default.
  btnConnect_->setDefault(true);
  auto* btnCancel = new QPushButton(ToQString("キャンセル"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  connect(btnConnect_, &QPushButton::clicked, this, &TfrmQConnect::Connect);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(Label("サーバーアドレス(&A)", cbAddress_), row, 0);
  grid->addWidget(cbAddress_, row++, 1, 1, 2);
  grid->addWidget(Label("Port(&O)", PortTxt_), row, 0);
  grid->addWidget(PortTxt_, row++, 1);
  grid->addWidget(Label("TLS(&T)", cbTlsMode_), row, 0);
  grid->addWidget(cbTlsMode_, row++, 1, 1, 2);
  grid->addWidget(Label("UserID(&U)", UserTxt_), row, 0);
  grid->addWidget(UserTxt_, row++, 1, 1, 2);
  grid->addWidget(Label("Password(&P)", PassTxt_), row, 0);
  grid->addWidget(PassTxt_, row++, 1, 1, 2);
  auto* modes = new QHBoxLayout;
  modes->addWidget(ckFireWall_);
  modes->addWidget(ckPasv_);
  modes->addStretch();
  grid->addLayout(modes, row++, 0, 1, 3);
  grid->addWidget(Label("実行後(&Q)", cbAfterQueue_), row, 0);
  grid->addWidget(cbAfterQueue_, row++, 1);
  grid->setColumnStretch(2, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnConnect_);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

TfrmQConnect::~TfrmQConnect() {
  // A destructor cannot return the error, so a failed save is only logged.
  const std::string error = SaveToIni();
  if (!error.empty()) qWarning("%s", error.c_str());
}

void TfrmQConnect::ShowHistory(const std::string& address) {
  // Refilling and then setting the edit text also passes through the currentTextChanged handler,
  // so the TLS mode follows the address finally shown.
  cbAddress_->clear();
  for (const std::string& item : history_)
    cbAddress_->addItem(ToQString(item));
  cbAddress_->setEditText(ToQString(address));
}

void TfrmQConnect::Fill(const TQuickBoxes& boxes) {
  cbAddress_->setEditText(ToQString(boxes.Address));
  UserTxt_->setText(ToQString(boxes.User));
  PassTxt_->setText(ToQString(boxes.Pass));
}

void TfrmQConnect::FillUrl(const std::string& url) {
  Fill(QuickBoxesFromUrl(url, FromQString(UserTxt_->text()), options_.MailAddress));
}

void TfrmQConnect::Connect() {
  // Trimming keeps surrounding spaces out of both the parsing and the history.
  const std::string address = FromQString(cbAddress_->currentText().trimmed());
  const TQuickTarget target =
      ParseQuickAddress(address, FromQString(UserTxt_->text()), FromQString(PassTxt_->text()));
  // On a warning the dialog stays open, and neither the history nor rec_ changes.
  if (const std::string warning = CheckQuickTarget(target); !warning.empty()) {
    OpenWarning(this, warning);
    return;
  }
  AddQuickHistory(history_, address);
  ShowHistory(address);
  rec_.UseProx = ckFireWall_->isChecked();
  rec_.UsePasv = ckPasv_->isChecked();
  rec_.AfterQueue = cbAfterQueue_->currentIndex();
  ThostData data;
  rec_.TlsMode = cbTlsMode_->currentIndex();
  FillQuickHostData(data, target, FromQString(PortTxt_->text()), rec_.UseProx, rec_.UsePasv,
                    rec_.AfterQueue, rec_.TlsMode);
  // The dialog is already closed when OnConnect runs, so the handler can open other windows. The
  // dialog is not deleted by closing, so its members remain valid.
  accept();
  if (OnConnect) OnConnect(data, target.SelectFile);
}

std::string TfrmQConnect::SaveToIni() {
  // The position is read only while the dialog is visible. Once it is hidden, hideEvent has
  // already stored it.
  if (isVisible()) rec_.Pos = DialogPosOf(this);
  rec_.UseProx = ckFireWall_->isChecked();
  rec_.UsePasv = ckPasv_->isChecked();
  rec_.AfterQueue = cbAfterQueue_->currentIndex();
  rec_.TlsMode = cbTlsMode_->currentIndex();
  // Only EConfigError is turned into the returned message; any other exception propagates.
  try {
    SaveQuickDialog(ini_, rec_);
    SaveQuickHistory(ini_, history_);
  } catch (const EConfigError& e) {
    return e.what();
  }
  return {};
}

void TfrmQConnect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The stored position applies only on the first show; later shows leave the window where it was.
  if (!placed_) {
    PlaceDialog(this, rec_.Pos);
    placed_ = true;
  }
  cbAddress_->setFocus();
  // Selecting the whole address lets typing replace it at once.
  cbAddress_->lineEdit()->selectAll();
}

void TfrmQConnect::hideEvent(QHideEvent* event) {
  rec_.Pos = DialogPosOf(this);
  QDialog::hideEvent(event);
}

}  // namespace kaminex::ui
