/*
 * Keeps a tree of hosts and groups in a view on the left and shows the current host's settings on
 * two pages on the right. Each settings control is registered with a pointer to the THost field it
 * edits (texts_, flags_, choices_), so ShowHost fills every control from a host and StoreInto
 * writes them all back. Before the current node changes, StoreShown saves the controls into the
 * old node. The flag syncing_ makes the change handlers ignore what the code sets itself, and
 * keepExpansion_ stops programmatic expansion from overwriting each group's Expanded. Connect
 * stores the settings, checks the current host and reports a copy of it through OnConnect.
 */
#include "ui/TfrmConnect.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <QtGlobal>
#include <algorithm>

#include "config/EConfigError.h"
#include "config/HostConnect.h"
#include "config/PasswordScramble.h"
#include "config/THostManagerState.h"
#include "config/TlsChoice.h"
#include "ui/DialogPlacement.h"
#include "ui/MessageDialogs.h"
#include "ui/QtText.h"
#include "ui/THostTreeModel.h"
#include "ui/THostTreeView.h"
#include "ui/TfrmPrompt.h"

namespace kaminex::ui {
namespace {

// The bound of the time difference in minutes, so the spin box spans -1440..1440, a full day
// either way.
constexpr int kMaxTimeDiff = 1440;

// While "パスワード保存" is ticked, the password box takes only what the file can store: a
// password the scrambling refuses would stop the whole host tree from being written.
class TStorablePassword : public QValidator {
 public:
  // savePass is only read, never owned; validate reads its state at every edit.
  TStorablePassword(const QCheckBox* savePass, QObject* parent)
      : QValidator(parent), savePass_(savePass) {}
  // Invalid makes the line edit refuse the keystroke. Ticking the box later does not recheck text
  // already typed; OnSavePassClicked covers that case.
  State validate(QString& input, int&) const override {
    return !savePass_->isChecked() || CanScramble(FromQString(input)) ? Acceptable : Invalid;
  }

 private:
  const QCheckBox* savePass_;
};

// The text a box shows, as the program's text. A stored value whose bytes the screen shows
// escaped (a folder name that is no UTF-8) stays as it was while the box is left as it was.
std::string TextOf(const QLineEdit* edit, const std::string& shown) {
  const QString text = edit->text();
  // Equal text means the box is unchanged, so the stored bytes come back as they were; converting
  // the shown text with FromQString would replace bytes shown escaped with the escape's own
  // characters.
  return text == ToQString(shown) ? shown : FromQString(text);
}

// Walks Parent links upward; true when node is ancestor itself or lies below it, false for a null
// node.
bool IsInside(const THostNode* node, const THostNode* ancestor) {
  for (; node; node = node->Parent)
    if (node == ancestor) return true;
  return false;
}

QLabel* Label(const char* text, QWidget* buddy = nullptr) {
  auto* label = new QLabel(ToQString(text));
  // A buddy makes the caption's & mnemonic move focus to that control.
  if (buddy) label->setBuddy(buddy);
  return label;
}

}  // namespace

TfrmConnect::TfrmConnect(THostTree& hosts, TDialogPosRec& pos, const TAppOptionsRec& options,
                         QWidget* parent)
    : QDialog(parent), tree_(hosts), pos_(pos), options_(options) {
  setObjectName(QStringLiteral("frmConnect"));
  setWindowTitle(ToQString("ホストの設定"));
  // Created first because BuildTreePane and SelectInView look nodes up through it.
  model_ = new THostTreeModel(tree_, this);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pcHost"));
  pages_->addTab(BuildConnectPage(), ToQString("接続"));
  pages_->addTab(BuildEnvironmentPage(), ToQString("環境"));

  btnConnect_ = new QPushButton(ToQString("接続"), this);
  btnConnect_->setObjectName(QStringLiteral("btnConnect"));
  auto* btnClose = new QPushButton(ToQString("閉じる"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // Connect is wrapped in a lambda because its bool result would not fit the clicked signal's
  // slot.
  connect(btnConnect_, &QPushButton::clicked, this, [this] { Connect(); });
  connect(btnClose, &QPushButton::clicked, this, &TfrmConnect::reject);
  auto* closeRow = new QHBoxLayout;
  closeRow->addStretch();
  closeRow->addWidget(btnConnect_);
  closeRow->addWidget(btnClose);

  auto* right = new QVBoxLayout;
  right->addWidget(pages_);
  right->addLayout(closeRow);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(BuildTreePane(), 2);
  layout->addLayout(right, 3);

  // Lets a rename made in the tree keep the name box and shown_ in step with the node.
  model_->OnRenamed = [this](THostNode* node) { OnRenamed(node); };
  // A view may fold a moved subtree; the tree keeps what the user had open.
  connect(model_, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { keepExpansion_ = true; });
  // Puts each group back into the state recorded in its node once the move is over.
  connect(model_, &QAbstractItemModel::rowsMoved, this, [this] {
    keepExpansion_ = false;
    ApplyExpansion();
  });

  // ShowHost runs UpdateEnabled, which uses the delete button and action, so it has to come after
  // BuildTreePane.
  ApplyExpansion();
  SelectInView(tree_.Selected());
  ShowHost(tree_.Current() ? tree_.Current()->Host : THost{});
  UpdateEnabled();
}

QWidget* TfrmConnect::BuildTreePane() {
  auto* pane = new QWidget(this);
  tvHosts_ = new THostTreeView(pane);
  tvHosts_->setObjectName(QStringLiteral("tvHosts"));
  tvHosts_->setModel(model_);
  tvHosts_->OnEnter = [this] { Connect(); };
  connect(tvHosts_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { OnTreeSelection(model_->NodeOf(current)); });
  connect(tvHosts_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    const THostNode* node = model_->NodeOf(index);
    // A double click on a group only expands or folds it; only a host connects.
    if (node && !node->IsGroup) Connect();
  });
  connect(tvHosts_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    // Records what the user opened so ApplyExpansion can restore it; skipped while keepExpansion_
    // is set, when the change comes from code.
    if (THostNode* node = model_->NodeOf(index); node && !keepExpansion_) node->Expanded = true;
  });
  connect(tvHosts_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (THostNode* node = model_->NodeOf(index); node && !keepExpansion_) node->Expanded = false;
  });

