/*
 * Builds the reservation window: a tool bar of queue commands and a row of shared switches sit
 * above a vertical splitter, which holds four tabs (three reservation lists and the connection
 * rows) over the sub-connection's log pane. Button handlers call into the controller's queue and
 * session objects. Queue notices, controller notices and session events come back through
 * subscriptions into the Show* methods, which set the widgets under QSignalBlocker so that
 * mirroring a state does not call the controller again. Settings live in rec_: LoadSettings fills
 * it from the ini and ApplySettings pushes it to the widgets. The splitter sizes wait for the
 * first show, and the destructor saves only when settings were loaded.
 */
#include "ui/TfrmSub.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QProcess>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "config/EConfigError.h"
#include "ui/DialogPlacement.h"
#include "ui/LogPaneView.h"
#include "ui/QtText.h"
#include "ui/TBookListModel.h"
#include "ui/TBookListView.h"
#include "ui/TConnectionListModel.h"

namespace kaminex::ui {
namespace {

constexpr const char* kTitleSuffix = " - 予約";
constexpr const char* kNotConnected = "未接続";
constexpr int kConnectionsTab = 3;
// An item's combo index is cast straight to TAfterQueue and back, so the order here is what ties
// each caption to its value.
constexpr std::array<const char*, 5> kAfterQueueItems = {"継続", "ホストから切断", "RAS切断",
                                                         "終了", "RAS切断・終了"};
// kLists, kListNames and kTabCaptions run in parallel: entry i is tab i, view i and model i.
// CurrentList relies on the tab index matching the position here.
constexpr std::array<TBookListKind, 3> kLists = {TBookListKind::Queue, TBookListKind::Unprocessed,
                                                 TBookListKind::Done};
// Object names of the three list views, given to each TBookListView in BuildLists in the same
// order as kLists.
constexpr std::array<const char*, 3> kListNames = {"lvSub", "lvSubError", "lvSubTrans"};
constexpr std::array<const char*, 3> kTabCaptions = {"予約", "未処理", "実行済み"};

// Looks the icon up by its freedesktop theme name and falls back to the style's standard pixmap
// when the theme has none.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

// View indexes views_ with this value, and views_ is built in kLists order, so it assumes each
// kind's numeric value equals its position in kLists.
std::size_t Index(TBookListKind list) {
  return static_cast<std::size_t>(list);
}

// The bytes are a local file name; decodeName turns them into a QString the way the file system
// encoding does, and the explicit size keeps every byte.
QString LocalPath(const std::string& bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Starts the program detached: it is not waited for, its result is ignored, and the path is one
// argument with no shell between.
void XdgOpen(const QString& path) {
  QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

}  // namespace

// The host is read even when the sub session is not connected. A connected session with an empty
// host name gets the not-connected caption as well.
std::string SubWindowTitle(const TSessionHub& sessions) {
  const std::string& name = sessions.Host(TSessionRole::Sub).HostName;
  if (!sessions.Connected(TSessionRole::Sub) || name.empty())
    return std::string(kNotConnected) + kTitleSuffix;
  return name + kTitleSuffix;
}

// A parentless Qt::Window makes this a top-level window of its own. The controller must outlive
// it, since the subscriptions and the destructor use it.
TfrmSub::TfrmSub(TMainController& controller) : QWidget(nullptr, Qt::Window), c_(controller) {
  setObjectName(QStringLiteral("frmSub"));
  // The main window alone ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowIcon(ThemeIcon("network-server", QStyle::SP_DriveNetIcon));
  // By default a double-click goes to the static OpenLocal; assigning another function changes
  // only what DoubleClicked calls.
  OnOpenLocal = &TfrmSub::OpenLocal;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  BuildButtons(layout);
  split_ = new QSplitter(Qt::Vertical, this);
  split_->setObjectName(QStringLiteral("ssLvSubLogSubSplitY"));
  split_->setChildrenCollapsible(false);
  layout->addWidget(split_, 1);
  BuildLists();
  reStatusSub_ = CreateLogPane("reStatusSub");
  split_->addWidget(reStatusSub_);
  // The list tabs take any extra height and the log pane keeps its size when the window grows.
  split_->setStretchFactor(0, 1);
  split_->setStretchFactor(1, 0);
  ShowLogPane(c_.App.Logs.reStatusSub, reStatusSub_);
  // Lines the sub log already holds are copied into the new pane so it starts complete.
  for (const TLogLine& line : c_.App.Logs.reStatusSub.Lines())
    AppendLogLine(reStatusSub_, line);

  // Subscribed only after every widget exists, because each handler touches widgets. Session
  // events only refresh the command states.
  queueNotices_ = c_.Queue.Subscribe([this](const TBookNotice& notice) { Notice(notice); });
  mainNotices_ = c_.SubscribeNotices([this](const TMainNotice& notice) { MainNotice(notice); });
  sessionEvents_ = c_.Sessions.Subscribe([this](const TSessionEvent&) { ShowCommands(); });
  // Until LoadSettings runs, rec_ holds its defaults, and ApplySettings raises any size below
  // 200x150.
  resize(rec_.Width, rec_.Height);
  // Each Show* call pulls the current state once; from then on the notices keep it current.
  ApplySettings();
  ShowCounts();
  ShowCommands();
  ShowOnline();
  ShowTitle();
}

TfrmSub::~TfrmSub() {
  // The sub log outlives this window, so its callbacks are cleared before the window goes.
  c_.App.Logs.reStatusSub.OnLineAdded = nullptr;
  c_.App.Logs.reStatusSub.OnCleared = nullptr;
  // Saving only after a load keeps a window that never read the ini from writing default values
  // over it.
  if (loaded_) SaveSettings();
}

// ---- building ----

QToolButton* TfrmSub::AddButton(QToolBar* bar, const char* name, const char* caption,
                                const QIcon& icon) {
  // Parented to the tool bar and added as a widget, so the bar can fold it into its extension menu
  // when it does not fit.
  auto* button = new QToolButton(bar);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(QString::fromUtf8(caption));
  button->setIcon(icon);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  bar->addWidget(button);
  return button;
}

QToolButton* TfrmSub::AddToggle(QHBoxLayout* row, const char* name, const char* hint) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromUtf8(hint));
  button->setCheckable(true);
  button->setAutoRaise(true);
  // The caller sets the icon: it is fixed for the sub-connection switch, and ShowOnline sets it
  // for the online switch.
  button->setIconSize(QSize(16, 16));
  row->addWidget(button);
  return button;
}

// The commands in a tool bar, which folds what does not fit into its extension menu (the
// window's default width is narrow); the after-queue choice and the check box below them.
void TfrmSub::BuildButtons(QVBoxLayout* layout) {
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("tbSub"));
  bar->setIconSize(QSize(16, 16));
  layout->addWidget(bar);
  sbGoButton_ =
      AddButton(bar, "sbGoButton", "実行", ThemeIcon("media-playback-start", QStyle::SP_MediaPlay));
  // Checkable so the button mirrors Queue.Going. Pressing it down sets going and posts a run;
  // releasing it only stops going.
  sbGoButton_->setCheckable(true);
  connect(sbGoButton_, &QToolButton::toggled, this, [this](bool down) {
    c_.Queue.SetGoing(down);
    if (down) c_.Queue.PostRun();
  });
  sbAllGo_ = AddButton(bar, "sbAllGo", "全実行",
                       ThemeIcon("media-seek-forward", QStyle::SP_MediaSeekForward));
  connect(sbAllGo_, &QToolButton::clicked, this, [this] { c_.Queue.RunAll(); });
  sbReQueue_ =
      AddButton(bar, "sbReQueue", "再予約", ThemeIcon("edit-redo", QStyle::SP_BrowserReload));
  connect(sbReQueue_, &QToolButton::clicked, this, &TfrmSub::Requeue);
  sbDelete_ = AddButton(bar, "sbDelete", "削除", ThemeIcon("edit-delete", QStyle::SP_TrashIcon));
  connect(sbDelete_, &QToolButton::clicked, this, &TfrmSub::DeleteSelected);
  sbDeleteAll_ = AddButton(bar, "sbDeleteAll", "全削除",
                           ThemeIcon("edit-clear-all", QStyle::SP_DialogDiscardButton));
  connect(sbDeleteAll_, &QToolButton::clicked, this, &TfrmSub::DeleteAll);
  sbSubAbort_ =
      AddButton(bar, "sbSubAbort", "中断", ThemeIcon("process-stop", QStyle::SP_BrowserStop));
  connect(sbSubAbort_, &QToolButton::clicked, this, [this] { c_.Queue.AbortSub(); });
  // The button takes this action as its default action, so the action's text, icon and enabled
  // state drive the button. ShowCommands enables the action, and the empty icon on the button is
  // replaced by the action's.
  atSubDisconnect_ = new QAction(ThemeIcon("network-offline", QStyle::SP_DialogCancelButton),
                                 QString::fromUtf8("切断"), this);
  atSubDisconnect_->setObjectName(QStringLiteral("atSubDisconnect"));
  connect(atSubDisconnect_, &QAction::triggered, this, [this] { c_.Queue.DisconnectSub(); });
  sbSubDisconnect_ = AddButton(bar, "sbSubDisconnect", "切断", QIcon());
  sbSubDisconnect_->setDefaultAction(atSubDisconnect_);

