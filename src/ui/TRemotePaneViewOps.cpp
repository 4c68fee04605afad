// The remote pane's commands on the server's files: menus, keys, in-place rename, drag and
// drop between the list and the tree, and the questions they ask. The pane's plans decide.
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <set>

#include "textconv/RemotePath.h"
#include "transfer/TMainController.h"
#include "ui/QtText.h"
#include "ui/TRemoteListModel.h"
#include "ui/TRemotePaneView.h"
#include "ui/TRemoteTreeModel.h"
#include "ui/TfrmAttrib.h"
#include "ui/TfrmPrompt.h"

namespace kaminex::ui {
namespace {

// The first line of every drag of remote entries.
constexpr const char* kDragMarker = "Kaminex";

// The drag data of remote items. Another program that asks for files (text/uri-list) gets the
// files the items are downloaded to, and that question starts the download, once; the panes
// of this program read only the items themselves and start nothing.
class TRemoteDragData : public QMimeData {
 public:
  // fetch may be empty. The data then offers no file list and carries only the remote-entries
  // format set by DragData.
  explicit TRemoteDragData(std::function<std::vector<std::string>()> fetch)
      : fetch_(std::move(fetch)) {}

  // text/uri-list is advertised without being stored, so a request for it reaches retrieveData.
  QStringList formats() const override {
    QStringList all = QMimeData::formats();
    if (fetch_) all << QStringLiteral("text/uri-list");
    return all;
  }
  // Answers from formats(), so the advertised uri-list counts as present too.
  bool hasFormat(const QString& type) const override { return formats().contains(type); }

 protected:
  // The first request for text/uri-list runs fetch once and keeps the returned local paths as file
  // URLs. Later requests return the same list without fetching again. Other formats go to the base
  // class.
  QVariant retrieveData(const QString& type, QMetaType preferred) const override {
    if (type != QStringLiteral("text/uri-list") || !fetch_)
      return QMimeData::retrieveData(type, preferred);
    if (!fetched_) {
      fetched_ = true;
      for (const std::string& path : fetch_())
        urls_.push_back(QUrl::fromLocalFile(QFile::decodeName(path.c_str())));
    }
    QVariantList list;
    for (const QUrl& url : urls_)
      list.push_back(url);
    return list;
  }

 private:
  std::function<std::vector<std::string>()> fetch_;
  // Mutable because retrieveData is const but caches the first fetch.
  mutable bool fetched_ = false;
  mutable QList<QUrl> urls_;
};

// Up and Down in the raw-command box walk the commands sent before.
class TCommandRecall : public QObject {
 public:
  // Parented to the edit, so it is destroyed with it.
  TCommandRecall(QLineEdit* edit, std::vector<std::string> history)
      : QObject(edit), edit_(edit), history_(std::move(history)) {
    edit->installEventFilter(this);
  }

 protected:
  // at_ is -1 for the empty line. Up moves toward the history's last index and Down back toward
  // -1, which clears the text. With three commands, Up, Up shows history_[1], then Down, Down
  // leaves an empty box. Other keys, and Up or Down at either end, pass on to the edit.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || history_.empty()) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up && at_ + 1 < static_cast<int>(history_.size()))
      ++at_;
    else if (key == Qt::Key_Down && at_ >= 0)
      --at_;
    else
      return false;
    edit_->setText(at_ < 0 ? QString() : ToQString(history_[static_cast<std::size_t>(at_)]));
    return true;
  }

 private:
  QLineEdit* edit_;
  std::vector<std::string> history_;
  int at_ = -1;
};

}  // namespace