  struct TCommand {
    const char* button;
    const char* menu;
    const char* name;
    void (TfrmConnect::*run)();
  };
  // Each command becomes both a button under the tree and an entry in the tree's context menu,
  // running the same member function.
  const TCommand commands[] = {
      {"追加", "追加(&A)", "btnAdd", &TfrmConnect::AddHost},
      {"グループ", "グループ(&G)", "btnGroup", &TfrmConnect::AddGroup},
      {"削除", "削除(&R)", "btnDelete", &TfrmConnect::DeleteSelected},
  };
  auto* buttons = new QHBoxLayout;
  // With this policy the actions added to the view below form its right-click menu.
  tvHosts_->setContextMenuPolicy(Qt::ActionsContextMenu);
  for (const TCommand& c : commands) {
    auto* button = new QPushButton(ToQString(c.button), pane);
    button->setObjectName(QString::fromLatin1(c.name));
    // Not auto-default, so focus on these buttons does not make Enter press them.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, c.run);
    buttons->addWidget(button);
    auto* action = new QAction(ToQString(c.menu), tvHosts_);
    connect(action, &QAction::triggered, this, c.run);
    tvHosts_->addAction(action);
    // Kept so UpdateEnabled can enable or disable delete in both places at once.
    if (c.run == &TfrmConnect::DeleteSelected) {
      btnDelete_ = button;
      atDelete_ = action;
    }
  }

  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tvHosts_);
  layout->addLayout(buttons);
  return pane;
}

QLineEdit* TfrmConnect::AddText(const char* name, std::string THost::*field) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::fromLatin1(name));
  // The dialog's eventFilter turns Return in this box into a move to the next control.
  edit->installEventFilter(this);
  // A null field leaves the box unbound, so ShowHost and StoreInto skip it.
  if (field) texts_.push_back({edit, field});
  return edit;
}

QCheckBox* TfrmConnect::AddFlag(const char* name, const char* caption, bool THost::*field) {
  auto* box = new QCheckBox(ToQString(caption), this);
  box->setObjectName(QString::fromLatin1(name));
  // The order of registration is the order in which ShowHost and StoreInto walk the controls.
  flags_.push_back({box, field});
  return box;
}

