/*
 * Builds the window's transfer commands: the command menu and its submenus, two toolbars, and the
 * transfer items at the head of the remote and local panes' context menus. Each command reaches
 * the main controller together with the current selections. The constructor also installs both
 * panes' drag-and-drop callbacks. UpdateCommands keeps enabled states and hints current; it runs
 * on selection changes, remote-pane notices, local reloads and whenever a menu opens. Checkable
 * actions mirror settings the controller owns: Toggle binds a bool directly, action groups write
 * layout fields, and ShowModes copies stored values back.
 */
#include "ui/TTransferCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include <QLineEdit>
#include <algorithm>
#include "config/LocalTextCode.h"
#include "session/TActFTP.h"
#include "transfer/TRemotePane.h"
#include "ui/QtText.h"
#include "ui/TLocalListModel.h"
#include "ui/TLocalPane.h"
#include "ui/TRemoteListModel.h"
#include "ui/TRemotePaneView.h"
#include "ui/TfrmPrompt.h"

namespace kaminex::ui {
namespace {

// Captions in this file are UTF-8 literals; this turns them into QStrings.
QString Q(const char* utf8) {
  return QString::fromUtf8(utf8);
}

// The local files of a drop: file URLs only, the file system's bytes.
std::vector<std::string> LocalFilesOf(const QMimeData* data) {
  // Non-file URLs are skipped. Null data gives an empty list, which makes the caller reject the
  // drop.
  std::vector<std::string> paths;
  if (!data) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
  return paths;
}

}  // namespace

TTransferCommands::TTransferCommands(TMainController& controller, QMainWindow& window,
                                     TRemotePaneView& remote, TLocalPane& local)
    : QObject(&window), c_(controller), window_(window), remote_(remote), local_(local) {
  // BuildMenu must run first: the toolbars and context menus reuse the actions and groups it
  // creates.
  BuildMenu();
  BuildToolBars();
  BuildContextMenus();
  remote_.OnDragOut = [this](const TRemoteSelection& dragged) {
    // The controller's result becomes the pane's answer for the drag.
    return c_.DownloadForDragOut({dragged.Dir, dragged.Entries});
  };
  remote_.OnFileDrop = [this](const QMimeData* data, const std::string& dir, bool drop) {
    return DropOnRemote(data, dir, drop);
  };
  // The local list's drop callback is routed here, in the same shape as the remote pane's.
  local_.ListModel()->OnDrop = [this](const QMimeData* data, const std::string& folder, bool drop) {
    return DropOnLocal(data, folder, drop);
  };
  connect(remote_.List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TTransferCommands::UpdateCommands);
  connect(local_.List()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TTransferCommands::UpdateCommands);
  // A listing shown, a folder opened: what the commands act on changed.
  paneNotices_ = c_.RemotePane.SubscribeNotices([this](const TRemotePaneNotice& notice) {
    if (notice.Kind == TRemotePaneNoticeKind::ListFilled) UpdateCommands();
    // A DownloadRow notice starts the quick-connect download of that row.
    if (notice.Kind == TRemotePaneNoticeKind::DownloadRow) DownloadQuickFile(notice.Row);
  });
  connect(local_.ListModel(), &QAbstractItemModel::modelReset, this,
          &TTransferCommands::UpdateCommands);
  // ShowModes checks the stored settings before UpdateCommands sets the first enabled states and
  // hints.
  ShowModes();
  UpdateCommands();
}

TTransferCommands::~TTransferCommands() = default;

QAction* TTransferCommands::Add(QMenu* menu, const char* name, const QString& caption,
                                bool checkable) {
  // Actions are parented to the window, so they live as long as it does, and their object names
  // let them be found by name.
  auto* action = new QAction(caption, &window_);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(checkable);
  // With a null menu the action stands alone, to be inserted elsewhere.
  if (menu) menu->addAction(action);
  return action;
}

QAction* TTransferCommands::Toggle(QMenu* menu, const char* name, const QString& caption,
                                   bool* value) {
  QAction* action = Add(menu, name, caption, true);
  // The initial state is set before the toggled connection exists, so it is not written back.
  action->setChecked(*value);
  // The bool is written through the pointer, so the pointed-to setting must outlive the action.
  connect(action, &QAction::toggled, this, [value](bool on) { *value = on; });
  // Reading the value again on each open shows changes made elsewhere. This needs a non-null menu,
  // which every caller passes.
  connect(menu, &QMenu::aboutToShow, action, [action, value] { action->setChecked(*value); });
  return action;
}

void TTransferCommands::BuildMenu() {
  menu_ = window_.menuBar()->addMenu(Q("コマンド(&C)"));
  menu_->setObjectName(QStringLiteral("miComm"));
  atDownload_ = Add(menu_, "atCommGetExecute", Q("ダウンロード(&G)"));
  atDownload_->setIcon(QIcon::fromTheme(QStringLiteral("go-down")));
  // No Ctrl in the keys: Ctrl held while a command is given means "only queue it".
  atDownload_->setShortcut(QKeySequence(Qt::Key_F6));
  connect(atDownload_, &QAction::triggered, this, &TTransferCommands::Download);
  atUpload_ = Add(menu_, "atCommPutExecute", Q("アップロード(&P)"));
  atUpload_->setIcon(QIcon::fromTheme(QStringLiteral("go-up")));
  // Shift+F6 uploads, next to F6 for download.
  atUpload_->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
  connect(atUpload_, &QAction::triggered, this, &TTransferCommands::Upload);
  atDownloadTo_ = Add(menu_, "atCommGetTo", Q("場所指定ダウンロード(&T)..."));
  connect(atDownloadTo_, &QAction::triggered, this, &TTransferCommands::DownloadTo);
  atUploadAs_ = Add(menu_, "atCommPutAs", Q("名前変更アップロード(&H)..."));
  connect(atUploadAs_, &QAction::triggered, this, &TTransferCommands::UploadAs);
  menu_->addSeparator();
  BuildMirrorMenu();
  menu_->addSeparator();

  TMainLayoutRec& layout = c_.App.Layout;
  QMenu* modeMenu = menu_->addMenu(Q("転送モード(&A)"));
  // The group keeps the three modes exclusive. Each action's data is its index 0 to 2, which is
  // written to tlAutoTextBinary.
  modes_ = new QActionGroup(this);
  const char* modeNames[] = {"tlAuto", "tlText", "tlBinary"};
  const char* modeCaptions[] = {"設定に従う(&A)", "テキスト転送(&T)", "バイナリ転送(&B)"};
  for (int i = 0; i < 3; ++i) {
    QAction* action = Add(modeMenu, modeNames[i], Q(modeCaptions[i]), true);
    action->setData(i);
    modes_->addAction(action);
  }
  connect(modes_, &QActionGroup::triggered, this,
          [&layout](QAction* a) { layout.tlAutoTextBinary = a->data().toInt(); });
  // The caption and hint depend on the LocalTextCode option as it stands when the menu is built;
  // they are not refreshed later.
  const TLocalTextCodeTexts texts = LocalTextCodeTexts(c_.App.Options.LocalTextCode);
  tlDownSjis_ = Add(menu_, "tlDownSjis", ToQString(texts.MenuCaption), true);
  tlDownSjis_->setToolTip(ToQString(texts.ButtonHint));
  connect(tlDownSjis_, &QAction::toggled, this, [&layout](bool on) { layout.tlDownSjisDown = on; });

  upCodes_ = new QActionGroup(this);
  const char* upNames[] = {"tlUpNoConv", "tlUpEUC", "tlUpJIS"};
  const char* upCaptions[] = {"アップロードで変換しない(&N)", "EUCでアップロード(&E)",
                              "JISでアップロード(&J)"};
  const char* upHints[] = {"アップロード： 漢字コード変換しない",
                           "アップロード： テキスト転送ファイルをEUCに変換",
                           "アップロード： テキスト転送ファイルをJISに変換"};
  for (int i = 0; i < 3; ++i) {
    QAction* action = Add(menu_, upNames[i], Q(upCaptions[i]), true);
    action->setToolTip(Q(upHints[i]));
    action->setData(i);
    upCodes_->addAction(action);
  }
  // The action at position i must stand for TUpToolbar value i, because ShowModes indexes the
  // group with that value.
  connect(upCodes_, &QActionGroup::triggered, this, [this](QAction* a) {
    c_.Planner.SetUpToolbar(static_cast<TUpToolbar>(a->data().toInt()));
  });

  QMenu* names = menu_->addMenu(Q("アップロード名(&K)"));
  nameCases_ = new QActionGroup(this);
  const char* caseNames[] = {"miOptionUpnameNone", "miOptionUpnameSmall", "miOptionUpnameLarge"};
  const char* caseCaptions[] = {"変換しない(&B)", "小文字にする(&S)", "大文字にする(&L)"};
  for (int i = 0; i < 3; ++i) {
    QAction* action = Add(names, caseNames[i], Q(caseCaptions[i]), true);
    action->setData(i);
    nameCases_->addAction(action);
  }
  connect(nameCases_, &QActionGroup::triggered, this, [&layout](QAction* a) {
    // Index 1 sets Small, 2 sets LargeUpName, and 0 clears both.
    layout.Small = a->data().toInt() == 1;
    layout.LargeUpName = a->data().toInt() == 2;
  });

  QMenu* behaviour = menu_->addMenu(Q("動作(&O)"));
  TAppOptionsRec& o = c_.App.Options;
  TAppFlagsRec& f = c_.App.Flags;
  Toggle(behaviour, "miOpUseTempFolder", Q("エディタで開くときテンポラリ使用(&U)"),
         &o.UseTempFolder);
  Toggle(behaviour, "miOpUseTempOpen", Q("開くときテンポラリ使用(&O)"), &f.UseTempOpen);
  Toggle(behaviour, "miOpUseTempOkuru", Q("送るときテンポラリ使用(&S)"), &f.UseTempOkuru);
  behaviour->addSeparator();
  Toggle(behaviour, "miOpGetNotOverConf", Q("ダウンロード上書き確認なし(&G)"), &f.GetNotOverConf);
  Toggle(behaviour, "miOpPutNotOverConf", Q("アップロード上書き確認なし(&P)"), &f.PutNotOverConf);
  Toggle(behaviour, "miOpGetViewNotOverConf", Q("エディタで開くとき上書き確認なし(&E)"),
         &f.GetViewNotOverConf);
  // Every opening of the menu brings check marks and enabled states up to date.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    ShowModes();
    UpdateCommands();
  });
}

