// The nine pages of the options dialog: their controls and captions.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/QtText.h"
#include "ui/TfrmOption.h"

namespace kaminex::ui {
namespace {

// Sets the object name and returns the same pointer with its own type, so a builder can create,
// name and keep a widget in one expression. The name is read as Latin-1, so it must be plain
// ASCII. The captions are read as UTF-8 instead, because they hold Japanese text.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QCheckBox* Check(QWidget* parent, const char* name, const char* caption) {
  return Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

QLabel* Label(QWidget* parent, const char* caption) {
  return new QLabel(QString::fromUtf8(caption), parent);
}

// The bounds come from RangeOf for the option field, so the box cannot hold a value outside that
// option's range. setRange also clamps the box's starting value of 0 into the range, so a range
// whose minimum is above 0 starts the box at that minimum.
QSpinBox* Spin(QWidget* parent, const char* name, TOptionField field) {
  auto* box = Named(new QSpinBox(parent), name);
  const TOptionRange range = RangeOf(field);
  box->setRange(range.Min, range.Max);
  return box;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  return Named(new QLineEdit(parent), name);
}

// Inside a QDialog, push buttons are auto-default by default, so a focused one would take Enter.
// Turning that off keeps Enter in a page's edit box from pressing "追加", "削除" or "・・・".
QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
  b->setAutoDefault(false);
  return b;
}

// A page whose controls stand from the top; what is left over stays below them.
QVBoxLayout* PageLayout(QWidget* page) {
  // The 8-pixel spacing separates the stacked rows. Stretch factors given by the callers decide
  // which control takes the spare height.
  auto* layout = new QVBoxLayout(page);
  layout->setSpacing(8);
  return layout;
}

// InternalMove allows drops only from inside the same list. MoveAction makes a drop move the item
// instead of copying it, so reordering never duplicates an entry.
void AllowDragOrder(QListWidget* list) {
  list->setDragDropMode(QAbstractItemView::InternalMove);
  list->setDefaultDropAction(Qt::MoveAction);
}

}  // namespace

// Grid layout: the caption takes column 0 across rows 0–1, the list takes row 0 across columns
// 1–3, and the edit box, "追加" and "削除" sit in row 1. The optional hint goes in row 2. list is an
// out-parameter set to the new widget, so the caller's member points at it. Child names extend
// name: "lbExt" yields "lbExtEdit", "lbExtAdd" and "lbExtDel". A non-null hint both enables drag
// reordering and adds the hint label.
QWidget* TfrmOption::ListEditor(QWidget* page, const char* name, const char* caption,
                                const char* hint, QListWidget*& list) {
  auto* box = new QWidget(page);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* label = Label(box, caption);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(label, 0, 0, 2, 1);
  list = Named(new QListWidget(box), name);
  // Extended selection lets Shift and Ctrl pick several entries, so one click on "削除" removes them
  // all.
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMinimumHeight(90);
  // Lists without a hint cannot be reordered; their order is the order in which items were added.
  if (hint) AllowDragOrder(list);
  grid->addWidget(list, 0, 1, 1, 3);
  // The suffixed names are built from temporaries whose c_str() lives to the end of each full
  // expression. Named copies the name into a QString before that.
  const std::string base = name;
  auto* edit = Edit(box, (base + "Edit").c_str());
  auto* add = Button(box, (base + "Add").c_str(), "追加");
  auto* del = Button(box, (base + "Del").c_str(), "削除");
  grid->addWidget(edit, 1, 1);
  grid->addWidget(add, 1, 2);
  grid->addWidget(del, 1, 3);
  if (hint) grid->addWidget(Label(box, hint), 2, 1, 1, 3);
  // Column 1 and row 0 take the spare space, so the list and the edit box grow with the page while
  // the caption and buttons keep their size.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(0, 1);
  // The lambdas capture a plain copy of the pointer, not the reference parameter, so they keep
  // pointing at the list made here.
  QListWidget* target = list;
  connect(add, &QPushButton::clicked, this, [this, target, edit] { AddToList(target, edit); });
  // Deleting a QListWidgetItem removes it from its list. With nothing selected, nothing is
  // deleted.
  connect(del, &QPushButton::clicked, this, [target] { qDeleteAll(target->selectedItems()); });
  return box;
}