template <std::size_t N>
QComboBox* TfrmConnect::AddChoice(const char* name, const std::array<const char*, N>& captions,
                                  int THost::*field) {
  auto* box = new QComboBox(this);
  box->setObjectName(QString::fromLatin1(name));
  for (const char* caption : captions)
    box->addItem(ToQString(caption));
  choices_.push_back({box, field});
  return box;
}

QCheckBox* TfrmConnect::Flag(const char* name) const {
  // Linear search by object name; nullptr when no flag has that name.
  for (const TFlagControl& f : flags_)
    if (f.box->objectName() == QLatin1String(name)) return f.box;
  return nullptr;
}

QWidget* TfrmConnect::BuildConnectPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsConnect"));
  // Unbound: the name goes through the model's RenameNode, so StoreInto never writes HostName.
  HostNameTxt_ = AddText("HostNameTxt", nullptr);
  HostTxt_ = AddText("HostTxt", &THost::Host);
  QLineEdit* port = AddText("PortTxt", &THost::Port);
  // Wide enough for five digits and the frame, whatever the font.
  port->setMaximumWidth(port->fontMetrics().horizontalAdvance(QStringLiteral("000000000")));
  UserTxt_ = AddText("UserTxt", &THost::User);
  PassTxt_ = AddText("PassTxt", &THost::Pass);
  ShowAsStars(PassTxt_);
  QLineEdit* hostDir = AddText("eHostDir", &THost::HostDir);
  eLocalDir_ = AddText("eLocalDir", &THost::LocalDir);
  QCheckBox* anonymous = AddFlag("CheckBox2", "anonymous", &THost::Anonymous);
  QCheckBox* savePass = AddFlag("CheckBox3", "パスワード保存", &THost::SavePass);
  // Parented to the password box, so it is deleted with it.
  PassTxt_->setValidator(new TStorablePassword(savePass, PassTxt_));
  cbTlsMode_ = AddChoice("cbTlsMode", kTlsModeCaptions, &THost::TlsMode);
  // Kept for OnTlsModeChanged, which rewrites the port.
  portTxt_ = port;
  // The box sized by its longest caption would widen the whole page; the list shows it whole.
  cbTlsMode_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Shows about twelve characters, so the box stays narrow whatever the captions.
  cbTlsMode_->setMinimumContentsLength(12);
  QCheckBox* fireWall = AddFlag("CheckBox1", "FireWallを使う", &THost::FireWall);
  QCheckBox* pasv = AddFlag("CheckBox4", "PASVモードを使う", &THost::Pasv);
  auto* browse = new QToolButton(page);
  browse->setText(ToQString("・・・"));
  browse->setObjectName(QStringLiteral("btnLocalDir"));
  // A host name, a path or a folder is read whole at a glance, whatever the font.
  for (QLineEdit* edit : {HostTxt_, hostDir, eLocalDir_})
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 30);

  connect(HostNameTxt_, &QLineEdit::textEdited, this, &TfrmConnect::OnNameEdited);
  connect(anonymous, &QCheckBox::clicked, this, &TfrmConnect::OnAnonymousClicked);
  connect(savePass, &QCheckBox::clicked, this, &TfrmConnect::OnSavePassClicked);
  connect(browse, &QToolButton::clicked, this, &TfrmConnect::BrowseLocalDir);
  // Also fires when ShowHost sets the index; the handler then only records the index.
  connect(cbTlsMode_, &QComboBox::currentIndexChanged, this, &TfrmConnect::OnTlsModeChanged);

  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Label("登録名(&H)", HostNameTxt_), row, 0);
  grid->addWidget(HostNameTxt_, row++, 1, 1, 3);
  grid->addWidget(Label("アドレス(&A)", HostTxt_), row, 0);
  grid->addWidget(HostTxt_, row, 1);
  grid->addWidget(Label("Port", port), row, 2, Qt::AlignRight);
  grid->addWidget(port, row++, 3);
  grid->addWidget(Label("TLS(&T)", cbTlsMode_), row, 0);
  grid->addWidget(cbTlsMode_, row++, 1);
  grid->addWidget(Label("ユーザー名(&U)", UserTxt_), row, 0);
  grid->addWidget(UserTxt_, row, 1);
  grid->addWidget(anonymous, row++, 2, 1, 2);
  grid->addWidget(Label("パスワード(&P)", PassTxt_), row, 0);
  grid->addWidget(PassTxt_, row, 1);
  grid->addWidget(savePass, row++, 2, 1, 2);
  grid->addWidget(Label("リモート開始ディレクトリ(&R)", hostDir), row, 0);
  grid->addWidget(hostDir, row++, 1, 1, 3);
  grid->addWidget(Label("ローカル開始フォルダ(&L)", eLocalDir_), row, 0);
  auto* localRow = new QHBoxLayout;
  localRow->addWidget(eLocalDir_);
  localRow->addWidget(browse);
  grid->addLayout(localRow, row++, 1, 1, 3);
  auto* modes = new QHBoxLayout;
  modes->addWidget(fireWall);
  modes->addWidget(pasv);
  modes->addStretch();
  grid->addLayout(modes, row++, 0, 1, 4);
  // The empty last row takes the spare height, keeping the rows at the top; column 1 takes the
  // spare width.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TfrmConnect::BuildEnvironmentPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsEnvironment"));
  auto* checks = new QVBoxLayout;
  checks->addWidget(AddFlag("CheckBox5", "「LIST」でファイル一覧取得", &THost::UseList));
  checks->addWidget(
      AddFlag("CheckBox6", "ダウンロードファイルのタイムスタンプ維持", &THost::KeepTimeStamp));
  checks->addWidget(AddFlag("CheckBox7", "切断時の位置記録", &THost::SavePosition));
  checks->addWidget(AddFlag("CheckBox13", "ローカルの位置記録", &THost::SaveLocalPosition));
  checks->addWidget(AddFlag("CheckBox8", "フルパスでアクセスしない", &THost::NotFullPath));
  QCheckBox* saveCache = AddFlag("CheckBox11", "キャッシュ保存", &THost::SaveCache);
  QCheckBox* onlyTree = AddFlag("ckOnlyTree", "ツリー構造のみ", &THost::OnlyTree);
  auto* cacheRow = new QHBoxLayout;
  cacheRow->setSpacing(2);
  cacheRow->addWidget(saveCache);
  cacheRow->addSpacing(8);
  for (const char* text : {"(", ")"})
    onlyTreeBrackets_.push_back(Label(text));
  cacheRow->addWidget(onlyTreeBrackets_[0]);
  cacheRow->addWidget(onlyTree);
  cacheRow->addWidget(onlyTreeBrackets_[1]);
  cacheRow->addStretch();
  checks->addLayout(cacheRow);
  checks->addWidget(AddFlag("CheckBox12", "ミラーリングで予約確認", &THost::MirrorConfirm));
  checks->addWidget(
      AddFlag("ckNotSubDir", "ミラーリングでサブディレクトリ含めない", &THost::NotSubDir));
  checks->addWidget(AddFlag("ckFollowPasv", "PASVの応答が示すアドレスに接続", &THost::FollowPasv));
  // toggled fires on code changes too, so "ツリー構造のみ" follows "キャッシュ保存" whenever it changes.
  connect(saveCache, &QCheckBox::toggled, this, &TfrmConnect::UpdateEnabled);

  UpDown1_ = new QSpinBox(this);
  UpDown1_->setObjectName(QStringLiteral("UpDown1"));
  UpDown1_->setRange(-kMaxTimeDiff, kMaxTimeDiff);
  // The spin box's own line edit gets a name and the Return filter like the other boxes.
  if (auto* edit = UpDown1_->findChild<QLineEdit*>()) {
    edit->setObjectName(QStringLiteral("Edit1"));
    edit->installEventFilter(this);
  }
  QComboBox* afterQueue = AddChoice("cbAfterQueue", kAfterQueueCaptions, &THost::AfterQueue);
  QComboBox* nameCode = AddChoice("ComboBox1", kNameCodeCaptions, &THost::NameCode);
  QComboBox* fileCode = AddChoice("ComboBox2", kFileCodeCaptions, &THost::FileCode);
  QLineEdit* attribCmd = AddText("Edit2", &THost::AttribCmd);
  QLineEdit* listOption = AddText("Edit3", &THost::ListOption);

  auto* form = new QGridLayout;
  int row = 0;
  form->addWidget(Label("予約実行後", afterQueue), row, 0);
  form->addWidget(afterQueue, row++, 1, 1, 2);
  form->addWidget(Label("時差", UpDown1_), row, 0);
  auto* minutes = new QHBoxLayout;
  minutes->addWidget(UpDown1_);
  minutes->addWidget(Label("分"));
  minutes->addStretch();
  form->addLayout(minutes, row++, 1, 1, 2);
  form->addWidget(Label("ファイル名漢字ｺｰﾄﾞ", nameCode), row, 0);
  form->addWidget(nameCode, row++, 1, 1, 2);
  form->addWidget(Label("ファイル漢字ｺｰﾄﾞ", fileCode), row, 0);
  form->addWidget(fileCode, row++, 1, 1, 2);
  form->addWidget(Label("属性変更", attribCmd), row, 0);
  form->addWidget(attribCmd, row++, 1, 1, 2);
  form->addWidget(Label("NLSTｵﾌﾟｼｮﾝ", listOption), row, 0);
  form->addWidget(listOption, row++, 1, 1, 2);
  form->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(checks);
  layout->addLayout(form);
  layout->addStretch();
  return page;
}

