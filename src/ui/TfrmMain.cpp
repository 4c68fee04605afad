/*
 * Main window that nests a remote pane, a local pane and two log panes in splitters, adds menus
 * and a server tool bar, and wires everything to the shared controller c_ through callbacks and
 * notice subscriptions. The constructor only builds widgets and hooks. Start() runs the
 * controller's start-up and sets shutDown_, so from then on the destructor saves geometry and
 * columns and calls Shutdown. Layout goes through arrangement_: menu actions change it,
 * SyncWindowMenu copies its state to the check marks, ApplyLayout sizes the splitters from its
 * plan, and StoreSplitters feeds dragged sizes back. Closing may first ask for confirmation, then
 * saves the sub window's visibility and closes the connections.
 */
#include "ui/TfrmMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "config/EConfigError.h"
#include "config/HistoryLists.h"
#include "config/HostColumns.h"
#include "config/HostConnect.h"
#include "config/OptionsStore.h"
#include "config/QuickConnect.h"
#include "config/StartupConnection.h"
#include "textconv/SjisUnicode.h"
#include "ui/LogPaneView.h"
#include "ui/QtText.h"
#include "ui/THistoryPathBox.h"
#include "ui/TLocalPane.h"
#include "ui/TPaneFonts.h"
#include "ui/TRemotePaneView.h"
#include "ui/TSplash.h"
#include "ui/TStatusPanels.h"
#include "ui/TTransferCommands.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmCode.h"
#include "ui/TfrmConf.h"
#include "ui/TfrmConnect.h"
#include "ui/TfrmGoto.h"
#include "ui/TfrmOption.h"
#include "ui/TfrmPrompt.h"
#include "ui/TfrmQConnect.h"
#include "ui/TfrmSub.h"

namespace kaminex::ui {

// KAMINEX_VERSION is joined as a string literal; the constructor writes this banner into the
// status log.
std::string VersionBanner() {
  return std::string("Kaminex Version ") + KAMINEX_VERSION + " for Linux";
}

// The history callback reads plLocal_ only when it is called, so it is safe to hand over here
// although BuildPanes creates the pane later.
TfrmMain::TfrmMain(TMainController& controller, QWidget* parent)
    : QMainWindow(parent),
      c_(controller),
      localHistory_(c_.FolderHistory,
                    [this](const std::string& folder) { plLocal_->OpenFolder(folder); }) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowIcon(QIcon::fromTheme(QStringLiteral("kaminex"),
                                 QIcon::fromTheme(QStringLiteral("network-server"))));
  BuildPanes();
  // sub_ must exist before BuildMenus, whose queue menu connects to its UseSubConnectChanged
  // signal.
  sub_ = std::make_unique<TfrmSub>(c_);
  BuildMenus();
  sbMain_ = new TStatusPanels(c_.App.StatusBar, this);
  statusBar()->addWidget(sbMain_, 1);
  InstallCertificateHandlers();
  ShowLogPane(c_.App.Logs.reStatus, reStatus_);
  ShowLogPane(c_.App.Logs.reLog, reLog_);
  c_.App.Logs.AddProtocolLine(VersionBanner(), clLogBlack, &c_.App.Logs.reStatus);
  // Both subscriptions are kept in members, and the destructor resets them first so no notice
  // reaches a window that is being torn down.
  mainNotices_ = c_.SubscribeNotices([this](const TMainNotice& notice) { Notice(notice); });
  queueNotices_ = c_.Queue.Subscribe([this](const TBookNotice& notice) { QueueNotice(notice); });
  c_.Sessions.SetPromptHandler([this](TSessionRole, const std::string& caption,
                                      const std::string& prompt, bool secret,
                                      TSessionOwner::TTextAnswer answer) {
    AskText(caption, prompt, secret, std::move(answer));
  });
  // Overwrite questions are answered through this window's Ask(); the destructor clears this again
  // before the window goes.
  c_.Overwrite.SetQuestion(this);
  resize(900, 640);
  TitlesChanged();
}

// Every hook into the controller is removed first. The saving and Shutdown below run only when
// Start() has run, since shutDown_ is set there.
TfrmMain::~TfrmMain() {
  mainNotices_.Reset();
  queueNotices_.Reset();
  c_.Sessions.SetPromptHandler(nullptr);
  CloseCertificateQuestions();
  c_.Overwrite.SetQuestion(nullptr);
  // A download that finishes after the window has gone opens nothing through it.
  c_.Planner.SetServices({});
  if (!shutDown_) return;
  sub_.reset();
  StoreGeometry();
  StoreColumnWidths();
  // What the host manager shows belongs to the tree, which the shutdown writes last.
  if (hostManager_) hostManager_->Commit();
  c_.Shutdown();
}

// Runs the controller's start-up with the command line, then fills the window from the restored
// settings. The order below matters: geometry comes before the layout and the column fitting that
// depend on it.
void TfrmMain::Start(const std::vector<std::string>& args, const std::string& programDir,
                     TSplash* splash) {
  splash_ = splash;
  const TCommandLine line = c_.Start(args, programDir);
  // Read before RestoreGeometry, which chooses between the stored place and a first-start fit on
  // this flag.
  sizeStored_ = WindowSizeStored(c_.App.Ini);
  // From here on the destructor saves settings and shuts the controller down, and OpenLocalFolder
  // notices are honoured.
  shutDown_ = true;
  plLocal_->SetSort(c_.App.Layout.lvLocalSortColIndex, c_.App.Layout.LocalSortArray);
  // Linux users start from their home folder; the temporary folder keeps its other uses.
  plLocal_->SetDefaultFolder(HomeFolder());
  plLocal_->PathBox()->SetHistory(&c_.FolderHistory);
  ConnectLocalPane();
  // No start folder on the command line falls back to the home folder.
  plLocal_->OpenFolder(line.LocalStartDir.empty() ? HomeFolder() : line.LocalStartDir);
  RestoreGeometry();
  ApplyFonts();
  SyncWindowMenu();
  ApplyLayout();
  ApplyColumnWidths();
  // FitColumns acts only when FitToScreen marked a first start; it then overrides the widths that
  // ApplyColumnWidths has just set.
  FitColumns();
  sub_->LoadSettings();
  // A -1 default means Sub/Width is absent, so the queue window is moved beside the main window
  // only when neither window has a stored size.
  if (!sizeStored_ && c_.App.Ini.ReadInteger("Sub", "Width", -1) < 0) PlaceSubBesideMain();
  miServerUsethread_->setChecked(c_.App.Layout.UseSubConnect);
  // setChecked emits toggled only on a change, so the sub window is told the stored setting
  // directly as well.
  sub_->SetUseSubConnect(c_.App.Layout.UseSubConnect);
  miOpAlsoUseMain_->setChecked(c_.App.Flags.AlsoUseMain);
  ShowAfterQueue();
  TitlesChanged();
}