QWidget* TfrmOption::BuildGeneral() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  // Stretch 1 gives the extension list all the height that the grid and the check box below do not
  // need.
  layout->addWidget(ListEditor(page, "lbExt", "テキスト転送\nするファイル", nullptr, lbExt_), 1);
  auto* grid = new QGridLayout;
  eMailAd_ = Edit(page, "eMailAd");
  grid->addWidget(Label(page, "メールアドレス"), 0, 0);
  grid->addWidget(eMailAd_, 0, 1, 1, 2);
  eTextViewer_ = Edit(page, "eTextViewer");
  auto* chooseEditor = Button(page, "btnTextViewer", "・・・");
  connect(chooseEditor, &QPushButton::clicked, this, &TfrmOption::ChooseEditor);
  grid->addWidget(Label(page, "エディタ"), 1, 0);
  grid->addWidget(eTextViewer_, 1, 1);
  grid->addWidget(chooseEditor, 1, 2);
  // The items are added in the same order as TFontPane, so index 0 is fpRemoteTree and index 4 is
  // fpStatusBar. The combo's current index can therefore serve as the pane number for PaneFont and
  // ApplyPaneFont.
  fontPane_ = Named(new QComboBox(page), "ComboBox1");
  for (const char* pane : {"リモートのツリー", "リモートのリスト", "ローカルのツリー",
                           "ローカルのリスト", "ステータスバー"})
    fontPane_->addItem(QString::fromUtf8(pane));
  auto* chooseFont = Button(page, "btnFont", "設定");
  connect(chooseFont, &QPushButton::clicked, this, &TfrmOption::ChooseFont);
  grid->addWidget(Label(page, "フォント"), 2, 0);
  grid->addWidget(fontPane_, 2, 1);
  grid->addWidget(chooseFont, 2, 2);
  // Only column 1 stretches, so the edit boxes and the pane combo widen while the labels and
  // buttons stay compact.
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  ckHanToZen_ = Check(page, "ckHanToZen", "変換で半角かなを全角に");
  layout->addWidget(ckHanToZen_);
  return page;
}

QWidget* TfrmOption::BuildDownload() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  // Stretch 1 lets the list take the leftover height, which keeps the folder row and the check box
  // at the bottom.
  layout->addWidget(ListEditor(page, "lbNotDown", "ダウンロード\nしないファイルと\nディレクトリ",
                               nullptr, lbNotDown_),
                    1);
  auto* row = new QHBoxLayout;
  eSendTemp_ = Edit(page, "eSendTemp");
  auto* choose = Button(page, "btnSendTemp", "・・・");
  connect(choose, &QPushButton::clicked, this, &TfrmOption::ChooseTempFolder);
  row->addWidget(Label(page, "テンポラリフォルダ"));
  row->addWidget(eSendTemp_, 1);
  row->addWidget(choose);
  layout->addLayout(row);
  ckRidPeriod_ = Check(page, "ckRidPeriod", "ファイル名の先頭の ．を\nダウンロード時に除く");
  layout->addWidget(ckRidPeriod_);
  return page;
}

QWidget* TfrmOption::BuildUpload() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  ckDateFresh_ = Check(page, "ckDateFresh", "ローカルファイル更新日時を\nアップロード後に更新する");
  layout->addWidget(ckDateFresh_);
  // Both list editors have stretch 1, so they split the spare height equally beneath the check
  // box.
  layout->addWidget(ListEditor(page, "lbNotUp", "アップロード\nしないファイルと\nディレクトリ",
                               nullptr, lbNotUp_),
                    1);
  layout->addWidget(ListEditor(page, "lbUpNotConv", "アップロードで\nコード変換\nしないファイル",
                               nullptr, lbUpNotConv_),
                    1);
  return page;
}

