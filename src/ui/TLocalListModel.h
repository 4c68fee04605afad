#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <functional>
#include <string>

#include "localfs/TLocalList.h"

namespace kaminex::ui {

class TLocalFileTypes;

// The local list as a Qt model: the four columns "名前", "サイズ", "種類", "更新日時" over the
// plain list, which keeps the entries, their bytes and their order; the model passes each of the
// list's changes on to the views as the matching Qt signals (rows inserted, removed, moved,
// reordered), so that a view keeps its selection and scroll position while a folder fills or
// changes.
class TLocalListModel : public QAbstractTableModel, private TLocalListObserver {
  Q_OBJECT

 public:
  TLocalListModel(TLocalList& list, TLocalFileTypes& types, QObject* parent = nullptr);
  ~TLocalListModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  TLocalList& List() const { return list_; }

  // Rows drag as their files (text/uri-list); folders and the background take drops, which
  // the pane's owner decides on: folder is where the drop lands.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;
  std::function<bool(const QMimeData* data, const std::string& folder, bool drop)> OnDrop;
  // Files of other programs (asked when OnDrop takes nothing).
  std::function<bool(const QMimeData* data, const std::string& folder, bool drop)> OnFileDrop;

  // The name column is edited in place for a rename; OnRename does it.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  std::function<bool(int row, const QString& text)> OnRename;

 private:
  void ListAboutToReset() override;
  void ListReset() override;
  void RowsAboutToInsert(int first, int last) override;
  void RowsInserted() override;
  void RowsAboutToRemove(int first, int last) override;
  void RowsRemoved() override;
  void RowAboutToMove(int from, int to) override;
  void RowMoved() override;
  void RowChanged(int row) override;
  void OrderAboutToChange() override;
  void OrderChanged(const std::vector<int>& newRowOfOld) override;

  std::string DropFolder(const QModelIndex& target) const;

  TLocalList& list_;
  TLocalFileTypes& types_;
  QModelIndexList persistent_;  // kept across a reordering
};

}  // namespace kaminex::ui