void TTransferCommands::BuildMirrorMenu() {
  QMenu* mirror = menu_->addMenu(Q("ミラーリング(&M)"));
  mirror->setObjectName(QStringLiteral("miCommMirror"));
  atMirrorDown_ = Add(mirror, "atCommMirrorDown", Q("ミラーリングダウンロード(&D)"));
  atMirrorDown_->setToolTip(Q("ミラーリングダウンロード"));
  atMirrorDown_->setIcon(QIcon::fromTheme(QStringLiteral("folder-download")));
  connect(atMirrorDown_, &QAction::triggered, this,
          [this] { StartMirror(TMirrorDirection::Down); });
  atMirrorUp_ = Add(mirror, "atCommMirrorUp", Q("ミラーリングアップロード(&U)"));
  atMirrorUp_->setToolTip(Q("ミラーリングアップロード"));
  atMirrorUp_->setIcon(QIcon::fromTheme(QStringLiteral("folder-remote")));
  connect(atMirrorUp_, &QAction::triggered, this, [this] { StartMirror(TMirrorDirection::Up); });
  mirror->addSeparator();
  tbCurrentMirror_ =
      Toggle(mirror, "tbCurrentMirror", Q("カレントディレクトリのみ(&S)"), &c_.Mirror.CurrentOnly);
  tbCurrentMirror_->setToolTip(Q("カレントディレクトリのみミラーリング"));
  tbCurrentMirror_->setIcon(QIcon::fromTheme(QStringLiteral("folder")));
  tbMirrorConfirm_ = Toggle(mirror, "tbMirrorConfirm", Q("予約確認(&C)"), &c_.Mirror.Confirm);
  tbMirrorConfirm_->setToolTip(Q("予約確認"));
  tbMirrorConfirm_->setIcon(QIcon::fromTheme(QStringLiteral("emblem-documents")));
  // The submenu refreshes on its own too, since it can be opened without the parent menu's
  // aboutToShow having just run.
  connect(mirror, &QMenu::aboutToShow, this, &TTransferCommands::UpdateCommands);
}