QWidget* TfrmOption::BuildConnection() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  ckNotDiscon_ = Check(page, "ckNotDiscon", "ホストから切断されるのを防止");
  layout->addWidget(ckNotDiscon_);
  auto* noop = new QHBoxLayout;
  // The 20-pixel left margin indents the NOOP row under "ホストから切断されるのを防止", the option it belongs
  // to.
  noop->setContentsMargins(20, 0, 0, 0);
  udNoopInterval_ = Spin(page, "udNoopInterval", TOptionField::Noop);
  eNoopCmd_ = Edit(page, "eNoopCmd");
  noop->addWidget(udNoopInterval_);
  noop->addWidget(Label(page, "秒間隔で"));
  noop->addWidget(eNoopCmd_, 1);
  noop->addWidget(Label(page, "発行"));
  layout->addLayout(noop);
  ckConnectStart_ = Check(page, "ckConnectStart", "起動時に接続ダイアログ表示");
  layout->addWidget(ckConnectStart_);
  auto* retry = new QHBoxLayout;
  udRetryInterval_ = Spin(page, "udRetryInterval", TOptionField::RetryInterval);
  retry->addWidget(Label(page, "接続再試行の間隔"));
  retry->addWidget(udRetryInterval_);
  retry->addWidget(Label(page, "秒"));
  retry->addStretch(1);
  layout->addLayout(retry);

  auto* fire = new QGroupBox(QString::fromUtf8("FireWall"), page);
  auto* grid = new QGridLayout(fire);
  cbFireType_ = Named(new QComboBox(fire), "cbFireType");
  // Item indexes follow the order of FirewallTypeNames(), so the combo's index and that list stay
  // aligned.
  for (const char* name : FirewallTypeNames())
    cbFireType_->addItem(QString::fromUtf8(name));
  eFireHost_ = Edit(fire, "eFireHost");
  eFirePort_ = Edit(fire, "eFirePort");
  eFireUser_ = Edit(fire, "eFIreUser");
  eFirePass_ = Edit(fire, "eFirePass");
  // Password echo mode hides the firewall password as it is typed.
  eFirePass_->setEchoMode(QLineEdit::Password);
  ckSaveFirePass_ = Check(fire, "ckSaveFirePass", "FireWallパスワード保存(&R)");
  // Each pair becomes one grid row, in this order. setBuddy links the (&X) mnemonic of each
  // caption to its control, so Alt plus that letter moves focus there.
  const std::pair<const char*, QWidget*> rows[] = {
      {"FireWallタイプ(&T)", cbFireType_},    {"FireWallホスト(&H)", eFireHost_},
      {"FireWall Port(&O)", eFirePort_},      {"FireWallユーザー名(&U)", eFireUser_},
      {"FireWallパスワード(&P)", eFirePass_},
  };
  // After the loop r equals 5, so the save-password check box lands in the row below the last
  // control, aligned in column 1.
  int r = 0;
  for (const auto& [caption, control] : rows) {
    auto* label = Label(fire, caption);
    label->setBuddy(control);
    grid->addWidget(label, r, 0);
    grid->addWidget(control, r++, 1);
  }
  grid->addWidget(ckSaveFirePass_, r, 1);
  grid->setColumnStretch(1, 1);
  layout->addWidget(fire);
  // The trailing stretch keeps the rows packed at the top when the page is taller than its
  // controls.
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOption::BuildRemoteView() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  auto* gather = new QHBoxLayout;
  // The check box, the combo and the closing label read as one sentence. Combo index 0 means "上に"
  // and index 1 means "下に".
  ckGather_ = Check(page, "ckGather", "ディレクトリを");
  cbZyouge_ = Named(new QComboBox(page), "cbZyouge");
  cbZyouge_->addItems({QString::fromUtf8("上に"), QString::fromUtf8("下に")});
  gather->addWidget(ckGather_);
  gather->addWidget(cbZyouge_);
  gather->addWidget(Label(page, "寄せて表示"));
  gather->addStretch(1);
  layout->addLayout(gather);
  ckNotDisp_ = Check(page, "ckNotDisp", "．で始まるファイルを非表示");
  ckNotAutoAddNode_ = Check(page, "ckNotAutoAddNode", "ノードを自動追加しない");
  ckListByTime_ = Check(page, "ckListByTime", "リモートファイル一覧で\n時差を考慮");
  for (QWidget* w : {ckNotDisp_, ckNotAutoAddNode_, ckListByTime_})
    layout->addWidget(w);

  auto* columns = new QGroupBox(QString::fromUtf8("リストの表示項目"), page);
  auto* inner = new QVBoxLayout(columns);
  lvListColumns_ = Named(new QListWidget(columns), "lvListColumns");
  // The columns list can only be reordered by dragging. It has no add or delete buttons, and this
  // page adds no items to it.
  AllowDragOrder(lvListColumns_);
  lvListColumns_->setMinimumHeight(150);
  inner->addWidget(lvListColumns_, 1);
  inner->addWidget(Label(columns, "ドラッグで表示順変更"));
  // Stretch 1 gives the columns box the page's spare height, which keeps the two icon check boxes
  // at the bottom.
  layout->addWidget(columns, 1);
  ckLvHostExpCompati_ = Check(page, "ckLvHostExpCompati", "ｴｸｽﾌﾟﾛｰﾗ互換アイコン");
  ckLvHostModeIcon_ = Check(page, "ckLvHostModeIcon", "転送モードアイコン");
  layout->addWidget(ckLvHostExpCompati_);
  layout->addWidget(ckLvHostModeIcon_);
  return page;
}

