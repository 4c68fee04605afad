#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <functional>
#include <string>

#include "localfs/TLocalFolderTree.h"

namespace kaminex {
class TLocalPaneController;
}

namespace kaminex::ui {

// The local folder tree as a Qt model: one column, "/" at the top, each folder's name (invalid
// bytes shown escaped) with the theme's folder icon. A folder's subfolders are read when the
// view first expands it (fetchMore); the tree's changes reach the views as Qt signals.
class TLocalTreeModel : public QAbstractItemModel, private TLocalFolderTreeObserver {
  Q_OBJECT

 public:
  explicit TLocalTreeModel(TLocalPaneController& pane, QObject* parent = nullptr);
  ~TLocalTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  // Folders take files dropped on them; the pane decides (folder is where the drop lands).
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  std::function<bool(const QMimeData* data, const std::string& folder, bool drop)> OnDrop;

  TLocalFolderNode* NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOf(const TLocalFolderNode* node) const;
  // True while the tree is changing rows: a view's selection that moves then is no user's choice.
  bool Changing() const { return changing_ > 0; }

 private:
  void NodesAboutToInsert(TLocalFolderNode& parent, int first, int last) override;
  void NodesInserted() override;
  void NodesAboutToRemove(TLocalFolderNode& parent, int first, int last) override;
  void NodesRemoved() override;
  void NodeChanged(TLocalFolderNode& node) override;

  TLocalPaneController& pane_;
  TLocalFolderTree& tree_;
  QIcon folderIcon_;
  QIcon rootIcon_;
  int changing_ = 0;
};

}  // namespace kaminex::ui
