/*
 * Shows a borrowed TLocalPaneController as a folder tree beside a list panel, and turns user
 * actions into controller calls. Those actions are tree selection, list activation, typed paths,
 * the buttons and Backspace. In the other direction, the controller's OnFolderShown and OnLoaded
 * callbacks bring the tree, path box, up button and status summary into line with what it shows.
 * While FolderShown moves the tree itself, syncing_ is set, so the tree's own signals do not call
 * the controller back. The file commands and menus are set up by BuildActions, which runs last
 * because it needs every view built.
 */
#include "ui/TLocalPane.h"

#include <cerrno>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <utility>

#include "localfs/LocalFolderPath.h"
#include "platform/FileSystem.h"
#include "ui/QtText.h"
#include "ui/THistoryPathBox.h"
#include "ui/TLocalFileTypes.h"
#include "ui/TLocalListModel.h"
#include "ui/TLocalTreeModel.h"

namespace kaminex::ui {
namespace {

// Default widths for name, size, type and modified. BuildList applies them through
// SetColumnWidths.
constexpr std::array<int, 4> kDefaultColumnWidths = {120, 69, 120, 120};

// The icon comes from the desktop theme by name, with the style's standard pixmap when the theme
// has none. A null hint leaves the button without a tooltip, as for the two history buttons.
QToolButton* NavigationButton(const char* objectName, const char* icon,
                              QStyle::StandardPixmap fallback, const char* hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(objectName));
  button->setIcon(
      QIcon::fromTheme(QString::fromLatin1(icon), QApplication::style()->standardIcon(fallback)));
  button->setAutoRaise(true);
  if (hint) button->setToolTip(QString::fromUtf8(hint));
  return button;
}

}  // namespace

// The order matters. types_ must exist before the list can call the resolver. Both models must
// exist before BuildTree and BuildList put them on the views. BuildActions comes after the views
// because it adds actions to list_ and tree_ and connects their selection models.
TLocalPane::TLocalPane(TLocalPaneController& controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller),
      types_(std::make_unique<TLocalFileTypes>()),
      deleter_(controller.Loop()) {
  setObjectName(QStringLiteral("plLocal"));
  // The lambda holds this, so the destructor clears the resolver while the controller lives on.
  controller_.List().SetTypeResolver(
      [this](const TLocalDirEntry& entry) { return types_->Resolve(entry); });
  treeModel_ = new TLocalTreeModel(controller_, this);
  listModel_ = new TLocalListModel(controller_.List(), *types_, this);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("spLocal"));
  splitter_->setChildrenCollapsible(false);
  BuildTree();
  BuildListPanel();
  splitter_->addWidget(tree_);
  splitter_->addWidget(listPanel_);
  // Only the list panel takes extra width when the splitter grows; the tree keeps its size.
  splitter_->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);

  controller_.OnFolderShown = [this](TLocalFolderNode& node) { FolderShown(node); };
  // A nonzero error is reported against the folder just read. A pending selection from a paste,
  // rename or new entry is applied once: std::exchange empties selectAfterLoad_, so a later reload
  // does not select the names again.
  controller_.OnLoaded = [this](int error) {
    if (error != 0 && OnReadError) OnReadError(controller_.List().Folder(), error);
    if (!selectAfterLoad_.empty()) SelectNames(std::exchange(selectAfterLoad_, {}));
    ReportSummary();
  };
  BuildActions();
}

TLocalPane::~TLocalPane() {
  pastes_.clear();  // each waits for its worker, which tells nobody any more
  // The controller outlives the pane, so callbacks that hold this must go before the members do.
  controller_.OnFolderShown = nullptr;
  controller_.OnLoaded = nullptr;
  // The controller lives on and may still read: the types come from the extension again.
  controller_.List().SetTypeResolver(nullptr);
  // The models tell the controller's tree and list when they go, so they go first.
  list_->setModel(nullptr);
  tree_->setModel(nullptr);
  delete listModel_;
  delete treeModel_;
}

