#include "ui/TRemoteTreeModel.h"

#include <QIcon>

#include "ui/QtText.h"

namespace kaminex::ui {

TRemoteTreeModel::TRemoteTreeModel(TRemoteTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
  tree_.SetObserver(this);
}

TRemoteTreeModel::~TRemoteTreeModel() {
  tree_.SetObserver(nullptr);
}

TRemoteNode* TRemoteTreeModel::NodeOf(const QModelIndex& index) {
  return index.isValid() ? static_cast<TRemoteNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TRemoteTreeModel::IndexOf(const TRemoteNode* node) const {
  if (!node) return {};
  return createIndex(node->Row(), 0, const_cast<TRemoteNode*>(node));
}

QModelIndex TRemoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 ? IndexOf(&tree_.Root()) : QModelIndex();
  TRemoteNode* node = NodeOf(parent);
  if (row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(row, 0, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TRemoteTreeModel::parent(const QModelIndex& child) const {
  const TRemoteNode* node = NodeOf(child);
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
      return node->Parent ? QIcon::fromTheme(QStringLiteral("folder"))
                          : QIcon::fromTheme(QStringLiteral("network-server"));
    case Qt::ToolTipRole:
      return ToQString(tree_.NameCodec().ToDisplay(TRemoteTree::NodePath(*node)));
    default:
      return {};
  }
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
  emit dataChanged(index, index);
}

}  // namespace kaminex::ui