  // The two switches the main window shares, beside the after-queue choice.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  layout->addLayout(row);
  sbSubOnLine_ = AddToggle(row, "sbSubOnLine", "オンライン");
  connect(sbSubOnLine_, &QToolButton::toggled, this, [this](bool on) {
    // Nothing happens when the switch already matches the controller, so no extra run is posted
    // when the state comes back from elsewhere.
    if (on == c_.Online()) return;
    c_.SetOnline(on);
    c_.Queue.PostRun();
  });
  sbSubUseThread_ = AddToggle(row, "sbSubUseThread", "副接続使用");
  sbSubUseThread_->setIcon(ThemeIcon("network-workgroup", QStyle::SP_DriveNetIcon));
  // Set before the connect below, so the initial state does not go through SetUseSubConnect.
  sbSubUseThread_->setChecked(c_.App.Layout.UseSubConnect);
  connect(sbSubUseThread_, &QToolButton::toggled, this, &TfrmSub::SetUseSubConnect);
  cbAfterQueue_ = new QComboBox(this);
  cbAfterQueue_->setObjectName(QStringLiteral("cbAfterQueue"));
  for (const char* item : kAfterQueueItems)
    cbAfterQueue_->addItem(QString::fromUtf8(item));
  // The index is set before the connect, so filling the combo does not write back to the queue.
  cbAfterQueue_->setCurrentIndex(static_cast<int>(c_.Queue.AfterQueue()));
  connect(cbAfterQueue_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1 (no current item) is ignored.
    if (index >= 0) c_.Queue.SetAfterQueue(static_cast<TAfterQueue>(index));
  });
  row->addWidget(cbAfterQueue_);
  ckOpenByDblClick_ =
      new QCheckBox(QString::fromUtf8("ダブルクリックでローカルファイル開く"), this);
  ckOpenByDblClick_->setObjectName(QStringLiteral("ckOpenByDblClick"));
  // Writes rec_ directly, so the choice is saved with the settings. DoubleClicked reads the box
  // itself.
  connect(ckOpenByDblClick_, &QCheckBox::toggled, this,
          [this](bool on) { rec_.OpenByDblClick = on; });
  row->addWidget(ckOpenByDblClick_);
  row->addStretch(1);
}