void TLocalPane::BuildTree() {
  tree_ = new QTreeView(splitter_);
  tree_->setObjectName(QStringLiteral("tvLocal"));
  tree_->setHeaderHidden(true);
  tree_->setUniformRowHeights(true);
  tree_->setModel(treeModel_);
  // The root node (row 0, column 0) starts expanded, so its first level of folders shows at once.
  tree_->setExpanded(treeModel_->index(0, 0), true);
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { TreeCurrentChanged(current); });
  tree_->setAcceptDrops(true);
  tree_->setDragDropMode(QAbstractItemView::DropOnly);
  tree_->setDropIndicatorShown(true);
  // Drops on the tree go straight to FileDrop, while the list model asks OnDrop first and FileDrop
  // only through OnFileDrop.
  treeModel_->OnDrop = [this](const QMimeData* data, const std::string& folder, bool drop) {
    return FileDrop(data, folder, drop);
  };
  // A user expansion asks the controller to expand the node, but only for a node whose Loaded flag
  // is set. It is skipped while syncing_, because FolderShown expands the ancestors itself.
  connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    TLocalFolderNode* node = treeModel_->NodeOf(index);
    if (!syncing_ && node && node->Loaded) controller_.Expand(*node);
  });
}

void TLocalPane::BuildListPanel() {
  listPanel_ = new QWidget(splitter_);
  listPanel_->setObjectName(QStringLiteral("plLocalList"));
  prev_ =
      NavigationButton("btnLocalPrev", "go-previous", QStyle::SP_ArrowBack, nullptr, listPanel_);
  next_ = NavigationButton("btnLocalNext", "go-next", QStyle::SP_ArrowForward, nullptr, listPanel_);
  up_ = NavigationButton("btnLocalUp", "go-up", QStyle::SP_FileDialogToParent, "上へ", listPanel_);
  refresh_ = NavigationButton("btnLocalRefresh", "view-refresh", QStyle::SP_BrowserReload,
                              "表示更新", listPanel_);
  // The history buttons only emit PreviousRequested and NextRequested; nothing in this file
  // enables them.
  prev_->setEnabled(false);
  next_->setEnabled(false);
  connect(prev_, &QToolButton::clicked, this, &TLocalPane::PreviousRequested);
  connect(next_, &QToolButton::clicked, this, &TLocalPane::NextRequested);
  connect(up_, &QToolButton::clicked, this, [this] { MoveUp(); });
  connect(refresh_, &QToolButton::clicked, this, [this] { Refresh(); });

  pathBox_ = new THistoryPathBox(listPanel_);
  pathBox_->setObjectName(QStringLiteral("cbLocalPath"));
  pathBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Typed text goes through PathTyped's trimming and resolving, while a chosen history entry goes
  // straight to OpenTyped.
  pathBox_->OnTyped = [this](const std::string& text) { PathTyped(text); };
  pathBox_->OnChoose = [this](const std::string& path) { OpenTyped(path); };

  BuildList();

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  for (QToolButton* b : {prev_, next_, up_, refresh_})
    buttons->addWidget(b);
  buttons->addSpacing(5);
  // The path box takes all remaining width, after a 5-pixel gap behind the buttons.
  buttons->addWidget(pathBox_, 1);
  auto* layout = new QVBoxLayout(listPanel_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(buttons);
  layout->addWidget(list_, 1);
}

void TLocalPane::BuildList() {
  list_ = new QTreeView(listPanel_);
  list_->setObjectName(QStringLiteral("lvLocal"));
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Overwrite mode makes a drop land on a row rather than between rows, so the row under the
  // cursor names the target folder.
  list_->setDragDropMode(QAbstractItemView::DragDrop);
  list_->setDefaultDropAction(Qt::CopyAction);
  list_->setDropIndicatorShown(true);
  list_->setDragDropOverwriteMode(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // No click starts an edit; a rename begins only through RenameSelected calling edit().
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setModel(listModel_);
  QHeaderView* header = list_->header();
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setSectionsMovable(false);
  SetColumnWidths(kDefaultColumnWidths);
  ShowSortIndicator();
  // The view does no sorting of its own. ClickColumn reorders the list, and the indicator is then
  // redrawn from the list's state.
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    controller_.List().ClickColumn(column);
    ShowSortIndicator();
  });
  connect(list_, &QTreeView::activated, this,
          [this](const QModelIndex& index) { ListActivated(index); });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ReportSummary(); });
  // Insertions, removals and resets all refresh the status summary, and ReportSummary folds them
  // into one call.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(listModel_, signal, this, [this] { ReportSummary(); });
  connect(listModel_, &QAbstractItemModel::modelReset, this, [this] { ReportSummary(); });
  listModel_->OnFileDrop = [this](const QMimeData* data, const std::string& folder, bool drop) {
    return FileDrop(data, folder, drop);
  };
  listModel_->OnRename = [this](int row, const QString& text) { return RenameRow(row, text); };
  // The pane watches the list's keys for Backspace (see eventFilter).
  list_->installEventFilter(this);
}

