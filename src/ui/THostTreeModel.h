#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <string>

#include "config/THost.h"
#include "config/THostTree.h"

namespace kaminex::ui {

// The host manager's tree as a Qt model: one column, the node's caption, a host or group icon.
// The tree keeps its own rules (THostTree); the model only carries out its commands and tells
// the views. Drag and drop moves a node by the tree's drag rules: a drop onto a host puts the
// node before it, onto a group makes it the first child, onto empty space the last top-level
// node.
class THostTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit THostTreeModel(THostTree& tree, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Renaming in place (EditRole).
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  Qt::DropActions supportedDragActions() const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  // row -1 with a valid parent: dropped onto that node; an invalid parent: onto empty space.
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  THostNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const THostNode* node) const;

  // The tree's commands, announced to the views.
  THostNode* AddNewHost(const THost& shown);
  THostNode* AddNewGroup();
  void DeleteNode(THostNode* node);
  bool MoveNode(THostNode* node, THostNode* target);
  void RenameNode(THostNode* node, const std::string& caption);
  // change replaces the tree as a whole (loading it).
  void Replace(const std::function<void()>& change);

  // A node was renamed (in place or by RenameNode).
  std::function<void(THostNode* node)> OnRenamed;
  // A node was moved by a drop.
  std::function<void(THostNode* node)> OnMoved;

 private:
  static constexpr const char* kMimeType = "application/x-kaminex-host-node";

  THostNode* DraggedNode(const QMimeData* data) const;
  THostNode* DropTarget(int row, const QModelIndex& parent) const;
  int RowOf(const THostNode* node) const;
  QModelIndex ParentIndex(const THostNode* parent) const;

  THostTree& tree_;
  QIcon hostIcon_;
  QIcon groupIcon_;
};

}  // namespace kaminex::ui
