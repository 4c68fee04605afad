#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"

namespace kaminex::ui {

// The connection rows of the reservation window ("接続データ"): caption, host, user, the time
// the row was made. Refilled when the queue says the rows changed.
class TConnectionListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TConnectionListModel(TSessionHub& sessions, TBookQueue& queue, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  static constexpr int kColumns = 4;

 private:
  void Refill();

  TSessionHub& sessions_;
  std::vector<TConnectionRow> rows_;
  QIcon host_;
  TSubscription notices_;
};

}  // namespace kaminex::ui