void TfrmConnect::ShowHost(const THost& host) {
  shown_ = host;
  // A declined mail address belongs to the host shown before, so it is reset.
  mailDeclined_ = false;
  // The previous value is restored rather than cleared, so a call made inside another synced step
  // keeps that step's guard.
  const bool wasSyncing = syncing_;
  syncing_ = true;
  HostNameTxt_->setText(ToQString(host.HostName));
  for (const TTextControl& t : texts_)
    t.edit->setText(ToQString(host.*t.field));
  for (const TFlagControl& f : flags_)
    f.box->setChecked(host.*f.field);
  for (const TChoiceControl& c : choices_)
    c.box->setCurrentIndex(std::clamp(host.*c.field, 0, c.box->count() - 1));
  UpDown1_->setValue(host.TimeDiff);
  // Recorded after the choice is set, so the user's next change knows which mode it left.
  tlsShown_ = cbTlsMode_->currentIndex();
  syncing_ = wasSyncing;
  UpdateEnabled();
}

void TfrmConnect::StoreInto(THost& host) const {
  for (const TTextControl& t : texts_)
    host.*t.field = TextOf(t.edit, shown_.*t.field);
  for (const TFlagControl& f : flags_)
    host.*f.field = f.box->isChecked();
  for (const TChoiceControl& c : choices_)
    host.*c.field = c.box->currentIndex();
  host.TimeDiff = UpDown1_->value();
}