QWidget* TfrmOption::BuildMirroring() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  auto* limit = new QHBoxLayout;
  // The range comes from UpdateLimit, the same way as on the connection page.
  udUpdateLimit_ = Spin(page, "udUpdateLimit", TOptionField::UpdateLimit);
  limit->addWidget(udUpdateLimit_);
  limit->addWidget(Label(page, "分以上違えば\n新しいとみなす"));
  limit->addStretch(1);
  layout->addLayout(limit);
  layout->addWidget(
      ListEditor(page, "lbMirrorNotTrans", "ミラーリング\nしないファイルと\nディレクトリ", nullptr,
                 lbMirrorNotTrans_),
      1);
  layout->addWidget(
      ListEditor(page, "lbMirrorNotDel", "削除しないファイル", nullptr, lbMirrorNotDel_), 1);
  return page;
}

QWidget* TfrmOption::BuildCustomize() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  ckRfileDblClickOperation_ =
      Check(page, "ckRfileDblClickOperation",
            "リモートファイルダブルクリックでテキスト転送対象はエディタで開く");
  layout->addWidget(ckRfileDblClickOperation_);
  auto* filter = new QHBoxLayout;
  // This is a free-text box, not a spin box. Whether its text is an acceptable number is decided
  // when OK collects the controls, which can refuse it.
  eRemoteFilterAskLimit_ = Edit(page, "eRemoteFilterAskLimit");
  eRemoteFilterAskLimit_->setMaximumWidth(100);
  filter->addWidget(Label(page, "リモートファイル"));
  filter->addWidget(eRemoteFilterAskLimit_);
  filter->addWidget(Label(page, "個以上でフィルタ入力"));
  filter->addStretch(1);
  layout->addLayout(filter);
  cbDeleteQueueSameIDAtAbort_ = Check(page, "cbDeleteQueueSameIDAtAbort", "中断で予約削除");
  cbSubLogToMain_ = Check(page, "cbSubLogToMain", "副接続のログをメインウィンドウにも出力");
  cbMainLogToFile_ = Check(page, "cbMainLogToFile", "メインウィンドウのログをファイルに出力");
  cbMouseMoveFormChange_ =
      Check(page, "cbMouseMoveFormChange", "マウスカーソル移動でウィンドウ切り替え");
  cbMouseMoveProgress_ = Check(page, "cbMouseMoveProgress", "グラフ上マウスカーソル通過で経過表示");
  cbQuitConfirmation_ = Check(page, "cbQuitConfirmation", "通信中に終了させるときは確認");
  for (QWidget* w : {cbDeleteQueueSameIDAtAbort_, cbSubLogToMain_, cbMainLogToFile_,
                     cbMouseMoveFormChange_, cbMouseMoveProgress_, cbQuitConfirmation_})
    layout->addWidget(w);
  auto* done = new QHBoxLayout;
  // Like the filter limit, this count is typed as text and checked only when OK collects the
  // controls.
  eDoneItemLimit_ = Edit(page, "eDoneItemLimit");
  eDoneItemLimit_->setMaximumWidth(100);
  done->addWidget(Label(page, "実行済予約は"));
  done->addWidget(eDoneItemLimit_);
  done->addWidget(Label(page, "個保存"));
  done->addStretch(1);
  layout->addLayout(done);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOption::BuildIndex() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  auto* group =
      Named(new QGroupBox(QString::fromUtf8("インデックスファイル"), page), "rgIndexFilesOpe");
  auto* radios = new QHBoxLayout(group);
  rbIndexNone_ = Named(new QRadioButton(QString::fromUtf8("探さない"), group), "rgIndexFilesOpe0");
  rbIndexSelect_ =
      Named(new QRadioButton(QString::fromUtf8("選択する"), group), "rgIndexFilesOpe1");
  // Ids 0 and 1 follow the radio buttons' order and the suffixes of their object names. The group
  // makes the two buttons mutually exclusive.
  auto* buttons = new QButtonGroup(group);
  buttons->addButton(rbIndexNone_, 0);
  buttons->addButton(rbIndexSelect_, 1);
  radios->addWidget(rbIndexNone_);
  radios->addWidget(rbIndexSelect_);
  radios->addStretch(1);
  layout->addWidget(group);
  // A non-null hint makes this list the only one here that can be dragged into priority order.
  layout->addWidget(ListEditor(page, "lbIndexFilesOpe", "ファイル名が\n含む文字列",
                               "ドラッグで優先順位変更", lbIndexFilesOpe_),
                    1);
  return page;
}