void TTransferCommands::StartMirror(TMirrorDirection direction) {
  // A toolbar click may come while enabled states are stale, so they are recomputed; the mirror
  // starts only if the command is still enabled.
  UpdateCommands();
  QAction* command = direction == TMirrorDirection::Down ? atMirrorDown_ : atMirrorUp_;
  if (command->isEnabled()) c_.StartMirror(direction);
}

void TTransferCommands::BuildToolBars() {
  tbarComm_ = window_.addToolBar(Q("コマンド"));
  tbarComm_->setObjectName(QStringLiteral("tbarComm"));
  tbarComm_->addAction(atDownload_);
  tbarComm_->addAction(atUpload_);
  tbarComm_->addSeparator();
  // Toolbars share the menu's actions, so enabled and checked states are one and the same in both
  // places.
  for (QAction* action : {atMirrorDown_, atMirrorUp_, tbCurrentMirror_, tbMirrorConfirm_})
    tbarComm_->addAction(action);
  tbarMode_ = window_.addToolBar(Q("コード"));
  tbarMode_->setObjectName(QStringLiteral("tbarMode"));
  const char* icons[] = {"document-properties", "text-x-generic", "application-octet-stream"};
  // The group lists its actions in the order they were added (auto, text, binary), so the icon and
  // hint arrays are indexed the same way.
  QList<QAction*> modes = modes_->actions();
  QString textHint = Q("転送モード：次のファイルをテキスト転送");
  for (const std::string& pattern : c_.App.Options.Text)
    textHint += "\n" + ToQString(pattern) + " ";
  const QString hints[] = {textHint, Q("転送モード： テキスト"), Q("転送モード： バイナリ")};
  for (int i = 0; i < modes.size(); ++i) {
    // Themes without a binary-file icon show the executable one rather than a caption.
    modes[i]->setIcon(
        QIcon::fromTheme(QString::fromLatin1(icons[i]),
                         QIcon::fromTheme(QStringLiteral("application-x-executable"))));
    modes[i]->setToolTip(hints[i]);
    tbarMode_->addAction(modes[i]);
  }
  tbarMode_->addSeparator();
  tlDownSjis_->setIcon(QIcon::fromTheme(QStringLiteral("format-text-direction-ltr")));
  tbarMode_->addAction(tlDownSjis_);
  tbarMode_->addSeparator();
  const char* upIcons[] = {"edit-clear", "format-text-bold", "format-text-italic"};
  QList<QAction*> ups = upCodes_->actions();
  // This relies on ups holding exactly the three upload-conversion actions made in BuildMenu,
  // matching the three icons.
  for (int i = 0; i < ups.size(); ++i) {
    ups[i]->setIcon(QIcon::fromTheme(QString::fromLatin1(upIcons[i])));
    tbarMode_->addAction(ups[i]);
  }
}