// ---- building ----

void TfrmMain::BuildPanes() {
  // spFileMisc_ stacks the file area (spPanes_) over the log area (spLog_). spPanes_ holds the
  // remote splitter plHost_, with tree and list, and the local pane with its own splitter.
  spFileMisc_ = new QSplitter(Qt::Vertical, this);
  spFileMisc_->setObjectName(QStringLiteral("spFileMisc"));
  spPanes_ = new QSplitter(Qt::Vertical, spFileMisc_);
  spPanes_->setObjectName(QStringLiteral("spPanes"));
  plHost_ = new QSplitter(Qt::Horizontal, spPanes_);
  plHost_->setObjectName(QStringLiteral("plHost"));
  remoteView_ = new TRemotePaneView(c_, plHost_);
  plHostTree_ = remoteView_->Tree();
  plHostList_ = remoteView_->ListPanel();
  plHost_->addWidget(plHostTree_);
  plHost_->addWidget(plHostList_);
  plLocal_ = new TLocalPane(c_.LocalPane, spPanes_);
  spPanes_->addWidget(plLocal_);
  localSplit_ = plLocal_->Splitter();
  plLocalTree_ = plLocal_->Tree();
  spLog_ = new QSplitter(Qt::Horizontal, spFileMisc_);
  spLog_->setObjectName(QStringLiteral("plMisc"));
  reStatus_ = CreateLogPane("reStatus");
  reLog_ = CreateLogPane("reLog");
  spLog_->addWidget(reStatus_);
  spLog_->addWidget(reLog_);
  // On resizing, the file area takes three parts of the extra height for the logs' one.
  spFileMisc_->setStretchFactor(0, 3);
  spFileMisc_->setStretchFactor(1, 1);
  // No pane can be dragged down to nothing, and every drag reports which splitter moved so
  // StoreSplitters knows what to record.
  for (QSplitter* s : {spFileMisc_, spPanes_, plHost_, localSplit_, spLog_}) {
    s->setChildrenCollapsible(false);
    connect(s, &QSplitter::splitterMoved, this, [this, s] { StoreSplitters(s); });
  }
  setCentralWidget(spFileMisc_);
}

// The object name is how findChild later finds an action, as the tool bar does for tbAbortMain.
QAction* TfrmMain::AddAction(QMenu* menu, const char* name, const char* caption, bool checkable) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  action->setCheckable(checkable);
  menu->addAction(action);
  return action;
}

