/*
 * Presents the TRemoteTree node hierarchy to Qt views as a one-column item model whose indexes
 * carry the node pointer itself. The constructor registers the model as the tree's observer. The
 * tree's paired begin/end notices are forwarded to Qt's reset, insert and remove calls, so views
 * learn of each change before and after it happens. Editing, dragging and dropping are not acted
 * on here: they go to the OnEdited, OnDrag and OnDrop callbacks, and each of those may be unset.
 */
#include "ui/TRemoteTreeModel.h"

#include <QIcon>
#include <QMimeData>

#include "ui/QtText.h"

namespace kaminex::ui {

TRemoteTreeModel::TRemoteTreeModel(TRemoteTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
  // The tree keeps this pointer to report changes; the destructor clears it so the tree never
  // calls into a destroyed model.
  tree_.SetObserver(this);
}

TRemoteTreeModel::~TRemoteTreeModel() {
  tree_.SetObserver(nullptr);
}

TRemoteNode* TRemoteTreeModel::NodeOf(const QModelIndex& index) {
  // The pointer was stored by IndexOf or index, so it is always a TRemoteNode; an invalid index
  // yields null, which callers treat as the top level.
  return index.isValid() ? static_cast<TRemoteNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TRemoteTreeModel::IndexOf(const TRemoteNode* node) const {
  if (!node) return {};
  // createIndex takes a non-const pointer. The row comes from the node's own Row(), so it has to
  // match the node's position among its parent's children.
  return createIndex(node->Row(), 0, const_cast<TRemoteNode*>(node));
}

QModelIndex TRemoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // The top level has exactly one item, the tree's root, at row 0; any other row there is invalid.
  if (!parent.isValid()) return row == 0 ? IndexOf(&tree_.Root()) : QModelIndex();
  TRemoteNode* node = NodeOf(parent);
  // Out-of-range rows give an invalid index instead of reading past Children.
  if (row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TRemoteTreeModel::parent(const QModelIndex& child) const {
  const TRemoteNode* node = NodeOf(child);
  // The root (no Parent) and invalid indexes both map to the invisible top level.
  if (!node || !node->Parent) return {};
  return IndexOf(node->Parent);
}

int TRemoteTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return 1;
  return static_cast<int>(NodeOf(parent)->Children.size());
}

int TRemoteTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

bool TRemoteTreeModel::hasChildren(const QModelIndex& parent) const {
  if (!parent.isValid()) return true;
  const TRemoteNode* node = NodeOf(parent);
  // A node with HasButton reports children even while Children is empty, so the view draws an
  // expander for it.
  return !node->Children.empty() || node->HasButton;
}

QVariant TRemoteTreeModel::data(const QModelIndex& index, int role) const {
  const TRemoteNode* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return ToQString(node->Caption);
    case Qt::DecorationRole:
      // Only the root lacks a Parent, so it alone gets the server icon.
      return node->Parent ? QIcon::fromTheme(QStringLiteral("folder"))
                          : QIcon::fromTheme(QStringLiteral("network-server"));
    case Qt::ToolTipRole:
      // The tooltip is the node's full path, turned into display text by the tree's NameCodec.
      return ToQString(tree_.NameCodec().ToDisplay(TRemoteTree::NodePath(*node)));
    default:
      return {};
  }
}

// Every directory but the root is renamed by editing and dragged; every node takes drops.
Qt::ItemFlags TRemoteTreeModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractItemModel::flags(index);
  const TRemoteNode* node = NodeOf(index);
  if (!node) return f;
  f |= Qt::ItemIsDropEnabled;
  if (node->Parent) f |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
  return f;
}

bool TRemoteTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // The caption is never stored here. The new text goes to OnEdited, and false tells the view that
  // nothing was stored.
  if (role == Qt::EditRole && OnEdited) OnEdited(index, value.toString());
  return false;
}

QStringList TRemoteTreeModel::mimeTypes() const {
  return {QString::fromLatin1(kRemoteEntriesMime), QStringLiteral("text/uri-list")};
}

QMimeData* TRemoteTreeModel::mimeData(const QModelIndexList& indexes) const {
  return OnDrag ? OnDrag(indexes) : nullptr;
}

bool TRemoteTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const {
  // A negative row means the drop lands on an item rather than between rows. OnDrop is asked with
  // false, so it only checks the data.
  return row < 0 && parent.isValid() && OnDrop && OnDrop(data, parent, false);
}

bool TRemoteTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                    int column, const QModelIndex& parent) {
  // The drop is re-checked, then carried out by OnDrop with true. Returning false leaves the view
  // to change nothing itself.
  if (canDropMimeData(data, action, row, column, parent)) OnDrop(data, parent, true);
  return false;
}

void TRemoteTreeModel::BeginReset() {
  beginResetModel();
}

void TRemoteTreeModel::EndReset() {
  endResetModel();
}

void TRemoteTreeModel::BeginInsert(TRemoteNode& parent, int first, int last) {
  beginInsertRows(IndexOf(&parent), first, last);
}

void TRemoteTreeModel::EndInsert() {
  endInsertRows();
}

void TRemoteTreeModel::BeginRemove(TRemoteNode& parent, int first, int last) {
  beginRemoveRows(IndexOf(&parent), first, last);
}

void TRemoteTreeModel::EndRemove() {
  endRemoveRows();
}

void TRemoteTreeModel::NodeChanged(TRemoteNode& node) {
  const QModelIndex index = IndexOf(&node);
  // Only the single cell of that node is reported changed.
  emit dataChanged(index, index);
}

}  // namespace kaminex::ui
