#pragma once

#include <QAbstractItemModel>

#include "listing/TRemoteTree.h"

namespace kaminex::ui {

// The remote tree (tvHost) over the plain-C++ tree: one top item, the root, under which every
// directory node shows with its caption. The tree tells the model of each change before and
// after it, so an index never outlives its node.
class TRemoteTreeModel : public QAbstractItemModel, public TRemoteTreeObserver {
  Q_OBJECT

 public:
  explicit TRemoteTreeModel(TRemoteTree& tree, QObject* parent = nullptr);
  ~TRemoteTreeModel() override;

  QModelIndex IndexOf(const TRemoteNode* node) const;
  static TRemoteNode* NodeOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  // TRemoteTreeObserver
  void BeginReset() override;
  void EndReset() override;
  void BeginInsert(TRemoteNode& parent, int first, int last) override;
  void EndInsert() override;
  void BeginRemove(TRemoteNode& parent, int first, int last) override;
  void EndRemove() override;
  void NodeChanged(TRemoteNode& node) override;

  TRemoteTree& tree_;
};

}  // namespace kaminex::ui