void TTransferCommands::BuildContextMenus() {
  QMenu* list = remote_.ListMenu();
  // Inserting before the menu's existing first action puts the transfer items at the top; with an
  // empty menu, first is null and they are appended.
  QAction* first = list->actions().isEmpty() ? nullptr : list->actions().first();
  auto insert = [&](QAction* action) { list->insertAction(first, action); };
  insert(atDownload_);
  insert(atDownloadTo_);
  atOpen_ = Add(nullptr, "atRemoteOpen", Q("開く(&O)"));
  connect(atOpen_, &QAction::triggered, this, &TTransferCommands::OpenRemote);
  insert(atOpen_);
  atEdit_ = Add(nullptr, "atRemoteEdit", Q("エディタ(&E)"));
  connect(atEdit_, &QAction::triggered, this, &TTransferCommands::EditRemote);
  insert(atEdit_);
  pmSendTo_ = new QMenu(Q("送る(&S)"), &window_);
  pmSendTo_->setObjectName(QStringLiteral("pmSendTo"));
  // The send-to menu is rebuilt on every opening, so it follows the current contents of its
  // folder.
  connect(pmSendTo_, &QMenu::aboutToShow, this, [this] { BuildSendToMenu(pmSendTo_); });
  list->insertMenu(first, pmSendTo_);
  pmRemoteCode_ = new QMenu(Q("コード指定(&M)"), &window_);
  pmRemoteCode_->setObjectName(QStringLiteral("pmRemoteCode"));
  const std::pair<const char*, TMainController::TCodeChoice> downCodes[] = {
      {"テキスト(SJISに変換)(&S)", TMainController::TCodeChoice::TextConverted},
      {"テキスト(変換なし)(&T)", TMainController::TCodeChoice::TextUnconverted},
      {"バイナリ(&B)", TMainController::TCodeChoice::Binary}};
  for (const auto& [caption, choice] : downCodes) {
    QAction* action = pmRemoteCode_->addAction(Q(caption));
    connect(action, &QAction::triggered, this,
            [this, choice = choice] { c_.DownloadWithCode(RemoteItems(), choice, LocalFolder()); });
  }
  list->insertMenu(first, pmRemoteCode_);
  list->insertSeparator(first);

  // The transfer items stand first in the local pane's own list menu.
  pmLocal_ = local_.ListMenu();
  // value(0) yields null on an empty menu, and insertion before null appends.
  QAction* localFirst = pmLocal_->actions().value(0);
  QAction* up = Add(nullptr, "atLocalUpload", Q("アップロード(&U)"));
  connect(up, &QAction::triggered, this, &TTransferCommands::Upload);
  pmLocal_->insertAction(localFirst, up);
  pmLocal_->insertAction(localFirst, atUploadAs_);
  pmLocalCode_ = new QMenu(Q("コード指定(&A)"), pmLocal_);
  pmLocalCode_->setObjectName(QStringLiteral("pmLocalCode"));
  pmLocal_->insertMenu(localFirst, pmLocalCode_);
  pmLocal_->insertSeparator(localFirst);
  // Each entry is a text upload with a chosen conversion; binary is added apart below because it
  // passes true with ByToolbar instead.
  const std::pair<const char*, TUpConvert> upCodes[] = {
      {"EUCで(&E)", TUpConvert::ChosenEuc},
      {"JISで(&J)", TUpConvert::ChosenJis},
      {"SJISで(&S)", TUpConvert::ChosenSjis},
      {"テキスト(変換なし)(&T)", TUpConvert::None}};
  for (const auto& [caption, convert] : upCodes) {
    QAction* action = pmLocalCode_->addAction(Q(caption));
    connect(action, &QAction::triggered, this, [this, convert = convert] {
      c_.UploadWithCode(LocalSelection(), RemoteDir(), false, convert);
    });
  }
  QAction* binary = pmLocalCode_->addAction(Q("バイナリ(&B)"));
  connect(binary, &QAction::triggered, this, [this] {
    c_.UploadWithCode(LocalSelection(), RemoteDir(), true, TUpConvert::ByToolbar);
  });
  connect(pmLocal_, &QMenu::aboutToShow, this, &TTransferCommands::UpdateCommands);
}