void TLocalPane::SetDefaultFolder(const std::string& folder) {
  controller_.SetDefaultFolder(folder);
}

void TLocalPane::OpenFolder(const std::string& path) {
  controller_.OpenFolder(path);
}

std::string TLocalPane::CurrentFolder() const {
  return controller_.CurrentFolder();
}

void TLocalPane::MoveUp() {
  controller_.MoveUp();
}

void TLocalPane::Refresh() {
  controller_.Refresh();
}

std::vector<std::string> TLocalPane::SelectedPaths() const {
  // selectedRows comes back in the order of selecting, so it is sorted by row. For example, rows 5
  // then 2 give the paths of rows 2 and 5.
  QModelIndexList rows = list_->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<std::string> paths;
  for (const QModelIndex& index : rows)
    paths.push_back(controller_.List().PathOf(index.row()));
  return paths;
}

std::array<int, 4> TLocalPane::ColumnWidths() const {
  std::array<int, 4> widths{};
  for (int column = 0; column < 4; ++column)
    widths[column] = list_->header()->sectionSize(column);
  return widths;
}

void TLocalPane::SetColumnWidths(const std::array<int, 4>& widths) {
  for (int column = 0; column < 4; ++column)
    list_->header()->resizeSection(column, std::max(widths[column], 8));
}

void TLocalPane::SetSort(int column, const std::array<int, 4>& directions) {
  controller_.List().SetSort(column, directions);
  ShowSortIndicator();
}

int TLocalPane::SortColumn() const {
  return controller_.List().SortColumn();
}

std::array<int, 4> TLocalPane::SortDirections() const {
  return controller_.List().Directions();
}

void TLocalPane::ShowSortIndicator() {
  const TLocalList& list = controller_.List();
  list_->header()->setSortIndicator(list.SortColumn(), list.Ascending(list.SortColumn())
                                                           ? Qt::AscendingOrder
                                                           : Qt::DescendingOrder);
}