QWidget* TfrmOption::BuildAttributes() {
  auto* page = new QWidget;
  auto* layout = PageLayout(page);
  layout->addWidget(Label(page, "アップロード後に\n属性変更するファイル"));
  // A two-column tree without root decoration acts as a flat table of file and attribute rows.
  lvUpAtt_ = Named(new QTreeWidget(page), "lvUpAtt");
  lvUpAtt_->setHeaderLabels({QString::fromUtf8("ファイル"), QString::fromUtf8("属性")});
  lvUpAtt_->setRootIsDecorated(false);
  lvUpAtt_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The file column starts 220 pixels wide; the attribute column takes the rest.
  lvUpAtt_->header()->resizeSection(0, 220);
  layout->addWidget(lvUpAtt_, 1);
  auto* row = new QHBoxLayout;
  eUpAttFile_ = Edit(page, "eUpAttFile");
  eUpAttAttr_ = Edit(page, "eUpAttAttr");
  // The placeholder shows the expected form of an attribute, a permission string such as
  // rw-r--r--.
  eUpAttAttr_->setPlaceholderText(QStringLiteral("rw-r--r--"));
  eUpAttAttr_->setMaximumWidth(110);
  auto* add = Button(page, "lvUpAttAdd", "追加");
  auto* del = Button(page, "lvUpAttDel", "削除");
  row->addWidget(Label(page, "ファイル"));
  row->addWidget(eUpAttFile_, 1);
  row->addWidget(Label(page, "属性"));
  row->addWidget(eUpAttAttr_);
  row->addWidget(add);
  row->addWidget(del);
  layout->addLayout(row);
  connect(add, &QPushButton::clicked, this, &TfrmOption::AddUpAttribute);
  // The lambda reads lvUpAtt_ when clicked and deletes every selected row; with nothing selected,
  // nothing is deleted.
  connect(del, &QPushButton::clicked, this, [this] { qDeleteAll(lvUpAtt_->selectedItems()); });
  return page;
}

}  // namespace kaminex::ui
