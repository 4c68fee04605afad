#pragma once

#include <QAbstractItemModel>
#include <functional>

#include "listing/TRemoteTree.h"
#include "ui/TRemoteListModel.h"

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

  // Editing and drag and drop: the view decides what they mean; the model itself changes
  // nothing (a rename shows once the server has done it).
  std::function<void(const QModelIndex& index, const QString& text)> OnEdited;
  std::function<QMimeData*(const QModelIndexList& indexes)> OnDrag;
  std::function<bool(const QMimeData* data, const QModelIndex& target, bool drop)> OnDrop;

  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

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
