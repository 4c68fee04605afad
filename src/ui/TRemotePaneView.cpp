/*
 * Builds the remote pane's tree and list widgets over the controller's remote pane, and turns what
 * the user does in them into calls on that pane. The constructor runs BuildWidgets, Connect,
 * BuildCommands and ApplyColumnSettings in that order, because the connections and commands need
 * the views and models, and the column settings need the list model. Changes come back as pane
 * notices, which Notice routes to the views. Changes this view makes to the tree itself run inside
 * Guarded, which sets a shared application flag so the tree's signal handlers ignore them instead
 * of sending them back to the pane.
 */
#include "ui/TRemotePaneView.h"

#include <QPointer>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "config/HostColumns.h"
#include "textconv/RemotePath.h"
#include "transfer/TMainController.h"
#include "ui/QtText.h"
#include "ui/THistoryPathBox.h"
#include "ui/TRemoteListModel.h"
#include "ui/TRemoteTreeModel.h"

namespace kaminex::ui {
namespace {

// Makes an auto-raised tool button with a theme icon. When the theme has no such icon, the tooltip
// text becomes the caption, so the button is never blank.
QToolButton* NavButton(const char* name, const char* icon, const char* tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(QIcon::fromTheme(QString::fromLatin1(icon)));
  button->setToolTip(QString::fromUtf8(tip));
  button->setAutoRaise(true);
  if (button->icon().isNull()) button->setText(QString::fromUtf8(tip));
  return button;
}

}  // namespace

TRemotePaneView::TRemotePaneView(TMainController& controller, QWidget* parent)
    : QObject(parent), c_(controller) {
  BuildWidgets(parent);
  Connect();
  BuildCommands();
  ApplyColumnSettings();
}

TRemotePaneView::~TRemotePaneView() {
  // Ends the notice subscription and clears the filter callback, so the pane can no longer reach
  // this destroyed view through either.
  paneNotices_.Reset();
  c_.RemotePane.OnAskFilter = nullptr;
}

void TRemotePaneView::BuildWidgets(QWidget* parent) {
  // Both models work on the pane's own tree and list and are owned by this object.
  treeModel_ = new TRemoteTreeModel(c_.RemotePane.Tree, this);
  listModel_ = new TRemoteListModel(c_.RemotePane.List, this);

  tvHost_ = new QTreeView(parent);
  tvHost_->setObjectName(QStringLiteral("tvHost"));
  tvHost_->setModel(treeModel_);
  tvHost_->setHeaderHidden(true);
  tvHost_->setUniformRowHeights(true);
  // Key presses on the tree (and on the list below) pass through eventFilter to HandleKey.
  tvHost_->installEventFilter(this);

  panel_ = new QWidget(parent);
  panel_->setObjectName(QStringLiteral("plHostList"));
  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(1);
  btnUp_ = NavButton("btnHostUp", "go-up", "上へ", panel_);
  btnRefresh_ = NavButton("btnHostRefresh", "view-refresh", "キャッシュ更新", panel_);
  btnPrev_ = NavButton("btnHostPrev", "go-previous", "前へ", panel_);
  btnNext_ = NavButton("btnHostNext", "go-next", "次へ", panel_);
  // Prev and Next start disabled. ShowHistoryButtons sets them on each HistoryChanged notice.
  btnPrev_->setEnabled(false);
  btnNext_->setEnabled(false);
  for (QToolButton* b : {btnUp_, btnRefresh_, btnPrev_, btnNext_})
    bar->addWidget(b);
  bar->addSpacing(5);
  cbHostPath_ = new THistoryPathBox(panel_);
  cbHostPath_->setObjectName(QStringLiteral("cbHostPath"));
  // The path box uses the controller's directory history, the same one ShowHistoryButtons reads.
  cbHostPath_->SetHistory(&c_.DirHistory);
  bar->addWidget(cbHostPath_, 1);
  column->addLayout(bar);

  lvHost_ = new QTreeView(panel_);
  lvHost_->setObjectName(QStringLiteral("lvHost"));
  lvHost_->setModel(listModel_);
  lvHost_->setRootIsDecorated(false);
  lvHost_->setUniformRowHeights(true);
  lvHost_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvHost_->setAllColumnsShowFocus(true);
  // A header click asks the pane to sort (see Connect), and ListFilled moves the indicator to the
  // pane's sort column afterwards.
  lvHost_->header()->setSectionsClickable(true);
  lvHost_->header()->setSortIndicatorShown(true);
  lvHost_->header()->setStretchLastSection(false);
  lvHost_->installEventFilter(this);
  column->addWidget(lvHost_, 1);
  // Editing starts only from the rename command; dragging entries onto a directory moves them.
  for (QTreeView* view : {tvHost_, lvHost_}) {
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    view->setDropIndicatorShown(true);
    view->setDragDropOverwriteMode(true);  // a drop lands on the item, never between two
    view->setContextMenuPolicy(Qt::CustomContextMenu);
  }
}

void TRemotePaneView::Connect() {
  // The subscription is kept in paneNotices_ so the destructor can end it.
  paneNotices_ = c_.RemotePane.SubscribeNotices([this](const TRemotePaneNotice& n) { Notice(n); });
  connect(tvHost_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TRemotePaneView::TreeCurrentChanged);
  connect(tvHost_, &QTreeView::expanded, this, &TRemotePaneView::TreeExpanded);
  connect(tvHost_, &QTreeView::collapsed, this, [](const QModelIndex& index) {
    // Collapsing only records the state on the node. Unlike expanding, the pane is not asked.
    if (TRemoteNode* node = TRemoteTreeModel::NodeOf(index)) node->Expanded = false;
  });
  connect(lvHost_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    // Model rows match the pane's list rows one to one, so the row number goes straight to the
    // pane.
    c_.RemotePane.OpenRow(static_cast<std::size_t>(index.row()));
  });
  connect(lvHost_->header(), &QHeaderView::sectionClicked, this,
          [this](int section) { c_.RemotePane.SortBy(listModel_->KindOfColumn(section)); });
  connect(lvHost_->header(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            // Widths are kept by kind, not by section. For example, with kinds {0, 3} shown,
            // resizing section 1 to 90 pixels stores widths_[3] = 90.
            widths_[static_cast<std::size_t>(listModel_->KindOfColumn(section))] = size;
          });
  connect(btnUp_, &QToolButton::clicked, this, [this] { c_.RemotePane.Up(); });
  connect(btnRefresh_, &QToolButton::clicked, this, [this] { c_.RemotePane.Refresh(); });
  cbHostPath_->OnChoose = [this](const std::string& path) { c_.RemotePane.ChoosePath(path); };
  cbHostPath_->OnTyped = [this](const std::string& text) { GoToTypedPath(text); };
  // The pane asks for a filter through this callback; the destructor clears it again.
  c_.RemotePane.OnAskFilter = [this](const std::string& title,
                                     std::function<void(const std::string&)> answer) {
    AskFilter(title, std::move(answer));
  };
  connect(lvHost_, &QTreeView::clicked, this, [this] { c_.RemotePane.ListClicked(); });
  connect(btnPrev_, &QToolButton::clicked, this, [this] { c_.RemotePane.HistoryStep(false); });
  connect(btnNext_, &QToolButton::clicked, this, [this] { c_.RemotePane.HistoryStep(true); });
}

