/*
 * Presents a THostTree to Qt views as a one-column tree whose index internal pointers are the
 * tree's nodes, and routes every change through the tree while bracketing it with Qt's begin and
 * end notifications. Reading methods walk the node links and the tree's root list. Editing methods
 * first get the affected row and place from the tree, announce them, let the tree change and then
 * close the announcement. Drag and drop carries the model's address and the node's absolute index,
 * and a drop is accepted only when the tree reports a place for the move.
 */
#include "ui/THostTreeModel.h"

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QStyle>
#include <algorithm>

#include "ui/QtText.h"

namespace kaminex::ui {
namespace {

// The freedesktop icon theme's icon, or the style's own when the theme has none.
QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(QString::fromLatin1(name), QApplication::style()->standardIcon(fallback));
}

// A group shows a closed folder, and an open one while it is selected.
QIcon GroupIcon() {
  const QIcon closed = ThemeIcon("folder", QStyle::SP_DirClosedIcon);
  const QIcon open = ThemeIcon("folder-open", QStyle::SP_DirOpenIcon);
  QIcon icon;
  // Both states are drawn at the same five sizes, so the view finds a closed and an open pixmap
  // near whatever icon size it uses.
  for (int size : {16, 22, 24, 32, 48}) {
    icon.addPixmap(closed.pixmap(size), QIcon::Normal);
    icon.addPixmap(open.pixmap(size), QIcon::Selected);
  }
  return icon;
}

}  // namespace

THostTreeModel::THostTreeModel(THostTree& tree, QObject* parent)
    : QAbstractItemModel(parent),
      tree_(tree),
      hostIcon_(ThemeIcon("network-server", QStyle::SP_DriveNetIcon)),
      groupIcon_(GroupIcon()) {}

THostNode* THostTreeModel::NodeOf(const QModelIndex& index) const {
  // Each index made by this model stores its node as the internal pointer, so no lookup is needed;
  // the invalid index, the root, gives nullptr.
  return index.isValid() ? static_cast<THostNode*>(index.internalPointer()) : nullptr;
}

int THostTreeModel::RowOf(const THostNode* node) const {
  // Top-level nodes have no Parent and are looked for among the tree's roots. The search is linear
  // in the number of siblings; a node in neither list gives -1, which IndexOf and DeleteNode treat
  // as absent.
  const THostTree::Children& siblings = node->Parent ? node->Parent->Children : tree_.Roots();
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [node](const auto& p) { return p.get() == node; });
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

QModelIndex THostTreeModel::IndexOf(const THostNode* node) const {
  if (!node) return {};
  const int row = RowOf(node);
  return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<THostNode*>(node));
}

QModelIndex THostTreeModel::ParentIndex(const THostNode* parent) const {
  return parent ? IndexOf(parent) : QModelIndex();
}

QModelIndex THostTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists; an out-of-range row gives the invalid index and the child list is not
  // touched.
  if (column != 0 || row < 0) return {};
  const THostNode* p = NodeOf(parent);
  const THostTree::Children& children = p ? p->Children : tree_.Roots();
  if (row >= static_cast<int>(children.size())) return {};
  return createIndex(row, 0, children[static_cast<std::size_t>(row)].get());
}

QModelIndex THostTreeModel::parent(const QModelIndex& child) const {
  const THostNode* node = NodeOf(child);
  return node ? ParentIndex(node->Parent) : QModelIndex();
}

int THostTreeModel::rowCount(const QModelIndex& parent) const {
  // Children hang only from column 0, as tree views expect.
  if (parent.column() > 0) return 0;
  const THostNode* p = NodeOf(parent);
  return static_cast<int>(p ? p->Children.size() : tree_.Roots().size());
}

int THostTreeModel::columnCount(const QModelIndex&) const {
  return 1;
}

QVariant THostTreeModel::data(const QModelIndex& index, int role) const {
  const THostNode* node = NodeOf(index);
  if (!node) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return ToQString(node->Caption());
    case Qt::DecorationRole:
      return node->IsGroup ? groupIcon_ : hostIcon_;
    default:
      return {};
  }
}

bool THostTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  THostNode* node = NodeOf(index);
  // An empty variant is what a view sends to clear an item; a caption is never cleared so.
  if (!node || role != Qt::EditRole || !value.isValid()) return false;
  RenameNode(node, FromQString(value.toString()));
  return true;
}

Qt::ItemFlags THostTreeModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty space below the rows; letting it accept drops allows a
  // move to the end of the top level.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
         Qt::ItemIsDropEnabled;
}

Qt::DropActions THostTreeModel::supportedDragActions() const {
  return Qt::MoveAction;
}

Qt::DropActions THostTreeModel::supportedDropActions() const {
  return Qt::MoveAction;
}

QStringList THostTreeModel::mimeTypes() const {
  return {QString::fromLatin1(kMimeType)};
}