void TfrmMain::BuildMenus() {
  QMenu* server = menuBar()->addMenu(QString::fromUtf8("サーバー(&S)"));
  server->setObjectName(QStringLiteral("miServer"));
  QAction* manager = AddAction(server, "atServerConnect", "設定(&C)...");
  manager->setIcon(QIcon::fromTheme(QStringLiteral("network-server")));
  manager->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
  connect(manager, &QAction::triggered, this, &TfrmMain::OpenHostManager);
  QAction* quick = AddAction(server, "atServerQuick", "クイック接続(&Q)...");
  quick->setIcon(QIcon::fromTheme(QStringLiteral("go-jump")));
  quick->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
  connect(quick, &QAction::triggered, this, [this] { OpenQuickConnect(); });
  atDisconnect_ = AddAction(server, "atServerDisconnect", "切断(&D)");
  atDisconnect_->setIcon(QIcon::fromTheme(QStringLiteral("network-offline")));
  connect(atDisconnect_, &QAction::triggered, this, &TfrmMain::Disconnect);
  atOnline_ = AddAction(server, "atOnline", "オンライン(&R)", true);
  atOnline_->setChecked(true);
  // The early return stops a loop: OnlineChanged sets the check from the controller, and that
  // toggle must not call SetOnline again. A real change also asks the queue to run again.
  connect(atOnline_, &QAction::toggled, this, [this](bool on) {
    if (on == c_.Online()) return;
    c_.SetOnline(on);
    c_.Queue.PostRun();
  });
  // The abort and sub-connection actions made here must exist before the tool bar below picks them
  // up.
  BuildQueueMenu(server);
  server->addSeparator();
  connect(AddAction(server, "miOption", "設定(&O)..."), &QAction::triggered, this,
          &TfrmMain::OpenOptions);
  connect(AddAction(server, "atTrustedCerts", "信頼した証明書(&T)..."), &QAction::triggered, this,
          &TfrmMain::OpenTrustedCerts);
  server->addSeparator();
  QAction* quit = AddAction(server, "atQuit", "終了(&X)");
  quit->setShortcut(QKeySequence::Quit);
  quit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* window = menuBar()->addMenu(QString::fromUtf8("ウィンドウ(&W)"));
  window->setObjectName(QStringLiteral("miWindow"));
  QMenu* remote = window->addMenu(QString::fromUtf8("リモート(&R)"));
  atWindowRemote_ = AddAction(remote, "atWindowRemote", "表示する(&D)", true);
  atWindowRemoteTree_ = AddAction(remote, "atWindowRemoteTree", "リモートツリー(&T)", true);
  QMenu* local = window->addMenu(QString::fromUtf8("ローカル(&L)"));
  atWindowLocal_ = AddAction(local, "atWindowLocal", "表示する(&D)", true);
  atWindowLocalTree_ = AddAction(local, "atWindowLocalTree", "ローカルツリー(&E)", true);
  connect(atWindowRemote_, &QAction::triggered, this, [this] { TogglePane(TPaneSwitch::Remote); });
  connect(atWindowLocal_, &QAction::triggered, this, [this] { TogglePane(TPaneSwitch::Local); });
  connect(atWindowRemoteTree_, &QAction::triggered, this,
          [this] { TogglePane(TPaneSwitch::RemoteTree); });
  connect(atWindowLocalTree_, &QAction::triggered, this,
          [this] { TogglePane(TPaneSwitch::LocalTree); });
  window->addSeparator();
  atWindowUD_ = AddAction(window, "atWindowUD", "上下に配置(&U)", true);
  atWindowLR_ = AddAction(window, "atWindowLR", "左右に配置(&H)", true);
  atWindowRL_ = AddAction(window, "atWindowRL", "右左に配置(&J)", true);
  connect(atWindowUD_, &QAction::triggered, this, [this] { ChooseArrangement(TArrangement::UD); });
  connect(atWindowLR_, &QAction::triggered, this, [this] { ChooseArrangement(TArrangement::LR); });
  connect(atWindowRL_, &QAction::triggered, this, [this] { ChooseArrangement(TArrangement::RL); });
  window->addSeparator();
  QMenu* logs = window->addMenu(QString::fromUtf8("ログ(&G)"));
  miWindowLogDisp_ = AddAction(logs, "miWindowLogDisp", "表示する(&D)", true);
  miWindowLogLR_ = AddAction(logs, "miWindowLogLR", "左右入れ替え(&L)", true);
  miTrace_ = AddAction(logs, "miTrace", "トレース(&T)", true);
  connect(miWindowLogDisp_, &QAction::triggered, this, [this] {
    arrangement_.ToggleLogArea();
    SyncWindowMenu();
    ApplyLayout();
  });
  connect(miWindowLogLR_, &QAction::triggered, this, [this] {
    arrangement_.ToggleLogSides();
    SyncWindowMenu();
    ApplyLayout();
  });
  connect(miTrace_, &QAction::toggled, this, [this](bool on) { c_.App.Flags.Trace = on; });
  QMenu* tools = window->addMenu(QString::fromUtf8("ツールバー(&B)"));
  miWindowToolServer_ = AddAction(tools, "miWindowToolServer", "サーバー(&S)", true);

  tbarServer_ = addToolBar(QString::fromUtf8("サーバー"));
  tbarServer_->setObjectName(QStringLiteral("tbarServer"));
  tbarServer_->addAction(manager);
  tbarServer_->addAction(quick);
  tbarServer_->addAction(atDisconnect_);
  tbarServer_->addSeparator();
  // Found by the object name given in BuildQueueMenu.
  tbarServer_->addAction(findChild<QAction*>(QStringLiteral("tbAbortMain")));
  tbarServer_->addAction(miServerUsethread_);
  // The choice is written to the layout, from which SyncWindowMenu restores it.
  connect(miWindowToolServer_, &QAction::toggled, this, [this](bool on) {
    c_.App.Layout.tbarServerVisible = on;
    tbarServer_->setVisible(on);
  });

  menuBar()->addMenu(remoteView_->CommandMenu());
  remoteView_->LocalFolder = [this] { return plLocal_->CurrentFolder(); };
  // Needs remoteView_'s context menus, which exist by now.
  AddHistoryMenus();
  QMenu* remoteMenu = remoteView_->CommandMenu();
  remoteMenu->addSeparator();
  QAction* gotoAction = AddAction(remoteMenu, "atRemoteGoto", "カレントの変更(&G)...");
  gotoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
  connect(gotoAction, &QAction::triggered, this, &TfrmMain::OpenGoto);
  // Created after both panes; until then TitlesChanged skips it because transfers_ is still null.
  transfers_ = new TTransferCommands(c_, *this, *remoteView_, *plLocal_);
  // Cleared again in the destructor so that a late download does not reach a destroyed window.
  c_.Planner.SetServices(TransferServices());

  QMenu* help = menuBar()->addMenu(QString::fromUtf8("ヘルプ(&H)"));
  QAction* manual = AddAction(help, "miManual", "説明書(&M)");
  manual->setShortcut(QKeySequence::HelpContents);
  connect(manual, &QAction::triggered, this, &TfrmMain::OpenManual);
  connect(AddAction(help, "miAbout", "バージョン情報(&V)..."), &QAction::triggered, this,
          &TfrmMain::ShowAbout);
}

// Opening a downloaded file: the desktop's program for its type, or a program of ours, each
// started on its own (never through a shell).
TTransferPlannerServices TfrmMain::TransferServices() {
  // OpenFile hands the file to the desktop; StartProgram launches the given program with the file
  // as its one argument and the file's folder as its working folder, and logs a red message if the
  // start fails.
  TTransferPlannerServices services;
  services.OpenFile = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
  };
  services.StartProgram = [this](const std::string& program, const std::string& path) {
    const QString file = QFile::decodeName(path.c_str());
    if (!QProcess::startDetached(QFile::decodeName(program.c_str()), {file},
                                 QFileInfo(file).absolutePath()))
      c_.App.Logs.MainMessage("起動できません： " + program, clLogRed);
  };
  return services;
}

// ---- layout ----

// Outer splitters first: sizing one resizes the splitters inside it.
void TfrmMain::ApplyLayout() {
  // split gives the first child `first` pixels and the rest, at least 1, to the second. For
  // example, a vertical splitter 600 high with a 5-pixel handle and first 400 gets {400, 195}; a
  // first larger than the whole leaves 1 and Qt scales.
  const TWindowPlan plan = arrangement_.Plan();
  const auto split = [](QSplitter* s, int first) {
    // The handle takes its width from the whole; sizes that add up to more are scaled.
    const int whole =
        (s->orientation() == Qt::Vertical ? s->height() : s->width()) - s->handleWidth();
    s->setSizes({first, std::max(whole - first, 1)});
  };
  spLog_->setVisible(plan.LogVisible);
  // The file area height is applied only while the log area is shown.
  if (plan.LogVisible) split(spFileMisc_, plan.FileAreaHeight);
  spPanes_->setOrientation(plan.Vertical ? Qt::Vertical : Qt::Horizontal);
  // insertWidget at 0 moves an existing child to the front, so the pane order follows LocalFirst
  // without adding anything.
  spPanes_->insertWidget(0, plan.LocalFirst ? static_cast<QWidget*>(plLocal_) : plHost_);
  plHost_->setVisible(plan.RemoteVisible);
  plLocal_->setVisible(plan.LocalVisible);
  if (plan.RemoteVisible && plan.LocalVisible) split(spPanes_, plan.PaneSplit);
  plHostTree_->setVisible(plan.RemoteTree);
  plLocalTree_->setVisible(plan.LocalTree);
  split(plHost_, plan.RemoteTreeWidth);
  split(localSplit_, plan.LocalTreeWidth);
  // With the message log on the left, reLog_ comes first and the protocol log reStatus_ is second.
  // The first size is then the width minus ProtocolLogWidth, e.g. 800 − 300 = 500.
  spLog_->insertWidget(0, plan.MessageLogLeft ? reLog_ : reStatus_);
  split(spLog_,
        plan.MessageLogLeft ? spLog_->width() - plan.ProtocolLogWidth : plan.ProtocolLogWidth);
}

