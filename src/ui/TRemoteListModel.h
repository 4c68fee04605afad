#pragma once

#include <QAbstractTableModel>
#include <functional>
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
  TRemoteList& list_;
  std::vector<int> kinds_ = {0, 1, 2, 3};
};

// The type of the drag data of remote entries (list items or a tree node).
inline constexpr const char* kRemoteEntriesMime = "application/x-kaminex-remote";

// The caption of a column kind ("名前", "サイズ", ...).
QString RemoteColumnCaption(int kind);

}  // namespace kaminex::ui