// Entries of the folder "SendTo" beside the program: folders receive the files, programs are
// started with them; the desktop's documents folder comes first.
void TTransferCommands::BuildSendToMenu(QMenu* menu) {
  // Entries from the previous opening are removed first.
  menu->clear();
  auto addTarget = [this, menu](const QString& caption, const std::string& target, bool folder) {
    QAction* action = menu->addAction(caption);
    // target and folder are copied, so each entry keeps its own destination after the loop
    // variables change.
    connect(action, &QAction::triggered, this, [this, target, folder] {
      c_.DownloadAndOpen(RemoteItems(),
                         folder ? TMainController::TAfterDownload::SendToFolder
                                : TMainController::TAfterDownload::SendToProgram,
                         target, LocalFolder());
    });
  };
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The documents folder comes first, and only when it exists as a directory.
  if (!documents.isEmpty() && QFileInfo(documents).isDir())
    addTarget(Q("ドキュメント"), QFile::encodeName(documents).toStdString(), true);
  const QDir dir(QString::fromStdString(c_.App.Params.ProgramDir) + QStringLiteral("/SendTo"));
  // Entries are sorted by name; plain files that are not executable get no entry.
  for (const QFileInfo& info :
       dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
    const std::string path = QFile::encodeName(info.absoluteFilePath()).toStdString();
    if (info.isDir())
      addTarget(info.fileName(), path, true);
    else if (info.isExecutable())
      addTarget(info.fileName(), path, false);
  }
  // A disabled placeholder keeps the menu from opening empty.
  if (menu->isEmpty()) menu->addAction(Q("(送り先がありません)"))->setEnabled(false);
}