void TfrmSub::BuildLists() {
  tabs_ = new QTabWidget(split_);
  tabs_->setObjectName(QStringLiteral("pcSub"));
  tabs_->setDocumentMode(true);
  // Tabs 0 to 2 are the lists in kLists order; the connection rows follow as tab 3.
  for (std::size_t i = 0; i < kLists.size(); ++i) {
    // The window owns the models; the views are Qt children of tabs_ and refer to their model.
    models_[i] = std::make_unique<TBookListModel>(c_.Queue, kLists[i]);
    views_[i] = new TBookListView(*models_[i], kListNames[i], tabs_);
    TBookListView* view = views_[i];
    connect(view, &QAbstractItemView::doubleClicked, this,
            [this, view](const QModelIndex& index) { DoubleClicked(view, index); });
    // Left blank here; ShowCounts writes the caption with its count.
    tabs_->addTab(view, QString());
  }
  connections_ = std::make_unique<TConnectionListModel>(c_.Sessions, c_.Queue);
  auto* rows = new QTreeView(tabs_);
  rows->setObjectName(QStringLiteral("lvSubConnectItem"));
  rows->setModel(connections_.get());
  rows->setRootIsDecorated(false);
  rows->setUniformRowHeights(true);
  rows->setAllColumnsShowFocus(true);
  rows->setSelectionBehavior(QAbstractItemView::SelectRows);
  rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  rows->setColumnWidth(0, 140);
  rows->setColumnWidth(1, 140);
  tabs_->addTab(rows, QString::fromUtf8("接続データ"));
  split_->addWidget(tabs_);
  // Connected after every tab is added, so the first addTab's change from -1 to 0 does not reach
  // TabChanged; shownTab_ already starts at 0.
  connect(tabs_, &QTabWidget::currentChanged, this, &TfrmSub::TabChanged);
}

