#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "listing/TRemoteList.h"

namespace kaminex::ui {

// The remote list (lvHost) over the plain-C++ list: one row per shown entry, the visible
// column kinds in their order.
class TRemoteListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TRemoteListModel(TRemoteList& list, QObject* parent = nullptr);

  void SetColumns(std::vector<int> kinds);
  int KindOfColumn(int column) const;
  // The list was filled or sorted again.
  void Refill();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TRemoteList& list_;
  std::vector<int> kinds_ = {0, 1, 2, 3};
};

// The caption of a column kind ("名前", "サイズ", ...).
QString RemoteColumnCaption(int kind);

}  // namespace kaminex::ui