void TTransferCommands::ShowModes() {
  const TMainLayoutRec& layout = c_.App.Layout;
  const QList<QAction*> modes = modes_->actions();
  // Out-of-range stored modes are clamped before indexing the three actions. A stored 5 checks
  // binary, and -1 checks auto.
  const int mode = std::clamp(layout.tlAutoTextBinary, 0, 2);
  modes[mode]->setChecked(true);
  tlDownSjis_->setChecked(layout.tlDownSjisDown);
  // The enum value is used directly as an index, so it has to lie in 0 to 2.
  upCodes_->actions()[static_cast<int>(c_.Planner.UpToolbar())]->setChecked(true);
  // If both flags are set, Small wins, matching the order in which they are written.
  nameCases_->actions()[layout.Small ? 1 : layout.LargeUpName ? 2 : 0]->setChecked(true);
  // Set from the host at every connect.
  tbCurrentMirror_->setChecked(c_.Mirror.CurrentOnly);
  tbMirrorConfirm_->setChecked(c_.Mirror.Confirm);
}

// ---- what the commands work on ----

TMainController::TRemoteItems TTransferCommands::RemoteItems() const {
  // Selected row numbers are resolved by the controller into the listed directory and its entries.
  const TRemoteSelection selection = c_.RemotePane.Selection(remote_.SelectedRows());
  return {selection.Dir, selection.Entries};
}

std::string TTransferCommands::LocalFolder() const {
  return local_.CurrentFolder();
}

std::vector<std::string> TTransferCommands::LocalSelection() const {
  std::vector<std::string> paths = local_.SelectedPaths();
  // With no selection, the current folder itself is uploaded, unless it is empty too, which leaves
  // the list empty.
  if (paths.empty() && !LocalFolder().empty()) paths.push_back(LocalFolder());
  return paths;
}

std::string TTransferCommands::RemoteDir() const {
  return c_.RemotePane.SelectedPath();
}

TNameCodec TTransferCommands::MainCodec() const {
  // Remote paths are shown with the name encoding of the main session.
  return TNameCodec(NameCodeOfIndex(c_.Sessions.Session(TSessionRole::Main).NameCode()));
}