// ---- settings ----

void TfrmSub::LoadSettings() {
  rec_ = LoadSubWindow(c_.App.Ini);
  loaded_ = true;
  ApplySettings();
}

void TfrmSub::ApplySettings() {
  // A stored size that is too small still gives a usable window, e.g. 0x0 becomes 200x150.
  resize(std::max(rec_.Width, 200), std::max(rec_.Height, 150));
  PlaceDialog(this, rec_.Pos);
  // Before the first show the splitter has no real height, so showEvent applies the split then.
  if (shownOnce_) ApplySplit();
  for (TBookListView* view : views_)
    view->SetColumnWidths(rec_.lvSubColumn);
  // Blocked so that loading the value does not run the toggled handler.
  const QSignalBlocker block(ckOpenByDblClick_);
  ckOpenByDblClick_->setChecked(rec_.OpenByDblClick);
}

// Once the window has its final layout: before that the splitter's height is not known.
void TfrmSub::ApplySplit() {
  // Gives the first pane the stored height and the rest to the log, at least 1 pixel. For example,
  // height 400, handle 5 and a stored 300 give {300, 95}; a stored 500 gives {500, 1}.
  const int whole = split_->height() - split_->handleWidth();
  split_->setSizes({rec_.ssLvSubLogSubSplitY, std::max(whole - rec_.ssLvSubLogSubSplitY, 1)});
}

void TfrmSub::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  // Only in front of the main window: not over a dialog, nor when another program is active.
  if (!c_.App.Options.MouseMoveFormChange ||
      qobject_cast<QMainWindow*>(QApplication::activeWindow()) == nullptr)
    return;
  raise();
  activateWindow();
}

void TfrmSub::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  ApplySplit();
}