void TRemotePaneView::Notice(const TRemotePaneNotice& n) {
  switch (n.Kind) {
    // Pending and DownloadRow need nothing from this view. Every other kind updates the tree, the
    // list or the history buttons.
    case TRemotePaneNoticeKind::ListFilled:
      return ListFilled();
    case TRemotePaneNoticeKind::SelectInTree:
      return SelectInTree(n.Node);
    case TRemotePaneNoticeKind::ExpandInTree:
      // Expanding emits expanded; the guard keeps TreeExpanded from passing that back to the pane.
      return Guarded([&] { tvHost_->expand(treeModel_->IndexOf(n.Node)); });
    case TRemotePaneNoticeKind::FocusRow: {
      // Focuses the first cell of the given row and scrolls it into view.
      const QModelIndex index = listModel_->index(n.Row, 0);
      lvHost_->setCurrentIndex(index);
      lvHost_->scrollTo(index);
      return;
    }
    case TRemotePaneNoticeKind::Pending:
      return;  // the tree shows no highlight for a listing on its way
    case TRemotePaneNoticeKind::HistoryChanged:
      return ShowHistoryButtons();
    case TRemotePaneNoticeKind::DownloadRow:
      return;  // the transfer commands take it
  }
}

template <typename Fn>
void TRemotePaneView::Guarded(Fn&& fn) {
  // Runs fn with the shared RemoteTreeGuard flag set, then restores the previous value instead of
  // clearing it. A Guarded call made inside another therefore leaves the flag set until the outer
  // one ends.
  bool& guard = c_.App.Flags.RemoteTreeGuard;
  const bool was = guard;
  guard = true;
  fn();
  guard = was;
}

void TRemotePaneView::TreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // Changes made by this view under Guarded are ignored here.
  if (c_.App.Flags.RemoteTreeGuard) return;
  TRemoteNode* node = TRemoteTreeModel::NodeOf(current);
  if (!node) return;
  // Resetting the current index below runs guarded, so it does not come back here as a new
  // selection.
  if (!c_.RemotePane.SelectNode(*node)) {
    // Not listed yet: the selection stays where it was until the listing arrives.
    Guarded([&] { tvHost_->setCurrentIndex(previous); });
  }
}