bool TTransferCommands::Ctrl() const {
  // The keys as they are now: the last input event may be long past.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

void TTransferCommands::UpdateCommands() {
  // Without a main host, every command below is disabled.
  const bool host = !c_.MainHost().Host.empty();
  const std::vector<std::size_t> rows = remote_.SelectedRows();
  const TRemoteSelection selection = c_.RemotePane.Selection(rows);
  int files = 0;
  int dirs = 0;
  for (const TremoteFileData& entry : selection.Entries) {
    // Only files and directories are counted; entries of other kinds add to neither count.
    files += entry.Kind == rkFile;
    dirs += entry.Kind == rkDirectory;
  }
  const std::string localFolder = LocalFolder();
  // With rows selected, only those are downloaded. With none, the whole listed directory is, and
  // the hint names it.
  const bool canDownload = host && !selection.Dir.empty() && !localFolder.empty();
  atDownload_->setEnabled(canDownload);
  // Choosing a destination needs at least one selected row.
  atDownloadTo_->setEnabled(canDownload && !rows.empty());
  // Open, edit, send-to and code choice act on files, so at least one selected file is needed.
  atOpen_->setEnabled(host && files > 0);
  atEdit_->setEnabled(host && files > 0);
  pmSendTo_->setEnabled(host && files > 0);
  pmRemoteCode_->setEnabled(host && files > 0);
  QString downHint;
  if (canDownload) {
    if (rows.empty()) {
      downHint = Q("ダウンロード：") + ToQString(MainCodec().ToDisplay(selection.Dir));
    } else {
      downHint = Q("ダウンロード：");
      if (files > 0) downHint += QString::number(files) + Q("個のファイル ");
      // For example, two files and one directory give a hint naming both counts, with the local
      // folder on the next line.
      if (dirs > 0) downHint += QString::number(dirs) + Q("個のディレクトリ");
    }
    downHint += "\n" + ToQString(localFolder);
  }
  atDownload_->setToolTip(downHint);

  const std::vector<std::string> local = local_.SelectedPaths();
  // Upload needs a remote directory plus either a selection or a current local folder, the same
  // fallback LocalSelection uses.
  const bool canUpload = host && !RemoteDir().empty() && (!local.empty() || !localFolder.empty());
  atUpload_->setEnabled(canUpload);
  // Renaming acts on one real selected path, so the folder fallback does not count here.
  atUploadAs_->setEnabled(canUpload && !local.empty());
  pmLocalCode_->setEnabled(canUpload);
  QString upHint;
  if (canUpload) {
    if (local.empty()) {
      upHint = Q("アップロード：") + ToQString(localFolder);
    } else {
      int localFiles = 0;
      int localDirs = 0;
      for (const std::string& path : local)
        (QFileInfo(QFile::decodeName(path.c_str())).isDir() ? localDirs : localFiles)++;
      upHint = Q("アップロード：");
      if (localFiles > 0) upHint += QString::number(localFiles) + Q("個のファイル ");
      if (localDirs > 0) upHint += QString::number(localDirs) + Q("個のディレクトリ");
    }
    upHint += "\n" + ToQString(MainCodec().ToDisplay(RemoteDir()));
  }
  atUpload_->setToolTip(upHint);

  // Both sides whole: a remote directory and a local folder.
  const bool mirror = host && !RemoteDir().empty() && !localFolder.empty();
  // Each mirror direction also needs the matching one-way command to be possible.
  atMirrorDown_->setEnabled(mirror && canDownload);
  atMirrorUp_->setEnabled(mirror && canUpload);
}

// ---- the commands ----

void TTransferCommands::Download() {
  // The guard covers calls that do not come from an enabled action, such as DownloadQuickFile.
  // Ctrl held means the transfer is only queued.
  if (!atDownload_->isEnabled()) return;
  c_.DownloadItems(RemoteItems(), LocalFolder(), Ctrl());
}

// The file of a quick-connect address: selected alone and downloaded, once its listing shows.
void TTransferCommands::DownloadQuickFile(int row) {
  // A zero-delay timer defers the work until the event loop has run, after the view has taken the
  // new listing.
  QTimer::singleShot(0, this, [this, row] {
    QAbstractItemModel* model = remote_.List()->model();
    // A row past the end of the model is ignored.
    if (row >= model->rowCount()) return;
    remote_.List()->selectionModel()->select(
        model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UpdateCommands();
    Download();
  });
}

void TTransferCommands::Upload() {
  if (!atUpload_->isEnabled()) return;
  c_.UploadPaths(LocalSelection(), RemoteDir(), Ctrl());
}

void TTransferCommands::DownloadTo() {
  if (!atDownloadTo_->isEnabled()) return;
  const TMainController::TRemoteItems items = RemoteItems();
  // The most recent history entry is offered first, then the current local folder.
  const std::vector<std::string>& history = c_.FolderHistory.Entries();
  auto* dialog = new QFileDialog(&window_, Q("ダウンロード先を選択してください"),
                                 ToQString(history.empty() ? LocalFolder() : history.front()));
  dialog->setObjectName(QStringLiteral("dlgDownloadTo"));
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  // The dialog deletes itself on close. open() does not block, and the items captured above are
  // used even if the selection changes meanwhile.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QFileDialog::fileSelected, this, [this, items](const QString& folder) {
    // A folder chosen here always transfers at once, never only queued.
    c_.DownloadItems(items, QFile::encodeName(folder).toStdString(), false);
  });
  dialog->open();
}

void TTransferCommands::UploadAs() {
  const std::vector<std::string> local = local_.SelectedPaths();
  // Only the first selected path is uploaded under the new name.
  if (!atUploadAs_->isEnabled() || local.empty()) return;
  const std::string path = local.front();
  const std::string dir = RemoteDir();
  TfrmPrompt* prompt =
      AskTextDialog(&window_, "名前変更アップロード", "ホスト上での名前を入力してください", false,
                    [this, path, dir](const std::string& name) { c_.UploadAs(path, dir, name); });
  // The field starts with the local file name, fully selected, so typing replaces it.
  prompt->Edit()->setText(QFileInfo(QFile::decodeName(path.c_str())).fileName());
  prompt->Edit()->selectAll();
}