void TfrmSub::SaveSettings() {
  TBookListKind list = TBookListKind::Queue;
  // Widths come from the current list, or from the Queue list when the connection tab is current.
  rec_.lvSubColumn = View(CurrentList(list) ? list : TBookListKind::Queue)->ColumnWidths();
  rec_.Pos = DialogPosOf(this);
  rec_.Width = width();
  rec_.Height = height();
  // Before any show the splitter size means nothing, so the stored value is kept.
  if (shownOnce_) rec_.ssLvSubLogSubSplitY = split_->sizes().value(0);
  try {
    // "Visible" stays as the main window wrote it.
    rec_.Visible = LoadSubWindow(c_.App.Ini).Visible;
    // An EConfigError from reading or writing goes to the main log in red and does not leave this
    // method, which the destructor also calls.
    SaveSubWindow(c_.App.Ini, rec_);
  } catch (const EConfigError& e) {
    c_.App.Logs.MainMessage(e.what(), clLogRed);
  }
}

void TfrmSub::ShowAtStart() {
  if (!rec_.Visible) return;
  // The attribute is set only around this show(), so later shows such as ShowAndRaise activate the
  // window again.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void TfrmSub::ShowAndRaise() {
  show();
  raise();
  activateWindow();
}

// ---- lists ----

bool TfrmSub::CurrentList(TBookListKind& list) const {
  const int index = tabs_->currentIndex();
  // Returns false on the connection tab (index 3) or when no tab is current (-1), and leaves the
  // caller's value as it was.
  if (index < 0 || index >= static_cast<int>(kLists.size())) return false;
  list = kLists[static_cast<std::size_t>(index)];
  return true;
}

TBookListView* TfrmSub::View(TBookListKind list) const {
  return views_[Index(list)];
}

void TfrmSub::Requeue() {
  TBookListKind list = TBookListKind::Queue;
  // Re-queueing applies only to the Unprocessed and Done lists.
  if (CurrentList(list) && list != TBookListKind::Queue) c_.Queue.Requeue(list);
}

void TfrmSub::DeleteSelected() {
  TBookListKind list = TBookListKind::Queue;
  if (CurrentList(list)) c_.Queue.DeleteSelected(list);
}

void TfrmSub::DeleteAll() {
  TBookListKind list = TBookListKind::Queue;
  if (CurrentList(list)) c_.Queue.DeleteAll(list);
}

void TfrmSub::TabChanged(int index) {
  // The widths the user set on the list just left hold for all three.
  if (shownTab_ >= 0 && shownTab_ < static_cast<int>(kLists.size())) {
    // The tab just left is read before shownTab_ moves on, so those widths are the user's latest.
    rec_.lvSubColumn = views_[static_cast<std::size_t>(shownTab_)]->ColumnWidths();
    for (TBookListView* view : views_)
      view->SetColumnWidths(rec_.lvSubColumn);
  }
  shownTab_ = index;
  ShowCommands();
}

void TfrmSub::DoubleClicked(TBookListView* view, const QModelIndex& index) {
  const TBookListItemData* item = view->Model().Item(index.row());
  // Nothing happens for a row without an item or when OnOpenLocal has been emptied.
  if (item == nullptr || !OnOpenLocal) return;
  const std::string path = BookLocalPath(*item);
  std::error_code ec;
  // The error_code overload returns false instead of throwing, so missing paths, folders and
  // unreadable paths do nothing.
  if (!std::filesystem::is_regular_file(path, ec)) return;
  // A checked box opens the file; an unchecked one shows it in its folder.
  OnOpenLocal(path, ckOpenByDblClick_->isChecked() ? TLocalOpen::Open : TLocalOpen::ShowInFolder);
}

// The file manager is asked over D-Bus to show the file selected; without one that answers,
// the folder is opened the desktop's way. Arguments go as a vector: no shell sees the name.
void TfrmSub::OpenLocal(const std::string& path, TLocalOpen how) {
  const QString file = LocalPath(path);
  if (how == TLocalOpen::Open) return XdgOpen(file);
  const QString folder = QFileInfo(file).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus, the folder is opened directly.
  if (!bus.isConnected()) return XdgOpen(folder);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of file URIs and a startup id; the id is left empty.
  call << QStringList{QUrl::fromLocalFile(file).toString()} << QString();
  // Parented to the application, not to a window, because OpenLocal is static; the watcher deletes
  // itself once the reply arrives.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* w) {
                     // An error reply, for example when no file manager serves the name, falls
                     // back to opening the folder.
                     if (w->isError()) XdgOpen(folder);
                     w->deleteLater();
                   });
}