// Ancestors are gathered from the parent up to the root, then expanded in reverse, root first, so
// each parent is open before its child. inView is measured before the current index moves.
void TLocalPane::FolderShown(TLocalFolderNode& node) {
  syncing_ = true;
  std::vector<TLocalFolderNode*> above;
  for (TLocalFolderNode* n = node.Parent; n; n = n->Parent)
    above.push_back(n);
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    tree_->expand(treeModel_->IndexOf(*it));
  const QModelIndex at = treeModel_->IndexOf(&node);
  const bool inView = tree_->viewport()->rect().contains(tree_->visualRect(at));
  tree_->setCurrentIndex(at);
  // A node that comes into view stands in the middle, with the folders around it; once the
  // views have their sizes (the pane may be opening before its window is laid out).
  if (!inView) {
    QTimer::singleShot(0, tree_, [this] {
      tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
  }
  syncing_ = false;
  const std::string path = TLocalFolderTree::PathOf(node);
  pathBox_->setEditText(ToQString(path));
  up_->setEnabled(controller_.CanMoveUp());
  if (path == shownPath_) return;  // read again ("表示更新(&R)", a lost change)
  // Only a real change of folder resets the scroll position and tells OnFolderChanged, which feeds
  // the history.
  shownPath_ = path;
  list_->scrollToTop();
  if (OnFolderChanged) OnFolderChanged(path);
  ReportSummary();
}

void TLocalPane::TreeCurrentChanged(const QModelIndex& current) {
  // Changes the pane makes itself, or that happen while the tree model reports Changing(), must
  // not send the controller to a node again.
  if (syncing_ || treeModel_->Changing()) return;
  if (TLocalFolderNode* node = treeModel_->NodeOf(current)) controller_.ShowNode(*node);
}

void TLocalPane::ListActivated(const QModelIndex& index) {
  // A row at or past Count is ignored. A folder opens in the pane. For a file, OpenSelected works
  // on the first selected path rather than on the activated row.
  if (!index.isValid() || index.row() >= controller_.List().Count()) return;
  if (controller_.List().At(index.row()).IsDirectory)
    controller_.OpenFolder(controller_.List().PathOf(index.row()));
  else
    OpenSelected();
}

// Trailing spaces and tabs are dropped, and a leading "~" becomes the home folder: "~/docs " turns
// into HomeFolder() + "/docs". The result is resolved by CleanLocalPath against the shown folder,
// or against "/" when no folder is shown.
void TLocalPane::PathTyped(const std::string& text) {
  std::string typed = text;
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t'))
    typed.pop_back();
  if (typed == "~" || typed.rfind("~/", 0) == 0) typed = HomeFolder() + typed.substr(1);
  const std::string shown = controller_.List().Folder();
  const std::string base = shown.empty() ? "/" : shown;
  std::string path = CleanLocalPath(typed, base);
  // What the box shows of a name with invalid bytes is their escapes: typed back, they stand
  // for the bytes (unless a folder is really named so).
  if (!DirectoryExists(path)) path = CleanLocalPath(UndoDisplayEscapes(typed), base);
  OpenTyped(path);
}

void TLocalPane::OpenTyped(const std::string& path) {
  // A path that is not an existing folder changes nothing. The pane beeps, the box goes back to
  // the shown folder, and OnReadError gets ENOTDIR if FileExists finds the path, otherwise ENOENT.
  if (path.empty() || !DirectoryExists(path)) {
    QApplication::beep();
    pathBox_->setEditText(ToQString(controller_.List().Folder()));
    if (OnReadError) OnReadError(path, FileExists(path) ? ENOTDIR : ENOENT);
    return;
  }
  controller_.OpenFolder(path);
  list_->setFocus();
}

bool TLocalPane::eventFilter(QObject* watched, QEvent* event) {
  // An editor open in the list takes its own keys, so a Backspace seen here is the list's.
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace) {
    MoveUp();
    // Returning true keeps Backspace from reaching the list; every other event goes on unchanged.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TLocalPane::ReportSummary() {
  // Coalesced: a folder that fills changes the count many times in one turn of the loop.
  if (summaryPending_) return;
  summaryPending_ = true;
  // The selected rows are read when the deferred call runs, so it reports the state after all the
  // changes of that turn. summaryPending_ is cleared first, even when OnSummary is unset, so later
  // changes can schedule again.
  QTimer::singleShot(0, this, [this] {
    summaryPending_ = false;
    if (!OnSummary) return;
    std::vector<int> rows;
    for (const QModelIndex& index : list_->selectionModel()->selectedRows())
      rows.push_back(index.row());
    const TLocalSelection s = controller_.List().Summarize(rows);
    OnSummary(s.Count, s.Bytes, controller_.List().Count());
  });
}

}  // namespace kaminex::ui
