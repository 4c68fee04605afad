#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <string>

#include "transfer/TBookQueue.h"
#include "ui/TLocalFileTypes.h"

namespace kaminex::ui {

// One list of the reservation queue ("予約", "未処理" or "実行済み") as a table: name, size,
// remote, local, content, connection. It follows the queue's notices row by row; the queue
// stays the owner of the items and of their selection. In the queue and the done list the
// selected rows can be dragged onto another row of the same list, which moves them before it.
class TBookListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TBookListModel(TBookQueue& queue, TBookListKind list, QObject* parent = nullptr);

  TBookListKind List() const { return list_; }
  TBookQueue& Queue() const { return queue_; }
  // nullptr past the end (while the view catches up with a notice).
  const TBookListItemData* Item(int row) const;
  // True while a notice of the queue is being passed to the views: what the views see then
  // is the queue's state, not the user's doing.
  bool Following() const { return following_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
  Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  // Moves the queue's selected items before the target row (the row dropped on, or the
  // insertion row), or to the end for empty space. Returns false: the drag source must not
  // remove anything afterwards, the queue has already moved the rows.
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  static constexpr int kColumns = 6;

 signals:
  // The queue changed the selection of this list (beyond rows it inserted).
  void QueueSelectionChanged();

 private:
  void Follow(const TBookNotice& notice);
  bool Reorderable() const { return list_ != TBookListKind::Unprocessed; }
  QIcon Decoration(const TBookListItemData& item) const;

  TBookQueue& queue_;
  TBookListKind list_;
  // The rows the views know of; the queue has changed already when its notice arrives.
  int rows_ = 0;
  bool following_ = false;
  mutable TLocalFileTypes types_;
  // State icon beside the file's icon, by both icons.
  mutable QHash<QPair<qint64, int>, QIcon> decorations_;
  TSubscription notices_;
};

// The reservation's local file: the local column up to its first " (" (the date), "/", the
// caption.
std::string BookLocalPath(const TBookListItemData& item);

// The icon of a state of the reservation list, from the desktop's theme (or the style).
QIcon BookStateIcon(TBookIcon icon);

// The size of the decoration: the state icon and the file's icon side by side.
inline constexpr int kBookIconWidth = 34;
inline constexpr int kBookIconHeight = 16;

}  // namespace kaminex::ui