// Does nothing when no host is current; shown_ is refreshed so later TextOf calls compare with
// what is now stored.
void TfrmConnect::StoreShown() {
  THostNode* current = tree_.Current();
  if (!current) return;
  StoreInto(current->Host);
  shown_ = current->Host;
}

THost TfrmConnect::ShownSettings() const {
  // Starting from the current host carries along the fields no control edits, HostName among them;
  // with no current host shown_ serves.
  THost host = tree_.Current() ? tree_.Current()->Host : shown_;
  StoreInto(host);
  return host;
}

void TfrmConnect::UpdateEnabled() {
  // HostManagerState decides from the tree, the settings as now shown and the declined mail
  // address which controls are usable.
  const THostManagerState state = HostManagerState(tree_, ShownSettings(), mailDeclined_);
  HostNameTxt_->setEnabled(state.HostFields);
  HostTxt_->setEnabled(state.HostFields);
  UserTxt_->setEnabled(state.UserFields);
  PassTxt_->setEnabled(state.UserFields);
  Flag("ckOnlyTree")->setEnabled(state.OnlyTree);
  for (QLabel* bracket : onlyTreeBrackets_)
    bracket->setEnabled(state.OnlyTree);
  btnDelete_->setEnabled(state.Delete);
  atDelete_->setEnabled(state.Delete);
}

void TfrmConnect::SelectInView(const THostNode* node) {
  // syncing_ keeps OnTreeSelection from storing and showing again while the view follows the tree;
  // a null node clears the selection.
  const bool wasSyncing = syncing_;
  syncing_ = true;
  if (node) {
    const QModelIndex index = model_->IndexOf(node);
    tvHosts_->setCurrentIndex(index);
    tvHosts_->scrollTo(index);
  } else {
    tvHosts_->selectionModel()->clear();
  }
  syncing_ = wasSyncing;
}

void TfrmConnect::ApplyExpansion() {
  // Set so the expanded and collapsed handlers do not write these changes back into the nodes.
  keepExpansion_ = true;
  for (const THostNode* node : tree_.Nodes())
    if (node->IsGroup) tvHosts_->setExpanded(model_->IndexOf(node), node->Expanded);
  keepExpansion_ = false;
}

