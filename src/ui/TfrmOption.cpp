/*
 * Shows the program's options as a dialog of nine tabbed pages and hands back an edited copy of
 * them. The constructor builds the pages, reads the dialog's own stored state (page, font pane,
 * position) from the INI file and fills the widgets from a copy of the options record. Pressing OK
 * goes through done(), which collects every widget into a fresh record and checks it; a refusal
 * switches to the offending page and keeps the dialog open. Accepted options go to OnAccept, and
 * then the dialog state is saved. Font and file choosers open without blocking and apply their
 * result through callbacks or straight into the line edits.
 */
#include "ui/TfrmOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/EConfigError.h"
#include "config/TIniGT.h"
#include "ui/DialogPlacement.h"
#include "ui/MessageDialogs.h"
#include "ui/QtText.h"
#include "ui/TRemoteListModel.h"

namespace kaminex::ui {
namespace {

// Bounds used only for clamping stored indexes and for searching column kinds; kPageCount matches
// the nine tabs built in the constructor.
constexpr int kPageCount = 9;
constexpr int kFontPaneCount = 5;
constexpr int kColumnCount = 7;

// Reads the rows in display order, so the saved list keeps the user's order; an empty list gives
// an empty TStringList.
TStringList ItemsOf(const QListWidget* list) {
  TStringList items;
  for (int i = 0; i < list->count(); ++i)
    items.push_back(FromQString(list->item(i)->text()));
  return items;
}

// Clearing first lets the same list be filled again without doubling its rows.
void FillList(QListWidget* list, const TStringList& items) {
  list->clear();
  for (const std::string& item : items)
    list->addItem(ToQString(item));
}

// The kind whose caption the row shows; -1 when none has it.
int KindOfCaption(const QString& caption) {
  // Linear search where the first matching caption wins; a -1 passed on to ColumnChoicesToItems
  // may leave the result undetermined, and the column setting then comes back empty.
  for (int kind = 0; kind < kColumnCount; ++kind)
    if (RemoteColumnCaption(kind) == caption) return kind;
  return -1;
}

}  // namespace

// stored_ is loaded in the initializer list, before any page exists, so the clamps below can use
// it.
TfrmOption::TfrmOption(TIniGT& ini, const TAppOptionsRec& options, QWidget* parent)
    : QDialog(parent), ini_(ini), options_(options), stored_(LoadOptionDialog(ini)) {
  setObjectName(QStringLiteral("frmOption"));
  // The dialog deletes itself once closed, so a caller must not keep its pointer past that.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ToQString("オプション"));

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcOption"));
  pages_->setUsesScrollButtons(false);
  // Each Build call creates its page's widgets and sets the member pointers that Fill and Collect
  // use.
  const std::pair<const char*, QWidget*> pages[] = {
      {"一般設定", BuildGeneral()},        {"ダウンロード", BuildDownload()},
      {"アップロード", BuildUpload()},     {"接続", BuildConnection()},
      {"リモート表示", BuildRemoteView()}, {"ミラーリング", BuildMirroring()},
      {"カスタマイズ", BuildCustomize()},  {"インデックス", BuildIndex()},
      {"属性", BuildAttributes()},
  };
  for (const auto& [caption, page] : pages)
    pages_->addTab(page, ToQString(caption));

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(ToQString("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_, 1);
  layout->addWidget(buttons);

  // Must run after the pages are built, because it writes into their widgets.
  Fill();
  // A stored index out of range is pulled to the nearest tab: 12 becomes 8 and -1 becomes 0.
  pages_->setCurrentIndex(std::clamp(stored_.ActivePage, 0, kPageCount - 1));
  fontPane_->setCurrentIndex(std::clamp(stored_.FontItemIndex, 0, kFontPaneCount - 1));
  // Keeps at least 600 by 520 pixels even when the layout asks for less.
  resize(sizeHint().expandedTo(QSize(600, 520)));
}

TfrmOption::~TfrmOption() = default;

void TfrmOption::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Placement happens on the first show only; placedAt_ records where it landed so SaveDialogState
  // can tell whether the user moved the dialog.
  if (placed_) return;
  placed_ = true;
  PlaceDialog(this, stored_.Pos);
  placedAt_ = DialogPosOf(this);
}

// ---- filling and collecting ----

void TfrmOption::Fill() {
  const TAppOptionsRec& o = options_;
  FillList(lbExt_, o.Text);
  eMailAd_->setText(ToQString(o.MailAddress));
  eTextViewer_->setText(ToQString(o.TextEditor));
  ckHanToZen_->setChecked(o.HanToZen);
  FillList(lbNotDown_, o.NotDownExt);
  eSendTemp_->setText(ToQString(o.SendTemp));
  ckRidPeriod_->setChecked(o.Rid);
  ckDateFresh_->setChecked(o.UpAfterStamp);
  FillList(lbNotUp_, o.NotUpExt);
  FillList(lbUpNotConv_, o.NotUpConv);
  // UpAttExt sets the row count; a pattern without a matching attribute gets an empty one, so with
  // 3 patterns and 2 attributes the third row shows a blank attribute.
  for (std::size_t i = 0; i < o.UpAttExt.size(); ++i) {
    const std::string attr = i < o.UpAtts.size() ? o.UpAtts[i] : std::string();
    lvUpAtt_->addTopLevelItem(new QTreeWidgetItem({ToQString(o.UpAttExt[i]), ToQString(attr)}));
  }

  udNoopInterval_->setValue(o.Noop);
  ckNotDiscon_->setChecked(o.UseNoop);
  eNoopCmd_->setText(ToQString(o.NoopCmd));
  ckConnectStart_->setChecked(o.ConnectStart);
  // The record counts from 1 and the combo from 0, so FireType 3 selects index 2; 0 or any value
  // too large is clamped into the combo's range, and Collect adds the 1 back.
  cbFireType_->setCurrentIndex(std::clamp(o.FireType - 1, 0, cbFireType_->count() - 1));
  eFireHost_->setText(ToQString(o.FireHost));
  eFirePort_->setText(QString::number(o.FirePort));
  eFireUser_->setText(ToQString(o.FireID));
  eFirePass_->setText(ToQString(o.FirePass));
  ckSaveFirePass_->setChecked(o.SaveFirePass);
  udRetryInterval_->setValue(o.RetryInterval);

  // Kind 0 loses its check box, so the user cannot hide it.
  for (const TColumnChoice& column : ColumnChoicesOf(o.lvHostColumnProp)) {
    auto* item = new QListWidgetItem(RemoteColumnCaption(column.Kind), lvListColumns_);
    // The name column is always shown.
    if (column.Kind == 0)
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    else
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(column.Visible ? Qt::Checked : Qt::Unchecked);
  }
  ckNotDisp_->setChecked(o.Disp);
  ckGather_->setChecked(o.GatherDir);
  // Any stored mode other than 0 or 1 is shown as the nearest of the two.
  cbZyouge_->setCurrentIndex(std::clamp(o.GatherMode, 0, 1));
  ckNotAutoAddNode_->setChecked(o.NotAutoNoCache);
  ckListByTime_->setChecked(o.ListOnTime);
  ckLvHostExpCompati_->setChecked(o.LvHostExpCompati);
  ckLvHostModeIcon_->setChecked(o.LvHostModeIcon);

  udUpdateLimit_->setValue(o.UpdateLimit);
  FillList(lbMirrorNotTrans_, o.MirrorNotTrans);
  FillList(lbMirrorNotDel_, o.MirrorNotDel);

  ckRfileDblClickOperation_->setChecked(o.RfileDblClickOperation);
  // Numeric fields are shown as text and read back as text, to be parsed by ReadOptionNumbers.
  eRemoteFilterAskLimit_->setText(QString::number(o.RemoteFilterAskLmit));
  cbDeleteQueueSameIDAtAbort_->setChecked(o.DeleteQueueSameIDAtAbort);
  cbSubLogToMain_->setChecked(o.SubLogToMain);
  cbMainLogToFile_->setChecked(o.MainLogToFile);
  cbMouseMoveFormChange_->setChecked(o.MouseMoveFormChange);
  cbMouseMoveProgress_->setChecked(o.MouseMoveProgress);
  cbQuitConfirmation_->setChecked(o.QuitConfirmation);
  eDoneItemLimit_->setText(QString::number(o.DoneItemLimit));
  // Older files may hold 2 or 3, which act as "選択する".
  (o.IndexFileOperation > 0 ? rbIndexSelect_ : rbIndexNone_)->setChecked(true);
  FillList(lbIndexFilesOpe_, o.IndexFiles);
}

// A path shown unchanged keeps its bytes (a name that is no UTF-8 shows escaped).
std::string TfrmOption::PathText(const QLineEdit* edit, const std::string& original) const {
  // The untrimmed text is compared with the original; only when it differs is the trimmed text
  // converted and returned.
  return edit->text() == ToQString(original) ? original : FromQString(edit->text().trimmed());
}

std::optional<TOptionInputError> TfrmOption::Collect(TAppOptionsRec& out) const {
  // Starts from the options the dialog was given, so fields with no widget keep their values; out
  // is written only when every check passes.
  TAppOptionsRec o = options_;
  o.Text = ItemsOf(lbExt_);
  o.MailAddress = FromQString(eMailAd_->text().trimmed());
  o.TextEditor = PathText(eTextViewer_, options_.TextEditor);
  o.HanToZen = ckHanToZen_->isChecked();
  o.NotDownExt = ItemsOf(lbNotDown_);
  o.SendTemp = PathText(eSendTemp_, options_.SendTemp);
  o.Rid = ckRidPeriod_->isChecked();
  o.UpAfterStamp = ckDateFresh_->isChecked();
  o.NotUpExt = ItemsOf(lbNotUp_);
  o.NotUpConv = ItemsOf(lbUpNotConv_);
  // Both vectors are rebuilt from the same rows, which keeps them the same length.
  o.UpAttExt.clear();
  o.UpAtts.clear();
  for (int i = 0; i < lvUpAtt_->topLevelItemCount(); ++i) {
    o.UpAttExt.push_back(FromQString(lvUpAtt_->topLevelItem(i)->text(0)));
    o.UpAtts.push_back(FromQString(lvUpAtt_->topLevelItem(i)->text(1)));
  }

  o.UseNoop = ckNotDiscon_->isChecked();
  o.NoopCmd = FromQString(eNoopCmd_->text().trimmed());
  o.ConnectStart = ckConnectStart_->isChecked();
  o.FireType = cbFireType_->currentIndex() + 1;
  o.FireHost = FromQString(eFireHost_->text().trimmed());
  o.FireID = FromQString(eFireUser_->text());
  o.FirePass = FromQString(eFirePass_->text());
  o.SaveFirePass = ckSaveFirePass_->isChecked();

  std::vector<TColumnChoice> rows;
  for (int i = 0; i < lvListColumns_->count(); ++i) {
    const QListWidgetItem* item = lvListColumns_->item(i);
    // The row order sets the column order, and each row's kind is recovered from its caption.
    rows.push_back({KindOfCaption(item->text()), item->checkState() == Qt::Checked});
  }
  // Empty when undetermined: the owner logs it and the default columns return.
  o.lvHostColumnProp =
      ColumnChoicesToItems(options_.lvHostColumnProp, rows).value_or(TStringList{});
  o.Disp = ckNotDisp_->isChecked();
  o.GatherDir = ckGather_->isChecked();
  o.GatherMode = cbZyouge_->currentIndex();
  o.NotAutoNoCache = ckNotAutoAddNode_->isChecked();
  o.ListOnTime = ckListByTime_->isChecked();
  o.LvHostExpCompati = ckLvHostExpCompati_->isChecked();
  o.LvHostModeIcon = ckLvHostModeIcon_->isChecked();

  o.MirrorNotTrans = ItemsOf(lbMirrorNotTrans_);
  o.MirrorNotDel = ItemsOf(lbMirrorNotDel_);

  o.RfileDblClickOperation = ckRfileDblClickOperation_->isChecked();
  o.DeleteQueueSameIDAtAbort = cbDeleteQueueSameIDAtAbort_->isChecked();
  o.SubLogToMain = cbSubLogToMain_->isChecked();
  o.MainLogToFile = cbMainLogToFile_->isChecked();
  o.MouseMoveFormChange = cbMouseMoveFormChange_->isChecked();
  o.MouseMoveProgress = cbMouseMoveProgress_->isChecked();
  o.QuitConfirmation = cbQuitConfirmation_->isChecked();
  // An old 2 or 3 the user left alone stays what it was.
  if (!rbIndexSelect_->isChecked() || options_.IndexFileOperation <= 0)
    o.IndexFileOperation = rbIndexSelect_->isChecked() ? 1 : 0;
  o.IndexFiles = ItemsOf(lbIndexFilesOpe_);

  // cleanText drops any prefix or suffix of the spin boxes; the six texts are given in the order
  // of TOptionNumberTexts's initializer.
  const TOptionNumberTexts numbers{
      FromQString(udNoopInterval_->cleanText()),   FromQString(eFirePort_->text()),
      FromQString(udRetryInterval_->cleanText()),  FromQString(udUpdateLimit_->cleanText()),
      FromQString(eRemoteFilterAskLimit_->text()), FromQString(eDoneItemLimit_->text())};
  // Numbers are parsed into o before the text checks run, and the first error found is returned
  // unchanged.
  if (auto error = ReadOptionNumbers(numbers, o)) return error;
  if (auto error = CheckOptionTexts(o)) return error;
  out = std::move(o);
  return std::nullopt;
}

// ---- editing ----

void TfrmOption::AddToList(QListWidget* list, QLineEdit* edit) {
  // The new text is checked against the items already shown; Duplicate warns, any other result
  // that is not Added (a blank line, say) does nothing, and the edit keeps its text for
  // correction.
  TStringList items = ItemsOf(list);
  const TListAddResult r = AddListItem(items, FromQString(edit->text()));
  if (r.Result == TListAdd::Duplicate) {
    OpenWarning(this, r.Message);
    return;
  }
  if (r.Result != TListAdd::Added) return;
  list->addItem(ToQString(r.Text));
  edit->clear();
}

void TfrmOption::AddUpAttribute() {
  TStringList patterns;
  for (int i = 0; i < lvUpAtt_->topLevelItemCount(); ++i)
    patterns.push_back(FromQString(lvUpAtt_->topLevelItem(i)->text(0)));
  const std::string typedAttr = FromQString(eUpAttAttr_->text());
  const TListAddResult r = AddListItem(patterns, FromQString(eUpAttFile_->text()));
  // The pattern is checked before the attribute, so a blank pattern is dropped silently even when
  // the attribute is bad.
  if (r.Result == TListAdd::Blank) return;
  if (r.Result == TListAdd::Duplicate) {
    OpenWarning(this, r.Message);
    return;
  }
  const std::optional<std::string> attr = UpAttributeText(typedAttr);
  // On a bad attribute both edits keep their text and focus moves to the attribute for correction.
  if (!attr) {
    OpenWarning(this, BadAttributeMessage(typedAttr));
    eUpAttAttr_->setFocus();
    return;
  }
  lvUpAtt_->addTopLevelItem(new QTreeWidgetItem({ToQString(r.Text), ToQString(*attr)}));
  eUpAttFile_->clear();
  eUpAttAttr_->clear();
}

void TfrmOption::ChooseFont() {
  // The pane is captured now, so changing the combo while the font dialog is open does not
  // redirect the chosen font.
  const int pane = fontPane_->currentIndex();
  // With no PaneFont callback set, the dialog's own font is the starting choice.
  auto* dialog = new QFontDialog(PaneFont ? PaneFont(pane) : font(), this);
  dialog->setObjectName(QStringLiteral("dlgFont"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFontDialog::fontSelected, this, [this, pane](const QFont& chosen) {
    if (ApplyPaneFont) ApplyPaneFont(pane, chosen);
  });
  dialog->open();
}

void TfrmOption::ChooseEditor() {
  const QString current = eTextViewer_->text();
  // Opens in the folder of the path typed so far.
  auto* dialog = new QFileDialog(this, ToQString("エディタ"), QFileInfo(current).absolutePath());
  dialog->setObjectName(QStringLiteral("dlgTextViewer"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // The chosen file only replaces the edit's text; it becomes an option when OK collects it.
  connect(dialog, &QFileDialog::fileSelected, eTextViewer_, &QLineEdit::setText);
  dialog->open();
}

void TfrmOption::ChooseTempFolder() {
  auto* dialog = new QFileDialog(this, ToQString("テンポラリフォルダ"), eSendTemp_->text());
  dialog->setObjectName(QStringLiteral("dlgSendTemp"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  connect(dialog, &QFileDialog::fileSelected, eSendTemp_, &QLineEdit::setText);
  dialog->open();
}

// ---- closing ----

void TfrmOption::ShowRefusal(const TOptionInputError& error) {
  // Maps each field that can be refused to its control; a field missing from the table gets the
  // warning without any change of page or focus.
  struct Place {
    TOptionField Field;
    QWidget* Control;
  };
  const Place places[] = {
      {TOptionField::Noop, udNoopInterval_},
      {TOptionField::FirePort, eFirePort_},
      {TOptionField::RetryInterval, udRetryInterval_},
      {TOptionField::UpdateLimit, udUpdateLimit_},
      {TOptionField::RemoteFilterAskLmit, eRemoteFilterAskLimit_},
      {TOptionField::DoneItemLimit, eDoneItemLimit_},
      {TOptionField::NoopCmd, eNoopCmd_},
      {TOptionField::SendTemp, eSendTemp_},
  };
  for (const Place& p : places) {
    if (p.Field != error.Field) continue;
    // Switches to the tab that holds the control, so setFocus lands on a visible widget.
    for (int i = 0; i < pages_->count(); ++i)
      if (pages_->widget(i)->isAncestorOf(p.Control)) pages_->setCurrentIndex(i);
    p.Control->setFocus();
  }
  OpenWarning(this, error.Message);
}

void TfrmOption::done(int result) {
  if (result == QDialog::Accepted) {
    TAppOptionsRec edited;
    // A refusal returns before QDialog::done, so the dialog stays open with the user's edits
    // intact.
    if (const auto refusal = Collect(edited)) {
      ShowRefusal(*refusal);
      return;
    }
    // The edited record is handed over first; the dialog state is saved afterwards.
    if (OnAccept) OnAccept(edited);
    // Written with the options only: Cancel leaves the file as it was.
    SaveDialogState();
  }
  QDialog::done(result);
}

// Compares against the state loaded at construction and writes only when something changed.
void TfrmOption::SaveDialogState() {
  TOptionDialogRec now = stored_;
  now.ActivePage = pages_->currentIndex();
  now.FontItemIndex = fontPane_->currentIndex();
  // A dialog left where it was placed keeps the stored position (-1 stays centred).
  if (placed_ && DialogPosOf(this) != placedAt_) now.Pos = DialogPosOf(this);
  if (now == stored_) return;
  // stored_ is updated only after a successful write, so a failed save is tried again on the next
  // accept.
  try {
    SaveOptionDialog(ini_, now);
    stored_ = now;
  } catch (const EConfigError&) {
    // The dialog's own place is no option: the file that refused it has been reported when the
    // options were written.
  }
}

}  // namespace kaminex::ui
