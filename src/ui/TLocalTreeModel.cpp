/*
 * Presents a TLocalFolderTree as a single-column Qt tree model whose internal pointers are the
 * tree's own nodes, so an index maps straight to a node and back. Views pull structure through
 * index, parent and rowCount, and an unread folder is filled through fetchMore, which hands the
 * work to the pane controller. The tree reports its edits back through the observer callbacks,
 * which bracket Qt's begin/end row calls and count how deep the change runs. Drops go to the
 * OnDrop callback with the target folder's path.
 */
#include "ui/TLocalTreeModel.h"

#include <QApplication>
#include <QStyle>

#include "localfs/TLocalPaneController.h"
#include "ui/QtText.h"
#include "ui/TLocalFileTypes.h"

namespace kaminex::ui {
namespace {

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

}  // namespace

TLocalTreeModel::TLocalTreeModel(TLocalPaneController& pane, QObject* parent)
    : QAbstractItemModel(parent), pane_(pane), tree_(pane.Tree()) {
  PrepareIconTheme();
  folderIcon_ = ThemeIcon("folder", QStyle::SP_DirIcon);
  rootIcon_ = ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
  tree_.SetObserver(this);
}

TLocalTreeModel::~TLocalTreeModel() {
  // Detached here so later tree changes are not reported to a model that is being destroyed.
  tree_.SetObserver(nullptr);
}

TLocalFolderNode* TLocalTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<TLocalFolderNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TLocalTreeModel::IndexOf(const TLocalFolderNode* node) const {
  if (!node) return {};
  return createIndex(TLocalFolderTree::RowOf(*node), 0, const_cast<TLocalFolderNode*>(node));
}

QModelIndex TLocalTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // The invisible top level has exactly one row, the root folder; any other row there gives an
  // invalid index.
  if (!parent.isValid())
    return row == 0 ? createIndex(0, 0, const_cast<TLocalFolderNode*>(&tree_.Root()))
                    : QModelIndex();
  const TLocalFolderNode* node = NodeOf(parent);
  if (row >= int(node->Children.size())) return {};
  return createIndex(row, 0, node->Children[row].get());
}

QModelIndex TLocalTreeModel::parent(const QModelIndex& child) const {
  const TLocalFolderNode* node = NodeOf(child);
  // The root has no Parent, so its parent index comes out invalid, which Qt reads as the top
  // level.
  return node ? IndexOf(node->Parent) : QModelIndex();
}

int TLocalTreeModel::rowCount(const QModelIndex& parent) const {
  // One row under the invisible root: the root folder itself.
  if (!parent.isValid()) return 1;
  if (parent.column() != 0) return 0;
  return int(NodeOf(parent)->Children.size());
}

int TLocalTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TLocalTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  const TLocalFolderNode* node = NodeOf(parent);
  // A folder not yet read claims children so the view draws an expander and later calls fetchMore;
  // once loaded, it has children only if some were found.
  return !node->Loaded || !node->Children.empty();
}

bool TLocalTreeModel::canFetchMore(const QModelIndex& parent) const {
  const TLocalFolderNode* node = NodeOf(parent);
  // An invalid parent gives a null node, so nothing is fetched at the top level.
  return node && !node->Loaded;
}

void TLocalTreeModel::fetchMore(const QModelIndex& parent) {
  if (TLocalFolderNode* node = NodeOf(parent); node && !node->Loaded) pane_.Expand(*node);
}

QVariant TLocalTreeModel::data(const QModelIndex& index, int role) const {
  const TLocalFolderNode* node = NodeOf(index);
  if (!node) return {};
  if (role == Qt::DisplayRole) return ToQString(node->Name);
  // Only the root has no Parent, so it alone gets the drive icon.
  if (role == Qt::DecorationRole) return node->Parent ? folderIcon_ : rootIcon_;
  return {};
}

Qt::ItemFlags TLocalTreeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  return NodeOf(index) ? f | Qt::ItemIsDropEnabled : f;
}

QStringList TLocalTreeModel::mimeTypes() const {
  return {QStringLiteral("text/uri-list")};
}

Qt::DropActions TLocalTreeModel::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

bool TLocalTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent) const {
  const TLocalFolderNode* node = NodeOf(parent);
  // A row below zero means the drop lands on a folder rather than between rows; OnDrop is asked
  // with drop false, only to check.
  return row < 0 && node && OnDrop && OnDrop(data, TLocalFolderTree::PathOf(*node), false);
}

bool TLocalTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                   int column, const QModelIndex& parent) {
  if (canDropMimeData(data, action, row, column, parent))
    OnDrop(data, TLocalFolderTree::PathOf(*NodeOf(parent)), true);
  return false;  // the view removes nothing
}

void TLocalTreeModel::NodesAboutToInsert(TLocalFolderNode& parent, int first, int last) {
  // Counted rather than flagged, so nested changes keep Changing() true until the outermost one
  // ends.
  ++changing_;
  beginInsertRows(IndexOf(&parent), first, last);
}

void TLocalTreeModel::NodesInserted() {
  endInsertRows();
  --changing_;
}

void TLocalTreeModel::NodesAboutToRemove(TLocalFolderNode& parent, int first, int last) {
  ++changing_;
  beginRemoveRows(IndexOf(&parent), first, last);
}

void TLocalTreeModel::NodesRemoved() {
  endRemoveRows();
  --changing_;
}

void TLocalTreeModel::NodeChanged(TLocalFolderNode& node) {
  const QModelIndex at = IndexOf(&node);
  emit dataChanged(at, at);
}

}  // namespace kaminex::ui