void TTransferCommands::OpenRemote() {
  const TMainController::TRemoteItems items = RemoteItems();
  // A directory opens as a double click opens it.
  const std::vector<std::size_t> rows = remote_.SelectedRows();
  // A single selected entry that is not a file is opened as the pane opens a row, instead of being
  // downloaded.
  if (rows.size() == 1 && !items.Entries.empty() && items.Entries[0].Kind != rkFile) {
    c_.RemotePane.OpenRow(rows[0]);
    return;
  }
  // No target is passed for a plain open.
  c_.DownloadAndOpen(items, TMainController::TAfterDownload::Open, "", LocalFolder());
}

void TTransferCommands::EditRemote() {
  c_.DownloadAndOpen(RemoteItems(), TMainController::TAfterDownload::Edit, "", LocalFolder());
}

// ---- drops ----

void TTransferCommands::ShowDropMenu(const QString& now, const QString& queued,
                                     std::function<void(bool queueOnly)> run) {
  // Any earlier drop menu is discarded before a new one is built.
  if (dropMenu_) dropMenu_->deleteLater();
  dropMenu_ = new QMenu(&window_);
  dropMenu_->setObjectName(QStringLiteral("pmDrop"));
  dropMenu_->setAttribute(Qt::WA_DeleteOnClose);
  // When offline or while Ctrl is held, the menu offers only the queued variant.
  const bool immediate = c_.Online() && !Ctrl();
  QAction* first = dropMenu_->addAction(immediate ? now : queued);
  first->setObjectName(QStringLiteral("atDropTransfer"));
  connect(first, &QAction::triggered, this, [this, first, run = std::move(run)] {
    // Only the queued captions contain 予約, so picking one queues only; Ctrl held at the moment of
    // choosing also queues.
    run(first->text().contains(Q("予約")) || Ctrl());
  });
  dropMenu_->addSeparator();
  // Cancel has no handler, so choosing it just closes the menu.
  dropMenu_->addAction(Q("キャンセル"))->setObjectName(QStringLiteral("atDropCancel"));
  // popup does not block, so the drop handler returns before any choice is made.
  dropMenu_->popup(QCursor::pos());
}

bool TTransferCommands::DropOnRemote(const QMimeData* data, const std::string& remoteDir,
                                     bool drop) {
  std::vector<std::string> paths = LocalFilesOf(data);
  // A drop is refused without local files, a target directory or a main host.
  if (paths.empty() || remoteDir.empty() || c_.MainHost().Host.empty()) return false;
  // A check-only call accepts the drop without showing the menu.
  if (!drop) return true;
  ShowDropMenu(Q("ここにアップロード(&P)"), Q("ここへのアップロード予約(&P)"),
               [this, paths = std::move(paths), remoteDir](bool queueOnly) {
                 c_.UploadPaths(paths, remoteDir, queueOnly);
               });
  return true;
}

bool TTransferCommands::DropOnLocal(const QMimeData* data, const std::string& localFolder,
                                    bool drop) {
  if (!data || localFolder.empty()) return false;
  const QByteArray bytes = data->data(QString::fromLatin1(kRemoteEntriesMime));
  const QList<QByteArray> head = bytes.split('\n');
  // The payload must have at least three newline-separated parts and start with the line Kaminex.
  if (head.size() < 3 || head[0] != "Kaminex") return false;
  if (!drop) return true;
  TMainController::TRemoteItems items;
  if (head[1] == "tree") {
    // The directory is everything after the first two lines. For Kaminex, tree and /pub/dir, at is
    // 7 + 4 + 2 = 13, and Dir becomes /pub/dir.
    const qsizetype at = head[0].size() + head[1].size() + 2;
    items.Dir = bytes.mid(at).toStdString();
  } else {
    // Other kinds take the remote pane's current selection rather than the payload. An empty
    // selection refuses the drop only at drop time.
    items = RemoteItems();
    if (items.Entries.empty()) return false;
  }
  ShowDropMenu(Q("ここにダウンロード(&G)"), Q("ここへのダウンロード予約(&G)"),
               [this, items = std::move(items), localFolder](bool queueOnly) {
                 // The items and folder are moved into the callback, so the transfer uses them as
                 // they were at drop time.
                 c_.DownloadItems(items, localFolder, queueOnly);
               });
  return true;
}

}  // namespace kaminex::ui