// ---- what the queue and the controller say ----

void TfrmSub::Notice(const TBookNotice& notice) {
  switch (notice.Kind) {
    case TBookNoticeKind::Go: {
      // Blocked so that mirroring the queue's state does not call SetGoing or PostRun again.
      const QSignalBlocker block(sbGoButton_);
      sbGoButton_->setChecked(c_.Queue.Going());
      break;
    }
    case TBookNoticeKind::AfterQueue: {
      const QSignalBlocker block(cbAfterQueue_);
      cbAfterQueue_->setCurrentIndex(static_cast<int>(c_.Queue.AfterQueue()));
      break;
    }
    case TBookNoticeKind::Inserted:
    case TBookNoticeKind::Removed:
    case TBookNoticeKind::Reset:
      // Inserts, removals and resets only change the tab counts, and PostCounts batches those.
      PostCounts();
      break;
    default:
      break;
  }
}

void TfrmSub::MainNotice(const TMainNotice& notice) {
  switch (notice.Kind) {
    case TMainNoticeKind::Titles:
      ShowTitle();
      // Commands are refreshed along with the title so the disconnect action follows the queue's
      // current CanDisconnectSub.
      ShowCommands();
      break;
    case TMainNoticeKind::Online:
      ShowOnline();
      break;
    default:
      break;
  }
}

// Once per turn of the loop: a planner adding thousands of reservations relays the tab bar
// once, not once per reservation.
void TfrmSub::PostCounts() {
  // The flag keeps a single pending refresh. For example, 1000 inserts in one turn give one
  // ShowCounts. With this as the context, a window destroyed first drops the call.
  if (countsPosted_) return;
  countsPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    countsPosted_ = false;
    ShowCounts();
  });
}

void TfrmSub::ShowCounts() {
  // Tab i gets the caption and count of list i, e.g. "予約 (12)".
  for (std::size_t i = 0; i < kLists.size(); ++i)
    tabs_->setTabText(static_cast<int>(i),
                      QString::fromUtf8(kTabCaptions[i]) +
                          QStringLiteral(" (%1)").arg(c_.Queue.Count(kLists[i])));
}

void TfrmSub::ShowCommands() {
  TBookListKind list = TBookListKind::Queue;
  const bool onList = CurrentList(list);
  // Every command is off on the connection tab.
  sbReQueue_->setEnabled(onList && list != TBookListKind::Queue);
  sbDelete_->setEnabled(onList);
  sbDeleteAll_->setEnabled(onList);
  atSubDisconnect_->setEnabled(c_.Queue.CanDisconnectSub());
}

void TfrmSub::ShowOnline() {
  const bool on = c_.Online();
  // Blocked so that showing the state does not call SetOnline and post a run.
  const QSignalBlocker block(sbSubOnLine_);
  sbSubOnLine_->setChecked(on);
  sbSubOnLine_->setIcon(on ? ThemeIcon("network-transmit-receive", QStyle::SP_DriveNetIcon)
                           : ThemeIcon("network-offline", QStyle::SP_BrowserStop));
}

void TfrmSub::ShowTitle() {
  setWindowTitle(ToQString(SubWindowTitle(c_.Sessions)));
}

void TfrmSub::SetUseSubConnect(bool on) {
  {
    const QSignalBlocker block(sbSubUseThread_);
    sbSubUseThread_->setChecked(on);
  }
  // Returning on no change keeps the main window and this one from echoing the signal back and
  // forth and posting extra runs.
  if (c_.App.Layout.UseSubConnect == on) return;
  c_.App.Layout.UseSubConnect = on;
  c_.Queue.PostRun();
  emit UseSubConnectChanged(on);
}

}  // namespace kaminex::ui