// Copies the stored layout and arrangement into the check marks. setChecked fires no triggered
// signal, so the pane and arrangement actions stay quiet; the toggled handlers here write back the
// value they were given.
void TfrmMain::SyncWindowMenu() {
  const TMainLayoutRec& l = c_.App.Layout;
  atWindowRemote_->setChecked(l.miWindowRemote);
  atWindowLocal_->setChecked(l.miWindowLocal);
  atWindowRemoteTree_->setChecked(l.miWindowRemoteTree);
  atWindowLocalTree_->setChecked(l.miWindowLocalTree);
  // Whether a tree switch is enabled depends on the current arrangement.
  atWindowRemoteTree_->setEnabled(arrangement_.TreeSwitchEnabled(TPaneSwitch::RemoteTree));
  atWindowLocalTree_->setEnabled(arrangement_.TreeSwitchEnabled(TPaneSwitch::LocalTree));
  atWindowUD_->setChecked(arrangement_.Current() == TArrangement::UD);
  atWindowLR_->setChecked(arrangement_.Current() == TArrangement::LR);
  atWindowRL_->setChecked(arrangement_.Current() == TArrangement::RL);
  miWindowLogDisp_->setChecked(l.miWindowLogDisp);
  miWindowLogLR_->setChecked(l.miWindowLogLR);
  miWindowToolServer_->setChecked(l.tbarServerVisible);
  tbarServer_->setVisible(l.tbarServerVisible);
  miTrace_->setChecked(c_.App.Flags.Trace);
}

// Widths are stored under the old arrangement before switching, because top-bottom and
// side-by-side keep separate column widths; the new arrangement's widths are then applied.
void TfrmMain::ChooseArrangement(TArrangement arrangement) {
  StoreColumnWidths();
  arrangement_.Choose(arrangement);
  SyncWindowMenu();
  ApplyLayout();
  ApplyColumnWidths();
}

// Local widths go to lvLocalColumn in UD and to lvLocalColumnLR otherwise. Remote widths in LR go
// to lvHostColumnLR, while in UD they are written into the options' column list.
void TfrmMain::StoreColumnWidths() {
  (arrangement_.Current() == TArrangement::UD ? c_.App.Layout.lvLocalColumn
                                              : c_.App.Layout.lvLocalColumnLR) =
      plLocal_->ColumnWidths();
  c_.App.Layout.lvLocalSortColIndex = plLocal_->SortColumn();
  c_.App.Layout.LocalSortArray = plLocal_->SortDirections();
  const std::array<int, 7> widths = remoteView_->ColumnWidths();
  if (arrangement_.Current() != TArrangement::UD) {
    c_.App.Layout.lvHostColumnLR = widths;
    return;
  }
  // Only each column's width changes, taken from widths at the index of the column's Kind; the
  // other column properties are written back as parsed.
  auto columns = HostColumnsOf(c_.App.Options.lvHostColumnProp);
  for (THostColumn& col : columns)
    col.Width = widths[static_cast<std::size_t>(col.Kind)];
  c_.App.Options.lvHostColumnProp = HostColumnItems(columns);
}

void TfrmMain::ApplyColumnWidths() {
  plLocal_->SetColumnWidths(arrangement_.Current() == TArrangement::UD
                                ? c_.App.Layout.lvLocalColumn
                                : c_.App.Layout.lvLocalColumnLR);
  // The options' column settings are applied first; in the side-by-side arrangements the stored LR
  // widths then replace their widths.
  remoteView_->ApplyColumnSettings();
  if (arrangement_.Current() != TArrangement::UD)
    remoteView_->SetColumnWidths(c_.App.Layout.lvHostColumnLR);
}

void TfrmMain::TogglePane(TPaneSwitch which) {
  arrangement_.Toggle(which);
  SyncWindowMenu();
  ApplyLayout();
}

void TfrmMain::StoreSplitters(QSplitter* moved) {
  // The protocol log's width is stored whichever side it is on, matching how ApplyLayout uses
  // ProtocolLogWidth.
  if (moved == spLog_) {
    arrangement_.StoreProtocolLogWidth(reStatus_->width());
    return;
  }
  if (moved == spFileMisc_) {
    // The first size of the outer splitter is the file area's height.
    arrangement_.StoreFileAreaHeight(spFileMisc_->sizes().value(0));
    return;
  }
  const TWindowPlan plan = arrangement_.Plan();
  const QList<int> panes = spPanes_->sizes();
  // The stored position is the remote pane's size when it comes first, else the local one's.
  const int paneSplit = panes.value(0);
  // A hidden tree stores width 0.
  arrangement_.StorePanePositions(paneSplit, plan.RemoteTree ? plHostTree_->width() : 0,
                                  plan.LocalTree ? plLocalTree_->width() : 0);
}

// ---- local pane ----