void TRemotePaneView::TreeExpanded(const QModelIndex& index) {
  if (c_.App.Flags.RemoteTreeGuard) return;
  TRemoteNode* node = TRemoteTreeModel::NodeOf(index);
  if (!node) return;
  // When the pane refuses the expansion, the node is collapsed again so the view matches the pane.
  // The collapsed handler then also marks the node not expanded.
  if (!c_.RemotePane.ExpandNode(*node)) Guarded([&] { tvHost_->collapse(index); });
}

void TRemotePaneView::SelectInTree(TRemoteNode* node) {
  // Ancestors are expanded from the nearest parent up to the root, so the node is reachable before
  // it becomes current. All of it runs guarded, so neither TreeExpanded nor TreeCurrentChanged
  // forwards these steps to the pane.
  Guarded([&] {
    const QModelIndex index = treeModel_->IndexOf(node);
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
      tvHost_->expand(up);
    tvHost_->setCurrentIndex(index);
    tvHost_->scrollTo(index);
  });
}

void TRemotePaneView::ListFilled() {
  // Resets the model first, then moves the sort indicator to the visible column whose kind is the
  // pane's sort kind. A direction above 0 is ascending; 0 or below is descending. If the sort kind
  // is not shown, the indicator is left as it was.
  listModel_->Refill();
  const TRemoteList& list = c_.RemotePane.List;
  for (int col = 0; col < listModel_->columnCount(); ++col)
    if (listModel_->KindOfColumn(col) == list.SortKind())
      lvHost_->header()->setSortIndicator(
          col, list.SortDirection() > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TRemotePaneView::ShowHistoryButtons() {
  const TDirHistory& history = c_.DirHistory;
  // Enables each button by whether the history can step that way, and shows the target as its
  // tooltip.
  btnPrev_->setEnabled(history.CanGoPrevious());
  btnNext_->setEnabled(history.CanGoNext());
  btnPrev_->setToolTip(ToQString(history.PreviousHint()));
  btnNext_->setToolTip(ToQString(history.NextHint()));
}

void TRemotePaneView::GoToTypedPath(const std::string& typed) {
  // An empty entry is ignored.
  if (typed.empty()) return;
  // Converts the typed display text to the server's encoding. No value means the path cannot be
  // written in it, and that is logged in red.
  const auto server = c_.RemotePane.Tree.NameCodec().ToServer(typed);
  if (!server) {
    c_.App.Logs.MainMessage("このパスはサーバーの文字コードで表せません： " + typed, clLogRed);
    return;
  }
  // A path that leads nowhere is logged by the pane; the box shows the folder shown again.
  const QPointer<TRemotePaneView> self(this);
  c_.RemotePane.GoTo(NormalizeRemotePath(*server), [self](bool reached) {
    // Only a failed move needs the box reset: it gets the pane's current path, converted back to
    // display encoding.
    if (reached || !self) return;
    TRemotePane& pane = self->c_.RemotePane;
    self->cbHostPath_->setEditText(ToQString(pane.Tree.NameCodec().ToDisplay(pane.SelectedPath())));
  });
}

bool TRemotePaneView::eventFilter(QObject* watched, QEvent* event) {
  // An item being edited has the keys itself; these reach the views only when none is.
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only keys with no modifier are taken. When HandleKey returns true, the event is consumed;
    // other keys reach the view as usual.
    if (key->modifiers() == Qt::NoModifier && HandleKey(watched, key->key())) return true;
  }
  return QObject::eventFilter(watched, event);
}

void TRemotePaneView::SetColumnWidths(const std::array<int, 7>& widths) {
  widths_ = widths;
  // The stored default was made for a 12-pixel Windows font: Japanese names need more room.
  constexpr int kStoredDefaultName = 123;
  // 123 is the name column's default in widths_. Only that exact value is replaced by a measured
  // width: the text width of a sample Japanese file name, plus the icon width, plus 16 pixels of
  // margin. Any other stored width is kept.
  if (widths_[0] == kStoredDefaultName)
    widths_[0] =
        lvHost_->fontMetrics().horizontalAdvance(QString::fromUtf8("はじめにお読みください.txt")) +
        lvHost_->iconSize().width() + 16;
  // Each visible column gets the width stored for its kind.
  for (int col = 0; col < listModel_->columnCount(); ++col)
    lvHost_->setColumnWidth(col, widths_[static_cast<std::size_t>(listModel_->KindOfColumn(col))]);
}

std::array<int, 7> TRemotePaneView::ColumnWidths() const {
  return widths_;
}

void TRemotePaneView::ApplyColumnSettings() {
  // The stored column property yields each kind with its width. The visible kinds, in their order,
  // go to the model.
  const auto columns = HostColumnsOf(c_.App.Options.lvHostColumnProp);
  listModel_->SetColumns(VisibleHostColumns(columns));
  // Kinds missing from the settings stay at width 0. Every listed kind, shown or not, gets its
  // width at its own index.
  std::array<int, 7> widths{};
  for (const THostColumn& col : columns)
    widths[static_cast<std::size_t>(col.Kind)] = col.Width;
  SetColumnWidths(widths);
}

}  // namespace kaminex::ui