// The dragged node travels as its absolute index, together with the model it belongs to, so
// that a drop from another window of the program cannot move a node of the wrong tree.
QMimeData* THostTreeModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first index is carried, so a drag of several indexes moves just the first node.
  if (indexes.isEmpty() || !NodeOf(indexes.front())) return nullptr;
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint64(reinterpret_cast<quintptr>(this))
      << qint32(tree_.AbsoluteIndex(NodeOf(indexes.front())));
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), bytes);
  return data;
}

THostNode* THostTreeModel::DraggedNode(const QMimeData* data) const {
  if (!data || !data->hasFormat(QString::fromLatin1(kMimeType))) return nullptr;
  QDataStream in(data->data(QString::fromLatin1(kMimeType)));
  quint64 model = 0;
  qint32 index = -1;
  in >> model >> index;
  // A truncated payload leaves the stream in an error state, and data from another model has
  // another address; either refuses the drop.
  if (in.status() != QDataStream::Ok || model != quint64(reinterpret_cast<quintptr>(this)))
    return nullptr;
  return tree_.NodeAt(index);
}

THostNode* THostTreeModel::DropTarget(int row, const QModelIndex& parent) const {
  if (row < 0) return NodeOf(parent);
  // Between two rows (views that show such places): before the node at that row.
  if (row < rowCount(parent)) return NodeOf(index(row, 0, parent));
  // Example: with three top-level rows, row 3 and an invalid parent lies past the last row and
  // falls through to nullptr, the same target as empty space.
  return NodeOf(parent);
}

bool THostTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                     int column, const QModelIndex& parent) const {
  (void)column;
  THostNode* node = DraggedNode(data);
  // The tree decides: MovePlace gives no place for a move its rules forbid, so the view shows the
  // drop as refused.
  return action == Qt::MoveAction && node &&
         tree_.MovePlace(node, DropTarget(row, parent)).has_value();
}

bool THostTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
  // The same checks as canDropMimeData run again, so a direct call cannot move a node the tree
  // refuses.
  if (!canDropMimeData(data, action, row, column, parent)) return false;
  THostNode* node = DraggedNode(data);
  if (!MoveNode(node, DropTarget(row, parent))) return false;
  if (OnMoved) OnMoved(node);
  return true;
}

THostNode* THostTreeModel::AddNewHost(const THost& shown) {
  // The place is asked for before the tree changes, because beginInsertRows needs the parent and
  // row of a node that does not exist yet; the tree must then add the node exactly there.
  const THostTree::TPlace place = tree_.NewNodePlace();
  const int row = static_cast<int>(place.Index);
  beginInsertRows(ParentIndex(place.Parent), row, row);
  THostNode* node = tree_.AddNewHost(shown);
  endInsertRows();
  return node;
}

THostNode* THostTreeModel::AddNewGroup() {
  const THostTree::TPlace place = tree_.NewNodePlace();
  const int row = static_cast<int>(place.Index);
  beginInsertRows(ParentIndex(place.Parent), row, row);
  THostNode* node = tree_.AddNewGroup();
  endInsertRows();
  return node;
}

void THostTreeModel::DeleteNode(THostNode* node) {
  // A null node, or one in no sibling list, is ignored. The row and parent index are taken before
  // Delete, while the node is still in its parent's list.
  const int row = node ? RowOf(node) : -1;
  if (row < 0) return;
  beginRemoveRows(ParentIndex(node->Parent), row, row);
  tree_.Delete(node);
  endRemoveRows();
}

bool THostTreeModel::MoveNode(THostNode* node, THostNode* target) {
  // No place means the tree refuses the move; nothing is announced and the drop gets false.
  const std::optional<THostTree::TPlace> place = tree_.MovePlace(node, target);
  if (!place) return false;
  // The source row and parent index are read before Move changes node->Parent.
  const int row = RowOf(node);
  // Qt refuses to announce a move that leaves the node where it is; the tree then changes
  // nothing either.
  if (!beginMoveRows(ParentIndex(node->Parent), row, row, ParentIndex(place->Parent),
                     static_cast<int>(place->Index)))
    return true;
  tree_.Move(node, target);
  endMoveRows();
  return true;
}

void THostTreeModel::RenameNode(THostNode* node, const std::string& caption) {
  if (!node) return;
  // The index is looked up after the rename, and the views refresh only the caption roles.
  tree_.Rename(node, caption);
  const QModelIndex index = IndexOf(node);
  emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
  if (OnRenamed) OnRenamed(node);
}

void THostTreeModel::Replace(const std::function<void()>& change) {
  // Every index and persistent index is invalidated around change, so the views rebuild from the
  // tree as change leaves it.
  beginResetModel();
  change();
  endResetModel();
}

}  // namespace kaminex::ui