void TfrmMain::ConnectLocalPane() {
  // The services are lambdas that read the options when called, so later option changes reach the
  // pane without wiring it again. ClipboardCut is a pointer to the shared flag.
  TLocalPaneServices services;
  services.TextEditor = [this] { return c_.App.Options.TextEditor; };
  services.ProgramDir = [this] { return c_.App.Params.ProgramDir; };
  services.StartFolder = [this] { return c_.MainHost().LocalDir; };
  services.Message = [this](const std::string& text, bool error) {
    c_.App.Logs.MainMessage(text, error ? clLogRed : clLogBlack);
  };
  services.ClipboardCut = &c_.App.Flags.ClipboardCut;
  plLocal_->SetServices(std::move(services));
  plLocal_->OnSummary = [this](int selected, std::int64_t bytes, int count) {
    // Selection summary goes to status panel 1.
    c_.App.StatusBar.SetPanelText(1, SelectionSummary(selected, bytes, count, "*"));
  };
  plLocal_->OnFolderChanged = [this](const std::string& folder) {
    // Each folder reached is recorded in the back and forward history, and the buttons are
    // refreshed.
    localHistory_.Arrived(folder);
    ShowLocalHistoryButtons();
  };
  plLocal_->PathBox()->OnChoose = [this](const std::string& path) {
    // A path picked in the path box goes through the navigator, and the focus returns to the list.
    localHistory_.Choose(path);
    plLocal_->List()->setFocus();
    ShowLocalHistoryButtons();
  };
  connect(plLocal_->List(), &QTreeView::clicked, this, [this] {
    // A single click reports the folder shown at that moment.
    localHistory_.Clicked(plLocal_->CurrentFolder());
    ShowLocalHistoryButtons();
  });
  // After the pane's own handler, which has opened the folder double-clicked.
  connect(plLocal_->List(), &QTreeView::activated, this, [this] {
    localHistory_.DoubleClicked();
    ShowLocalHistoryButtons();
  });
  plLocal_->OnReadError = [this](const std::string& folder, int error) {
    // Three errno values get their own messages; any other value uses strerror's text.
    const std::string reason = error == ENOENT    ? "ありません"
                               : error == ENOTDIR ? "フォルダではありません"
                               : error == EACCES  ? "読む権限がありません"
                                                  : std::strerror(error);
    c_.App.Logs.MainMessage("フォルダを読めません： " + DisplayText(folder) + " (" + reason + ")",
                            clLogRed);
  };
  connect(plLocal_, &TLocalPane::ConvertRequested, this,
          [this](const QStringList& paths) { OpenCodeDialog(this, c_, paths); });
  // The pane's back and forward requests step through the same navigator as its buttons.
  connect(plLocal_, &TLocalPane::PreviousRequested, this, [this] { LocalHistoryStep(false); });
  connect(plLocal_, &TLocalPane::NextRequested, this, [this] { LocalHistoryStep(true); });
}

void TfrmMain::LocalHistoryStep(bool forward) {
  localHistory_.Step(forward, plLocal_->CurrentFolder());
  ShowLocalHistoryButtons();
}

void TfrmMain::ShowLocalHistoryButtons() {
  // Enables each button only when the navigator can step that way, with a tooltip taken from the
  // navigator's hint.
  const TLocalHistoryNavigator::TButtons buttons = localHistory_.Buttons();
  plLocal_->PreviousButton()->setEnabled(buttons.Previous);
  plLocal_->NextButton()->setEnabled(buttons.Next);
  plLocal_->PreviousButton()->setToolTip(ToQString(buttons.PreviousHint));
  plLocal_->NextButton()->setToolTip(ToQString(buttons.NextHint));
}

// ---- geometry and fonts ----