void TfrmConnect::OnTreeSelection(THostNode* node) {
  if (syncing_) return;
  // Runs before Select, while Current is still the host whose settings are shown.
  StoreShown();
  tree_.Select(node);
  // A group has no settings, so the controls go on showing the last host.
  if (node && !node->IsGroup) ShowHost(node->Host);
  UpdateEnabled();
}

// Implicit TLS has a port of its own: the box follows while it holds the other default.
void TfrmConnect::OnTlsModeChanged(int index) {
  // Taken before the syncing_ check so tlsShown_ follows every change, including those made by
  // ShowHost.
  const int previous = tlsShown_;
  tlsShown_ = index;
  if (syncing_) return;
  const std::string port = FromQString(portTxt_->text());
  // ProposedTlsPort gets the port as typed with the old and new mode and returns the port to show;
  // the box changes only when that differs.
  const std::string proposed = ProposedTlsPort(port, previous, index);
  if (proposed != port) portTxt_->setText(ToQString(proposed));
}

void TfrmConnect::OnNameEdited(const QString& text) {
  THostNode* current = tree_.Current();
  // Each keystroke renames the current node at once; ignored while ShowHost fills the box.
  if (current && !syncing_) model_->RenameNode(current, FromQString(text));
}

void TfrmConnect::OnRenamed(THostNode* node) {
  // A rename of any other node leaves the controls alone.
  if (node != tree_.Current()) return;
  shown_.HostName = node->Caption();
  // The tree may have changed what was typed (a comma cannot be stored in a caption).
  const QString caption = ToQString(node->Caption());
  if (HostNameTxt_->text() == caption) return;
  // setText would put the cursor at the end; it is put back where the user was typing.
  const int cursor = HostNameTxt_->cursorPosition();
  HostNameTxt_->setText(caption);
  HostNameTxt_->setCursorPosition(cursor);
}

std::string TfrmConnect::MailAddress() const {
  // An address given in this dialog wins over the option until the dialog is destroyed.
  return learnedMail_.empty() ? options_.MailAddress : learnedMail_;
}

void TfrmConnect::OnAnonymousClicked(bool checked) {
  mailDeclined_ = false;
  UpdateEnabled();
  // Asks only when the box was just ticked and no address is known yet.
  if (!checked || !MailAddress().empty()) return;
  // The answer may come after the dialog is gone; the QPointer turns such an answer into a no-op.
  const QPointer<TfrmConnect> self(this);
  AskTextDialog(this, "anonymous", "メールアドレスを入力してください", false,
                [self](const std::string& address) {
                  if (!self) return;
                  // An empty answer counts as declined, which UpdateEnabled passes to
                  // HostManagerState.
                  if (address.empty()) {
                    self->mailDeclined_ = true;
                    self->UpdateEnabled();
                    return;
                  }
                  self->learnedMail_ = address;
                  if (self->OnMailAddress) self->OnMailAddress(address);
                });
}

void TfrmConnect::OnSavePassClicked(bool checked) {
  // The validator only checks edits, so a password typed while the box was clear is tried here; if
  // scrambling throws, the box is cleared again and the error shown.
  if (!checked) return;
  try {
    ScramblePassword(FromQString(PassTxt_->text()));
  } catch (const EConfigError& e) {
    Flag("CheckBox3")->setChecked(false);
    OpenWarning(this, e.what());
  }
}

void TfrmConnect::AddHost() {
  // Saves the previous host first; the new host starts as a copy of the settings now shown.
  StoreShown();
  THostNode* node = model_->AddNewHost(ShownSettings());
  SelectInView(node);
  ShowHost(node->Host);
  // Opens the new node's name for editing in the tree.
  tvHosts_->edit(model_->IndexOf(node));
}

void TfrmConnect::AddGroup() {
  StoreShown();
  // Groups carry no settings, so only the selection and the enabled state change.
  THostNode* node = model_->AddNewGroup();
  SelectInView(node);
  UpdateEnabled();
  tvHosts_->edit(model_->IndexOf(node));
}