// Each command is an action owned by this object whose trigger calls the given member. The two
// case commands below need an argument, so they are built by hand.
QAction* TRemotePaneView::Command(const char* name, const char* caption,
                                  void (TRemotePaneView::*slot)()) {
  auto* action = new QAction(QString::fromUtf8(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  connect(action, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
  return action;
}

void TRemotePaneView::BuildCommands() {
  atCommDele_ = Command("atCommDele", "削除(&D)", &TRemotePaneView::DeleteCommand);
  atTreeDele_ = Command("atTreeDele", "削除(&D)", &TRemotePaneView::DeleteTreeCommand);
  atRemoteRename_ = Command("atRemoteRename", "名前の変更(&N)", &TRemotePaneView::RenameCommand);
  atTreeRename_ = Command("atTreeRename", "名前の変更(&N)", &TRemotePaneView::RenameTreeCommand);
  atRemoteExt_ =
      Command("atRemoteExt", "拡張子変更(&X)...", &TRemotePaneView::ChangeExtensionCommand);
  atRemoteLower_ = new QAction(QString::fromUtf8("小文字に変換(&S)"), this);
  atRemoteLower_->setObjectName(QStringLiteral("atRemoteLower"));
  connect(atRemoteLower_, &QAction::triggered, this, [this] { NameCaseCommand(false); });
  atRemoteUpper_ = new QAction(QString::fromUtf8("大文字に変換(&L)"), this);
  atRemoteUpper_->setObjectName(QStringLiteral("atRemoteUpper"));
  connect(atRemoteUpper_, &QAction::triggered, this, [this] { NameCaseCommand(true); });
  atRemoteMkd_ =
      Command("atRemoteMkd", "ディレクトリ作成(&K)...", &TRemotePaneView::MakeDirectoryCommand);
  atRemoteAttrib_ = Command("atRemoteAttrib", "属性の変更(&A)...", &TRemotePaneView::AttribCommand);
  atCommQuote_ = Command("atCommQuote", "任意コマンド(&Q)", &TRemotePaneView::QuoteCommand);
  atRemoteReOpen_ =
      Command("atRemoteReOpen", "キャッシュ取得(&C)", &TRemotePaneView::ReOpenCommand);
  atRemoteSpace_ = Command("atRemoteSpace", "使用容量(&U)", &TRemotePaneView::SpaceUsageCommand);
  atRemoteTimeMatch_ =
      Command("atRemoteTimeMatch", "更新日時一致(&I)", &TRemotePaneView::MatchTimesCommand);

  // The menus show the keys, which act where the focus is: the list or the tree.
  const auto key = [](QAction* action, const QKeySequence& sequence, QWidget* view) {
    action->setShortcut(sequence);
    action->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(action);
  };
  key(atCommDele_, QKeySequence(Qt::Key_Delete), lvHost_);
  key(atRemoteRename_, QKeySequence(Qt::Key_F2), lvHost_);
  key(atTreeDele_, QKeySequence(Qt::Key_Delete), tvHost_);
  key(atTreeRename_, QKeySequence(Qt::Key_F2), tvHost_);

  auto nameMenu = [this](QMenu* parent) {
    QMenu* names = parent->addMenu(QString::fromUtf8("ファイル名(&W)"));
    names->addAction(atRemoteLower_);
    names->addAction(atRemoteUpper_);
  };
  // The same action objects appear in several menus, so each enabled state set in UpdateCommands
  // shows in all of them.
  menuRemote_ = new QMenu(QString::fromUtf8("リモート(&R)"), tvHost_);
  menuRemote_->setObjectName(QStringLiteral("miRemote"));
  for (QAction* a : {atCommDele_, atRemoteRename_, atRemoteExt_})
    menuRemote_->addAction(a);
  nameMenu(menuRemote_);
  for (QAction* a : {atRemoteMkd_, atRemoteAttrib_})
    menuRemote_->addAction(a);
  menuRemote_->addSeparator();
  for (QAction* a : {atRemoteReOpen_, atRemoteSpace_, atRemoteTimeMatch_})
    menuRemote_->addAction(a);
  menuRemote_->addSeparator();
  BuildFilterMenu(menuRemote_);
  menuRemote_->addAction(atCommQuote_);

  pmHostList_ = new QMenu(lvHost_);
  pmHostList_->setObjectName(QStringLiteral("pmHostList"));
  for (QAction* a : {atCommDele_, atRemoteRename_, atRemoteExt_})
    pmHostList_->addAction(a);
  nameMenu(pmHostList_);
  for (QAction* a : {atRemoteMkd_, atRemoteAttrib_, atRemoteTimeMatch_})
    pmHostList_->addAction(a);

  pmHost_ = new QMenu(tvHost_);
  pmHost_->setObjectName(QStringLiteral("pmHost"));
  for (QAction* a : {atTreeDele_, atTreeRename_, atRemoteMkd_, atRemoteReOpen_, atRemoteSpace_})
    pmHost_->addAction(a);

  // Each menu re-evaluates the commands just before it opens, and so do selection changes in
  // either view.
  for (QMenu* menu : {menuRemote_, pmHostList_, pmHost_})
    connect(menu, &QMenu::aboutToShow, this, &TRemotePaneView::UpdateCommands);
  connect(tvHost_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(pmHost_, tvHost_, at); });
  connect(lvHost_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { ShowContextMenu(pmHostList_, lvHost_, at); });
  connect(lvHost_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TRemotePaneView::UpdateCommands);
  connect(tvHost_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TRemotePaneView::UpdateCommands);

  // The models report in-place edits, drags and drops through these callbacks. The bool tells the
  // shared handlers which view they came from.
  listModel_->OnEdited = [this](const QModelIndex& i, const QString& t) { Edited(false, i, t); };
  treeModel_->OnEdited = [this](const QModelIndex& i, const QString& t) { Edited(true, i, t); };
  listModel_->OnDrag = [this](const QModelIndexList& list) {
    return DragData(false, {list.begin(), list.end()});
  };
  treeModel_->OnDrag = [this](const QModelIndexList& list) {
    return DragData(true, {list.begin(), list.end()});
  };
  listModel_->OnDrop = [this](const QMimeData* d, const QModelIndex& t, bool drop) {
    return Drop(false, d, t, drop);
  };
  treeModel_->OnDrop = [this](const QMimeData* d, const QModelIndex& t, bool drop) {
    return Drop(true, d, t, drop);
  };
  // Sets the enabled states before any menu has opened.
  UpdateCommands();
}

void TRemotePaneView::ShowContextMenu(QMenu* menu, QWidget* view, const QPoint& at) {
  UpdateCommands();
  // The point arrives in viewport coordinates, so it is mapped to the screen from the viewport,
  // not the view.
  menu->popup(static_cast<QAbstractScrollArea*>(view)->viewport()->mapToGlobal(at));
}

std::vector<std::size_t> TRemotePaneView::SelectedRows() const {
  // selectedIndexes holds one index per selected cell, so a row with four columns appears four
  // times. The set keeps each row once, in ascending order.
  std::set<std::size_t> rows;
  for (const QModelIndex& index : lvHost_->selectionModel()->selectedIndexes())
    rows.insert(static_cast<std::size_t>(index.row()));
  return {rows.begin(), rows.end()};
}

void TRemotePaneView::UpdateCommands() {
  // The list states use the number of selected rows. The tree states are asked with zero rows, so
  // tree actions are judged with no list items chosen.
  const TRemoteCommandStates s =
      c_.RemotePane.CommandStates(static_cast<int>(SelectedRows().size()), true);
  const TRemoteCommandStates tree = c_.RemotePane.CommandStates(0);
  atCommDele_->setEnabled(s.Delete);
  atTreeDele_->setEnabled(tree.Delete);
  atRemoteRename_->setEnabled(s.Rename);
  atTreeRename_->setEnabled(tree.Rename);
  for (QAction* a : {atRemoteExt_, atRemoteLower_, atRemoteUpper_, atRemoteAttrib_})
    a->setEnabled(s.Attrib);
  atRemoteMkd_->setEnabled(s.MakeDir);
  atCommQuote_->setEnabled(s.Quote);
  atRemoteReOpen_->setEnabled(s.ReOpen);
  atRemoteSpace_->setEnabled(s.SpaceUsage);
  atRemoteTimeMatch_->setEnabled(s.MatchTimes);
}

QWidget* TRemotePaneView::DialogParent() const {
  return tvHost_->window();
}

void TRemotePaneView::Confirm(const std::string& question, std::function<void()> then) {
  // open() returns at once and then runs only if OK was clicked. Cancel is both the default and
  // the Escape button. The box deletes itself when closed.
  auto* box = new QMessageBox(QMessageBox::Question, ToQString("確認"), ToQString(question),
                              QMessageBox::Ok | QMessageBox::Cancel, DialogParent());
  box->setObjectName(QStringLiteral("mbRemoteConfirm"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setDefaultButton(QMessageBox::Cancel);
  box->setEscapeButton(QMessageBox::Cancel);
  connect(box, &QMessageBox::finished, box, [box, then = std::move(then)](int) {
    if (box->clickedButton() == box->button(QMessageBox::Ok)) then();
  });
  box->open();
}

void TRemotePaneView::RunAsked(TRemoteOpPlan plan) {
  TRemotePane& pane = c_.RemotePane;
  // Refusals are logged first, even when nothing is left to do. A plan with no question runs
  // directly; one with a question runs only after confirmation.
  pane.LogRefusals(plan);
  if (plan.Empty()) return;
  if (plan.Question.empty()) return pane.Run(std::move(plan));
  // The question is copied before the plan is moved into the lambda. The order in which the two
  // arguments are evaluated is not fixed, so reading plan.Question there could follow the move.
  const std::string question = plan.Question;
  Confirm(question, [this, plan = std::move(plan)] { c_.RemotePane.Run(plan); });
}

bool TRemotePaneView::HandleKey(QObject* watched, int key) {
  // In the list, Backspace goes up, F2 renames and Delete deletes. In the tree, only F2 and Delete
  // are taken. Unhandled keys return false so the view still gets them.
  if (watched == lvHost_) {
    if (key == Qt::Key_Backspace)
      c_.RemotePane.Up();
    else if (key == Qt::Key_F2)
      RenameCommand();
    else if (key == Qt::Key_Delete)
      DeleteCommand();
    else
      return false;
    return true;
  }
  if (watched == tvHost_) {
    if (key == Qt::Key_F2)
      RenameTreeCommand();
    else if (key == Qt::Key_Delete)
      DeleteTreeCommand();
    else
      return false;
    return true;
  }
  return false;
}

// ---- commands ----

void TRemotePaneView::DeleteCommand() {
  // Each command refreshes the enabled states first, because keys and direct calls can arrive
  // without a menu having opened. A command that is then disabled returns without acting.
  UpdateCommands();
  if (!atCommDele_->isEnabled()) return;
  RunAsked(c_.RemotePane.PlanDelete(c_.RemotePane.Selection(SelectedRows())));
}

void TRemotePaneView::DeleteTreeCommand() {
  UpdateCommands();
  if (!atTreeDele_->isEnabled()) return;
  lvHost_->clearSelection();
  // A selection with no rows stands for the directory selected in the tree.
  RunAsked(c_.RemotePane.PlanDelete(c_.RemotePane.Selection({})));
}

void TRemotePaneView::RenameCommand() {
  UpdateCommands();
  if (!atRemoteRename_->isEnabled()) return;
  const std::vector<std::size_t> rows = SelectedRows();
  // With no list rows selected, the rename falls to the tree's directory.
  if (rows.empty()) return RenameTreeCommand();
  QModelIndex current = lvHost_->currentIndex();
  // The current row is edited if it is selected; otherwise the lowest selected row is. Either way,
  // editing is in the first column.
  if (!current.isValid() || !lvHost_->selectionModel()->isRowSelected(current.row(), {}))
    current = listModel_->index(static_cast<int>(rows.front()), 0);
  lvHost_->edit(listModel_->index(current.row(), 0));
}

void TRemotePaneView::RenameTreeCommand() {
  UpdateCommands();
  if (!atTreeRename_->isEnabled()) return;
  tvHost_->edit(treeModel_->IndexOf(c_.RemotePane.Selected()));
}

// Called by the models when an in-place edit ends, with the new name. A tree index with no node is
// ignored. A list edit renames just that row.
void TRemotePaneView::Edited(bool tree, const QModelIndex& index, const QString& text) {
  TRemotePane& pane = c_.RemotePane;
  if (tree) {
    if (const TRemoteNode* node = TRemoteTreeModel::NodeOf(index))
      RunAsked(pane.PlanRenameNode(*node, FromQString(text)));
    return;
  }
  RunAsked(
      pane.PlanRename(pane.Selection({static_cast<std::size_t>(index.row())}), FromQString(text)));
}

void TRemotePaneView::ChangeExtensionCommand() {
  UpdateCommands();
  if (!atRemoteExt_->isEnabled()) return;
  // The selection is taken before the box opens, so changing the list while the box is open does
  // not change what gets the new extension.
  const TRemoteSelection selection = c_.RemotePane.Selection(SelectedRows());
  TfrmPrompt* box =
      AskTextDialog(DialogParent(), "拡張子変更", "拡張子を入力してください", false, {});
  // An empty answer is an answer here (it removes the extension); only Cancel is none.
  connect(box, &QDialog::accepted, this, [this, box, selection] {
    RunAsked(c_.RemotePane.PlanChangeExtension(selection, FromQString(box->Edit()->text())));
  });
}

void TRemotePaneView::NameCaseCommand(bool upper) {
  UpdateCommands();
  // The case commands share the attribute command's enabled state (see UpdateCommands).
  if (!atRemoteAttrib_->isEnabled()) return;
  RunAsked(c_.RemotePane.PlanNameCase(c_.RemotePane.Selection(SelectedRows()), upper));
}

void TRemotePaneView::MakeDirectoryCommand() {
  UpdateCommands();
  if (!atRemoteMkd_->isEnabled()) return;
  // A selection with no rows is the shown directory. Its path, in display encoding, titles the
  // box.
  const TRemoteSelection selection = c_.RemotePane.Selection({});
  AskTextDialog(DialogParent(), c_.RemotePane.Tree.NameCodec().ToDisplay(selection.Dir),
                "作成するフォルダ名を指定してください", false,
                [this, selection](const std::string& name) {
                  // An empty folder name is ignored.
                  if (!name.empty()) RunAsked(c_.RemotePane.PlanMakeDirectory(selection, name));
                });
}

void TRemotePaneView::AttribCommand() {
  UpdateCommands();
  if (!atRemoteAttrib_->isEnabled()) return;
  const TRemoteSelection selection = c_.RemotePane.Selection(SelectedRows());
  // The dialog starts from the mode TRemotePane::ModeOf reports for the selection.
  auto* dialog = new TfrmAttrib(c_.App.Ini, TRemotePane::ModeOf(selection), DialogParent());
  dialog->OnAccepted = [this, selection](int mode, const std::string&) {
    RunAsked(c_.RemotePane.PlanChangeMode(selection, mode));
  };
  dialog->open();
}

void TRemotePaneView::QuoteCommand() {
  UpdateCommands();
  if (!atCommQuote_->isEnabled()) return;
  TfrmPrompt* box =
      AskTextDialog(DialogParent(), "任意コマンド", "発行するコマンドを入力してください", false,
                    [this](const std::string& command) {
                      // "" is also the answer of a box destroyed with the window.
                      if (command.empty()) return;
                      // The command enters the history only when the pane made a non-empty plan
                      // from it.
                      TRemoteOpPlan plan = c_.RemotePane.PlanQuote(command);
                      if (!plan.Empty()) RememberCommand(c_.RemotePane.QuoteHistory, command);
                      RunAsked(std::move(plan));
                    });
  // The recall gets a copy of the history as it is now and lives as long as the box's edit.
  new TCommandRecall(box->Edit(), c_.RemotePane.QuoteHistory);
}

void TRemotePaneView::ReOpenCommand() {
  UpdateCommands();
  if (atRemoteReOpen_->isEnabled()) c_.RemotePane.ReOpen();
}

void TRemotePaneView::SpaceUsageCommand() {
  UpdateCommands();
  if (atRemoteSpace_->isEnabled()) c_.RemotePane.SpaceUsage();
}

void TRemotePaneView::MatchTimesCommand() {
  UpdateCommands();
  if (!atRemoteTimeMatch_->isEnabled()) return;
  const TRemoteSelection selection = c_.RemotePane.Selection(SelectedRows());
  // With no list entries there is no remote file to take times from, so a note is shown instead.
  if (selection.Entries.empty()) {
    auto* box = new QMessageBox(QMessageBox::Information, ToQString("Kaminex"),
                                ToQString("基準にするリモートファイルを選択してください"),
                                QMessageBox::Ok, DialogParent());
    box->setObjectName(QStringLiteral("mbTimeMatch"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return;
  }
  // With no LocalFolder callback, the current directory "." is used.
  c_.RemotePane.MatchLocalTimes(selection, LocalFolder ? LocalFolder() : std::string("."));
}

// ---- drag and drop ----

// The marker line, the source ("list" with the number of items, or "tree" with the node's
// path); the entries themselves are taken from the pane at the drop.
QMimeData* TRemotePaneView::DragData(bool tree, const std::vector<QModelIndex>& indexes) {
  // For example, dragging four cells from two list rows gives the marker, then "list", then "2",
  // on three lines.
  QByteArray data(kDragMarker);
  if (tree) {
    const TRemoteNode* node = indexes.empty() ? nullptr : TRemoteTreeModel::NodeOf(indexes[0]);
    // An empty drag or the root node (a node with no parent) gives no drag data.
    if (!node || !node->Parent) return nullptr;
    data += "\ntree\n";
    const std::string path = TRemoteTree::NodePath(*node);
    data += QByteArray(path.data(), static_cast<qsizetype>(path.size()));
  } else {
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
      rows.insert(index.row());
    data += "\nlist\n" + QByteArray::number(static_cast<qsizetype>(rows.size()));
  }
  TRemoteSelection dragged;
  if (tree) {
    // For the tree only Dir is set, so the selection carries no entries.
    dragged.Dir = TRemoteTree::NodePath(*TRemoteTreeModel::NodeOf(indexes[0]));
  } else {
    // List drags take the selected rows. Drop later checks the count in the data against the
    // selection at that time.
    dragged = c_.RemotePane.Selection(SelectedRows());
  }
  std::function<std::vector<std::string>()> fetch;
  // Without an OnDragOut callback the data offers no files to other programs.
  if (OnDragOut) fetch = [out = OnDragOut, dragged = std::move(dragged)] { return out(dragged); };
  auto* mime = new TRemoteDragData(std::move(fetch));
  mime->setData(QString::fromLatin1(kRemoteEntriesMime), data);
  return mime;
}

bool TRemotePaneView::Drop(bool tree, const QMimeData* mime, const QModelIndex& target, bool drop) {
  TRemotePane& pane = c_.RemotePane;
  // Data with URLs but without the remote-entries format is a file drop from outside. It goes to
  // OnFileDrop with the directory under the pointer, and is refused when that callback is not set.
  if (mime && !mime->hasFormat(QString::fromLatin1(kRemoteEntriesMime)) && mime->hasUrls())
    return OnFileDrop && OnFileDrop(mime, DropDirectory(tree, target), drop);
  const QByteArray data = mime ? mime->data(QString::fromLatin1(kRemoteEntriesMime)) : QByteArray();
  const QList<QByteArray> head = data.split('\n');
  // Needs at least three lines with the right marker first, and the controller must be online.
  if (head.size() < 3 || head[0] != kDragMarker || !c_.Online()) return false;
  std::string targetDir;
  if (tree) {
    const TRemoteNode* node = TRemoteTreeModel::NodeOf(target);
    if (!node) return false;
    targetDir = TRemoteTree::NodePath(*node);
  } else {
    const auto row = static_cast<std::size_t>(target.row());
    // In the list only a directory row can take a drop. An invalid index's row -1 becomes a huge
    // value and fails the bound check.
    if (row >= pane.List.Count() || pane.List.Entry(row).Kind != rkDirectory) return false;
    targetDir = JoinRemotePath(pane.SelectedPath(), pane.List.Entry(row).Name());
  }
  // Without drop, only acceptance is asked and nothing is moved.
  if (!drop) return true;
  if (head[1] == "tree") {
    // The path is all that follows the second line, whatever bytes it holds.
    const qsizetype at = head[0].size() + head[1].size() + 2;
    const std::string path = data.mid(at).toStdString();
    const TRemoteNode* node = pane.Tree.FindNodeByPath(path);
    if (!node) return false;
    RunAsked(pane.PlanMoveNode(*node, targetDir));
    return true;
  }
  // The items dragged are still the ones selected.
  const std::vector<std::size_t> rows = SelectedRows();
  // A list drop is taken only if the count in the data still matches the current selection. A
  // changed selection refuses it.
  if (head[1] != "list" || head[2].toULongLong() != rows.size()) return false;
  RunAsked(pane.PlanMove(pane.Selection(rows), targetDir));
  return true;
}

// The directory a drop lands in: the tree node, the directory row, or the shown directory for
// the list's background and its files.
std::string TRemotePaneView::DropDirectory(bool tree, const QModelIndex& target) const {
  // Unlike Drop, a list target that is not a directory row, or no row at all, falls back to the
  // shown directory. A tree index with no node gives an empty path.
  TRemotePane& pane = c_.RemotePane;
  if (tree) {
    const TRemoteNode* node = TRemoteTreeModel::NodeOf(target);
    return node ? TRemoteTree::NodePath(*node) : "";
  }
  const auto row = static_cast<std::size_t>(target.row());
  if (target.isValid() && row < pane.List.Count() && pane.List.Entry(row).Kind == rkDirectory)
    return JoinRemotePath(pane.SelectedPath(), pane.List.Entry(row).Name());
  return pane.SelectedPath();
}

}  // namespace kaminex::ui