void TfrmMain::RestoreGeometry() {
  const TMainLayoutRec& l = c_.App.Layout;
  QScreen* primary = QGuiApplication::primaryScreen();
  // Without a primary screen, a 1024x768 area stands in for its geometry.
  const QRect area = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
  // Nothing stored: first start, sized from the screen instead.
  if (!sizeStored_) return FitToScreen(area);
  // Sizes and places are the window's own area without the frame, as stored.
  QRect wanted(l.Left, l.Top, std::max(l.Width, 400), std::max(l.Height, 300));
  // Only a place on a screen that exists now; otherwise (a screen unplugged) centred on the
  // primary one. Left -1 centres horizontally.
  QScreen* target =
      l.Left >= 0 ? QGuiApplication::screenAt(wanted.topLeft() + QPoint(40, 20))
                  : (l.Top >= 0 ? QGuiApplication::screenAt(QPoint(area.center().x(), l.Top + 20))
                                : nullptr);
  const QRect screenArea = target ? target->availableGeometry() : area;
  // Capped to the screen: 2000x1200 on a 1920x1040 area becomes 1920x1040.
  wanted.setSize(wanted.size().boundedTo(screenArea.size()));
  if (!target) {
    wanted.moveCenter(area.center());
  } else if (l.Left < 0) {
    wanted.moveLeft(screenArea.center().x() - wanted.width() / 2);
  }
  setGeometry(wanted);
  // Maximised after setGeometry, so the stored normal size stays the one restored on unmaximising.
  if (l.Maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

// First start: two thirds of the screen, centred; the panes and columns fitted to it.
void TfrmMain::FitToScreen(const QRect& area) {
  // Room left for the window manager's frame around the window's own area.
  const QSize room = area.size() - QSize(16, 48);
  // Example: a 1920x1040 area gives 1280x693; a 1024x600 area gives max(860,682) by max(600,400),
  // capped to the room of 1008x552, so 860x552.
  const QSize size =
      QSize(std::max(860, area.width() * 2 / 3), std::max(600, area.height() * 2 / 3))
          .boundedTo(room);
  QRect placed(QPoint(), size);
  placed.moveCenter(area.center());
  setGeometry(placed);
  // The menu, the tool bars and the status bar take about this much of the height.
  const int chrome = 4 * fontMetrics().height() + 40;
  arrangement_.FitToWindow(size.width(), std::max(size.height() - chrome, 200));
  // Consumed once by FitColumns during Start.
  fitColumns_ = true;
}

// First start: the size, type and date columns as wide as their texts, the names the rest.
void TfrmMain::FitColumns() {
  // Runs once, and only after FitToScreen.
  if (!fitColumns_) return;
  fitColumns_ = false;
  const TWindowPlan plan = arrangement_.Plan();
  // Stacked panes each get the full width; side by side, each gets half.
  const int paneWidth = plan.Vertical ? width() : width() / 2;
  const QFontMetrics fm(plLocal_->List()->font());
  const int pad = fm.horizontalAdvance(QStringLiteral("MM"));
  const int date = fm.horizontalAdvance(QStringLiteral("0000/00/00 00:00")) + pad;
  const int size = fm.horizontalAdvance(QStringLiteral("000,000,000")) + pad;
  const int type = fm.horizontalAdvance(QString::fromUtf8("テキスト文書")) + pad;
  const int attr = fm.horizontalAdvance(QStringLiteral("drwxr-xr-x")) + pad;
  const int minName = fm.horizontalAdvance(QLatin1Char('M')) * 16;
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + pad;
  const int localList = paneWidth - (plan.LocalTree ? plan.LocalTreeWidth : 0) - scrollBar;
  // Local order is name, size, type and date; the name takes what is left, but never less than 16
  // M widths.
  plLocal_->SetColumnWidths({std::max(localList - size - type - date, minName), size, type, date});
  const int remoteList = paneWidth - (plan.RemoteTree ? plan.RemoteTreeWidth : 0) - scrollBar;
  // Starts from the current seven widths and replaces only the name, size, date and attribute
  // columns at indexes 0 to 3.
  std::array<int, 7> remote = remoteView_->ColumnWidths();
  remote[1] = size;
  remote[2] = date;
  remote[3] = attr;
  remote[0] = std::max(remoteList - size - date - attr, minName);
  remoteView_->SetColumnWidths(remote);
}

// First start: the queue window in the main window's lower right corner, over the logs rather
// than the files, and on the screen.
void TfrmMain::PlaceSubBesideMain() {
  // Uses the screen under the main window's centre, else the primary screen; with neither, the sub
  // window is not moved.
  QScreen* screen = QGuiApplication::screenAt(geometry().center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = sub_->frameGeometry().size();
  // The corner lies a third of the sub's width and a quarter of its height beyond the main
  // window's bottom right, so the sub overlaps that corner.
  const QPoint corner = geometry().bottomRight() + QPoint(size.width() / 3, size.height() / 4);
  // The max keeps clamp's upper bound at or above its lower one when the sub is wider than the
  // screen. Example: area 0–1919, width 600, corner x 2000 gives 1400, clamped to 1319.
  const int x = std::clamp(corner.x() - size.width(), area.left(),
                           std::max(area.left(), area.right() - size.width()));
  const int y = std::clamp(corner.y() - size.height(), area.top(),
                           std::max(area.top(), area.bottom() - size.height()));
  sub_->move(x, y);
}

void TfrmMain::StoreGeometry() {
  TMainLayoutRec& l = c_.App.Layout;
  // When maximised, normalGeometry is the unmaximised rectangle; it falls back to geometry while
  // that is invalid.
  const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
  l.Top = g.top();
  l.Left = g.left();
  l.Width = g.width();
  l.Height = g.height();
  l.Maximized = isMaximized();
}

// Each widget's place in this array is the pane number that TPaneFonts and the options dialog's
// callbacks use.
std::array<QWidget*, TPaneFonts::kPaneCount> TfrmMain::FontPanes() const {
  return {remoteView_->Tree(), remoteView_->List(), plLocal_->Tree(), plLocal_->List(), sbMain_};
}

void TfrmMain::ApplyFonts() {
  TPaneFonts(c_.App.Layout, FontPanes()).ApplyStored();
}

// ---- options ----

void TfrmMain::OpenOptions() {
  // The list's widths as shown now are the ones the dialog's column choice keeps.
  StoreColumnWidths();
  // The dialog reads and applies pane fonts live through the callbacks below, each building
  // TPaneFonts on the current layout.
  auto* dialog = new TfrmOption(c_.App.Ini, c_.App.Options, this);
  dialog->PaneFont = [this](int pane) {
    return TPaneFonts(c_.App.Layout, FontPanes()).Current(pane);
  };
  dialog->ApplyPaneFont = [this](int pane, const QFont& font) {
    TPaneFonts(c_.App.Layout, FontPanes()).Apply(pane, font);
  };
  dialog->OnAccept = [this](const TAppOptionsRec& edited) {
    // Column widths are reapplied only when ApplyOptions reports that the columns changed.
    if (c_.ApplyOptions(edited).Columns) ApplyColumnWidths();
  };
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
}

// ---- connecting ----

TfrmConnect& TfrmMain::HostManager() {
  // Made once on first use and kept, so the host tree and position it shows stay between openings.
  if (!hostManager_) {
    hostManager_ =
        std::make_unique<TfrmConnect>(c_.App.Hosts, c_.App.HostManagerPos, c_.App.Options, this);
    hostManager_->OnConnect = [this](const THost& host) { ConnectHost(host); };
    hostManager_->OnMailAddress = [this](const std::string& address) {
      c_.App.Options.MailAddress = address;
    };
    // Settings edited for the host in use apply to the running connection at once.
    hostManager_->OnClose = [this] {
      const THostNode* host = hostManager_->ConnectedHost();
      // Quick connections are skipped, since their settings do not come from the host manager.
      if (host && !c_.MainHost().Quick)
        ApplyHostSettings(c_.MainHost(), host->Host, c_.App.Options.MailAddress);
    };
  }
  return *hostManager_;
}

void TfrmMain::OpenHostManager() {
  HostManager().open();
}

void TfrmMain::OpenQuickConnect(const std::string& url) {
  // The dialog deletes itself on close; OnConnect goes through ConnectQuick.
  if (!quickConnect_) {
    quickConnect_ = new TfrmQConnect(c_.App.Ini, c_.App.Options, this);
    quickConnect_->setAttribute(Qt::WA_DeleteOnClose);
    quickConnect_->OnConnect = [this](const ThostData& host, const std::string& selectFile) {
      ConnectQuick(host, selectFile);
    };
  }
  // The URL is filled in only when one is given; otherwise the dialog opens with whatever it
  // already shows.
  if (!url.empty()) quickConnect_->FillUrl(url);
  quickConnect_->open();
}

void TfrmMain::ConnectHost(const THost& host) {
  FillHostData(c_.MainNextHost(), host, c_.App.Options.MailAddress);
  // Clears a file to select that an earlier quick connection may have left behind.
  c_.App.Params.SelectFile.clear();
  c_.RequestConnection(c_.MainNextHost());
}

void TfrmMain::ConnectQuick(const ThostData& host, const std::string& selectFile) {
  c_.MainNextHost() = host;
  c_.App.Params.SelectFile = selectFile;
  c_.RequestConnection(c_.MainNextHost());
}

void TfrmMain::Disconnect() {
  c_.Disconnect();
}

void TfrmMain::AskText(const std::string& caption, const std::string& prompt, bool secret,
                       TSessionOwner::TTextAnswer answer) {
  AskTextDialog(this, caption, prompt, secret, std::move(answer));
}

void TfrmMain::Ask(const TOverwriteQuestionData& question, TOverwriteReply reply) {
  // The reply callback goes with the dialog, which answers the overwrite question when the user
  // chooses.
  auto* dialog = new TfrmConf(c_.App.Ini, question, std::move(reply), this);
  dialog->open();
}

void TfrmMain::Activated() {
  // The start-up splash closes once the main window is active.
  if (splash_) {
    splash_->close();
    splash_->deleteLater();
  }
  TAppState& app = c_.App;
  // Each call to NextStartupConnection must move the start-up state on, because the loop ends only
  // when it returns Nothing.
  for (TStartupConnection next = NextStartupConnection(app.Params, app.Options, app.Flags);
       next.Step != TStartupStep::Nothing;
       next = NextStartupConnection(app.Params, app.Options, app.Flags)) {
    switch (next.Step) {
      case TStartupStep::ConnectHost:
        // StartupHostConnected runs only when the host manager found and connected the named host.
        if (HostManager().ConnectByName(next.Text)) StartupHostConnected(app.Flags);
        break;
      case TStartupStep::QuickConnect:
        OpenQuickConnect(next.Text);
        break;
      case TStartupStep::HostManager:
        OpenHostManager();
        break;
      case TStartupStep::Nothing:
        break;
    }
  }
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activated();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show after Start brings up the queue window; the zero-delay timer runs it after
  // this show has finished.
  if (shutDown_ && !subShown_) {
    subShown_ = true;
    // After the main window, which keeps the focus.
    QTimer::singleShot(0, sub_.get(), [this] { sub_->ShowAtStart(); });
  }
  // Some window systems (and the offscreen platform) never activate the window.
  QTimer::singleShot(0, this, [this] { Activated(); });
  // Splitter sizes depend on the widgets' real sizes, which exist only once the window is shown.
  ApplyLayout();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  // A non-empty question cancels this close and asks asynchronously. On OK, closeAccepted_ is set
  // and close() runs again, skipping the question; an empty question closes at once.
  if (!closeAccepted_) {
    const std::string question = c_.CloseQuestion(c_.Queue.Going());
    if (!question.empty()) {
      event->ignore();
      auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Kaminex"),
                                  ToQString(question), QMessageBox::Ok | QMessageBox::Cancel, this);
      box->setObjectName(QStringLiteral("msgQuit"));
      box->setAttribute(Qt::WA_DeleteOnClose);
      connect(box, &QMessageBox::finished, this, [this](int result) {
        if (result != QMessageBox::Ok) return;
        closeAccepted_ = true;
        close();
      });
      box->open();
      return;
    }
  }
  if (shutDown_) {
    try {
      // Saved only after Start; a config error is logged and the close goes on.
      SaveSubVisible(c_.App.Ini, sub_->isVisible());
    } catch (const EConfigError& e) {
      c_.App.Logs.MainMessage(e.what(), clLogRed);
    }
  }
  sub_->hide();
  CloseCertificateQuestions();
  // Certificate questions are closed and connections shut down before the close is accepted.
  c_.CloseConnections();
  event->accept();
}

// ---- the queue ----

// The reservation commands beside the server's: the window, running, re-queueing, what
// follows the queue, and the sub-connection's switches; the main session's abort.
void TfrmMain::BuildQueueMenu(QMenu* server) {
  // The abort acts on the main session; its object name lets BuildMenus put it on the tool bar.
  QAction* abort = AddAction(server, "tbAbortMain", "中断(&A)");
  abort->setIcon(QIcon::fromTheme(QStringLiteral("process-stop"),
                                  style()->standardIcon(QStyle::SP_BrowserStop)));
  connect(abort, &QAction::triggered, this, [this] { c_.AbortMain(); });
  miServerUsethread_ = AddAction(server, "miServerUsethread", "副接続使用(&I)", true);
  miServerUsethread_->setIcon(QIcon::fromTheme(QStringLiteral("network-workgroup"),
                                               style()->standardIcon(QStyle::SP_DriveNetIcon)));
  miServerUsethread_->setChecked(c_.App.Layout.UseSubConnect);
  // Changes are kept in step both ways. The blocker stops a change that came from the sub window
  // from echoing back into SetUseSubConnect.
  connect(miServerUsethread_, &QAction::toggled, this,
          [this](bool on) { sub_->SetUseSubConnect(on); });
  connect(sub_.get(), &TfrmSub::UseSubConnectChanged, this, [this](bool on) {
    const QSignalBlocker block(miServerUsethread_);
    miServerUsethread_->setChecked(on);
  });

  QMenu* book = menuBar()->addMenu(QString::fromUtf8("予約(&B)"));
  book->setObjectName(QStringLiteral("miBook"));
  QAction* window = AddAction(book, "atSubWindow", "予約ウィンドウ(&S)");
  window->setShortcut(QKeySequence(Qt::Key_F8));
  connect(window, &QAction::triggered, this, &TfrmMain::ShowSubWindow);
  QAction* go = AddAction(book, "atBookGo", "実行(&G)");
  connect(go, &QAction::triggered, this, [this] {
    c_.Queue.SetGoing(true);
    c_.Queue.PostRun();
  });
  QAction* requeue = AddAction(book, "atBookRequeue", "再予約(&R)");
  connect(requeue, &QAction::triggered, this, [this] { sub_->Requeue(); });
  QMenu* after = book->addMenu(QString::fromUtf8("実行後(&E)"));
  after->setObjectName(QStringLiteral("miAfterQueue"));
  auto* group = new QActionGroup(this);
  // The exclusive group keeps exactly one after-queue choice checked.
  group->setExclusive(true);
  // An item's index is cast to TAfterQueue, so the caption order must follow that enum, and there
  // must be a caption for each slot in miAfterQueue_.
  static const char* const captions[] = {"継続(&0)", "ホストから切断(&1)", "RAS切断(&2)",
                                         "終了(&3)", "RAS切断・終了(&4)"};
  for (std::size_t i = 0; i < miAfterQueue_.size(); ++i) {
    const std::string name = "miAfterQueue" + std::to_string(i);
    QAction* item = AddAction(after, name.c_str(), captions[i], true);
    group->addAction(item);
    connect(item, &QAction::triggered, this,
            [this, i] { c_.Queue.SetAfterQueue(static_cast<TAfterQueue>(i)); });
    miAfterQueue_[i] = item;
  }
  book->addSeparator();
  miOpAlsoUseMain_ = AddAction(book, "miOpAlsoUseMain", "副接続使用時に主接続も使用(&A)", true);
  connect(miOpAlsoUseMain_, &QAction::toggled, this, [this](bool on) {
    c_.App.Flags.AlsoUseMain = on;
    c_.Queue.PostRun();
  });
  // Checks the item for the queue's current choice.
  ShowAfterQueue();
}

void TfrmMain::ShowSubWindow() {
  sub_->ShowAndRaise();
}

void TfrmMain::QueueNotice(const TBookNotice& notice) {
  if (notice.Kind == TBookNoticeKind::AfterQueue) ShowAfterQueue();
}

void TfrmMain::ShowAfterQueue() {
  const auto choice = static_cast<std::size_t>(c_.Queue.AfterQueue());
  // A choice outside the array, or a slot not yet filled, leaves the marks as they are.
  if (choice < miAfterQueue_.size() && miAfterQueue_[choice])
    miAfterQueue_[choice]->setChecked(true);
}

// ---- titles ----

void TfrmMain::Notice(const TMainNotice& notice) {
  // Each notice kind maps to one reaction; Close sets closeAccepted_ so no confirmation is asked.
  switch (notice.Kind) {
    case TMainNoticeKind::Titles:
      return TitlesChanged();
    case TMainNoticeKind::Online:
      return OnlineChanged();
    case TMainNoticeKind::OpenLocalFolder:
      // Before the start-up opened the local pane's first folder, there is none to replace.
      if (shutDown_) plLocal_->OpenFolder(notice.Folder);
      return;
    case TMainNoticeKind::Close:
      // The after-queue action: nothing is left to ask about.
      closeAccepted_ = true;
      close();
      return;
    case TMainNoticeKind::ShowQueue:
      return ShowSubWindow();
  }
}

void TfrmMain::TitlesChanged() {
  setWindowTitle(ToQString(c_.WindowTitle()));
  ShowSecurity();
  QGuiApplication::setApplicationDisplayName(QString());
  // Disconnect is enabled only while the main host has a non-empty host name; both pointers are
  // checked since they are set during BuildMenus.
  if (atDisconnect_) atDisconnect_->setEnabled(!c_.MainHost().Host.empty());
  if (transfers_) {
    transfers_->ShowModes();
    transfers_->UpdateCommands();
  }
}

void TfrmMain::OnlineChanged() {
  // Set only when it differs, and the toggled handler then returns early because the state already
  // matches.
  if (atOnline_ && atOnline_->isChecked() != c_.Online()) atOnline_->setChecked(c_.Online());
}

// ---- help ----

// The context menus' history submenus, rebuilt as they open: the remote tree goes to a
// remote folder of its history, the remote list opens a local folder of the local history.
void TfrmMain::AddHistoryMenus() {
  // The newest 12 entries of each history are shown.
  constexpr std::size_t kMenuItems = 12;
  QMenu* remote = remoteView_->TreeMenu()->addMenu(QString::fromUtf8("カレントの変更(&S)"));
  remote->setObjectName(QStringLiteral("miHostHistory"));
  // Rebuilt each time the menu opens, so it shows the history as it stands then; each path is
  // captured by value.
  connect(remote, &QMenu::aboutToShow, this, [this, remote] {
    remote->clear();
    for (const std::string& path : c_.DirHistory.Newest(kMenuItems)) {
      QAction* item = remote->addAction(QIcon::fromTheme(QStringLiteral("folder")),
                                        ToQString(c_.DirHistory.Display(path)));
      connect(item, &QAction::triggered, this, [this, path] { c_.RemotePane.GoTo(path); });
    }
  });
  // Greyed out when the remote history is empty.
  connect(remoteView_->TreeMenu(), &QMenu::aboutToShow, this,
          [this, remote] { remote->setEnabled(!c_.DirHistory.Newest(1).empty()); });
  QMenu* local = remoteView_->ListMenu()->addMenu(QString::fromUtf8("ローカルカレント変更(&L)"));
  local->setObjectName(QStringLiteral("miLocalHistory"));
  connect(local, &QMenu::aboutToShow, this, [this, local] {
    local->clear();
    for (const std::string& path : c_.FolderHistory.Newest(kMenuItems)) {
      QAction* item = local->addAction(QIcon::fromTheme(QStringLiteral("folder")),
                                       ToQString(DisplayText(path)));
      connect(item, &QAction::triggered, this, [this, path] { plLocal_->OpenFolder(path); });
    }
  });
}

// "カレントの変更": a typed path relative to the remote folder shown, in the server's code. The
// dialog stays for the next time; a path joins its list once it was reached.
void TfrmMain::OpenGoto() {
  // Made once and kept, so the typed list and position stay between openings.
  if (!goto_) {
    goto_ = new TfrmGoto(c_.App.Ini, this);
    goto_->OnGo = [this](const std::string& typed) {
      TRemotePane& pane = c_.RemotePane;
      const auto server = pane.Tree.NameCodec().ToServer(typed);
      // A path the server's character code cannot express is logged and not followed.
      if (!server) {
        c_.App.Logs.MainMessage("このパスはサーバーの文字コードで表せません： " + typed, clLogRed);
        return;
      }
      // The answer may come after the dialog is gone, so Remember is called only through a pointer
      // that is still valid, and only when the path was reached.
      const QPointer<TfrmGoto> dialog(goto_);
      // With no remote folder selected, the path is taken from the root "/".
      pane.GoTo(GotoTarget(pane.SelectedPath().empty() ? "/" : pane.SelectedPath(), *server),
                [dialog, typed](bool reached) {
                  if (reached && dialog) dialog->Remember(typed);
                });
    };
  }
  goto_->open();
}

void TfrmMain::ShowAbout() {
  auto* about = new TfrmAbout(this);
  about->setAttribute(Qt::WA_DeleteOnClose);
  about->open();
}

void TfrmMain::OpenManual() {
  // Beside the executable in a build or portable use; the installed copy under share/.
  const QString exeDir = QCoreApplication::applicationDirPath();
  const QStringList places = {exeDir + QStringLiteral("/manual.html"),
                              exeDir + QStringLiteral("/../share/kaminex/manual.html")};
  for (const QString& place : places) {
    // The first existing file is opened, with its canonical path resolving the "..". If neither
    // exists, both places are named in the message.
    if (!QFileInfo(place).isFile()) continue;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(place).canonicalFilePath()));
    return;
  }
  c_.App.Logs.MainMessage(
      "説明書が見つかりません： " + FromQString(places.join(QStringLiteral(", "))), clLogRed);
}

}  // namespace kaminex::ui