void TfrmConnect::DeleteSelected() {
  // Works on the selected node, host or group, not only the current host.
  THostNode* node = tree_.Selected();
  if (!node) return;
  const QPointer<TfrmConnect> self(this);
  OpenQuestion(this, "設定を削除します", [self, node](bool yes) {
    // The tree may have changed while the question was open.
    if (!self || !yes || self->tree_.AbsoluteIndex(node) < 0) return;
    self->StoreShown();
    // Clears connected_ when the deleted subtree holds it, so ConnectedHost never points at a
    // deleted node.
    if (IsInside(self->connected_, node)) self->connected_ = nullptr;
    self->model_->DeleteNode(node);
    self->SelectInView(self->tree_.Selected());
    if (const THostNode* current = self->tree_.Current()) {
      self->ShowHost(current->Host);
    } else {
      self->shown_.HostName.clear();
      self->HostNameTxt_->clear();
      self->UpdateEnabled();
    }
  });
}

void TfrmConnect::BrowseLocalDir() {
  // Starts from the box's folder, its stored bytes when unchanged, decoded to the file system's
  // naming below.
  const std::string start = TextOf(eLocalDir_, shown_.LocalDir);
  auto* dialog = new QFileDialog(this, ToQString("ローカル開始フォルダ"),
                                 QFile::decodeName(QByteArray::fromStdString(start)));
  dialog->setObjectName(QStringLiteral("dlgLocalDir"));
  // Deleted when closed; open() returns at once and the choice arrives through fileSelected.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    // The folder as the file system's bytes, which the box may only show escaped.
    shown_.LocalDir = QFile::encodeName(folder).toStdString();
    eLocalDir_->setText(ToQString(shown_.LocalDir));
  });
  dialog->open();
}

bool TfrmConnect::Connect() {
  // The edits must reach the tree before CheckConnectHost reads the host.
  StoreShown();
  return ConnectCurrent();
}

bool TfrmConnect::ConnectCurrent() {
  THostNode* host = tree_.Current();
  // With no current host the check gets null; any non-empty warning stops the connection.
  const std::string warning = CheckConnectHost(host ? &host->Host : nullptr);
  if (!warning.empty()) {
    OpenWarning(this, warning);
    return false;
  }
  connected_ = host;
  // A copy, so OnConnect gets the settings as they were at this moment.
  const THost chosen = host->Host;
  // accept is skipped when the dialog is hidden, as for ConnectByName.
  if (isVisible()) accept();
  if (OnConnect) OnConnect(chosen);
  return true;
}

bool TfrmConnect::ConnectByName(const std::string& name) {
  // Not found means false with nothing changed.
  THostNode* host = FindHostByName(tree_, name);
  if (!host) return false;
  // Saves the shown edits into the old current host before switching.
  StoreShown();
  tree_.Select(host);
  SelectInView(host);
  ShowHost(host->Host);
  return Connect();
}

bool TfrmConnect::ConnectHost(THostNode* host) {
  // Groups, null and nodes no longer in the tree are refused.
  if (!host || host->IsGroup || tree_.AbsoluteIndex(host) < 0) return false;
  tree_.Select(host);
  SelectInView(host);
  ShowHost(host->Host);
  // ConnectCurrent, not Connect, so the controls are not stored again over the host just shown.
  return ConnectCurrent();
}

void TfrmConnect::RefreshHost(const THostNode* host) {
  // Only the current host is shown again; edits not yet stored are replaced by its stored
  // settings.
  if (host && host == tree_.Current()) ShowHost(host->Host);
}

void TfrmConnect::Commit() {
  StoreShown();
  // A hidden dialog keeps the position hideEvent recorded.
  if (isVisible()) pos_ = DialogPosOf(this);
}

void TfrmConnect::reject() {
  // Edits survive closing; OnClose runs after the dialog is closed, with the tree up to date.
  StoreShown();
  QDialog::reject();
  if (OnClose) OnClose();
}

void TfrmConnect::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Placed from the saved position only at the first showing.
  if (!placed_) {
    PlaceDialog(this, pos_);
    placed_ = true;
  }
  // Return then presses "接続" whenever the dialog opens.
  btnConnect_->setFocus();
}

void TfrmConnect::hideEvent(QHideEvent* event) {
  // Recorded before hiding, while the window still has its place.
  pos_ = DialogPosOf(this);
  QDialog::hideEvent(event);
}

bool TfrmConnect::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return or Enter in a watched line edit moves focus on and is consumed, so typing never
    // connects by accident; other events go on as usual.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kaminex::ui
