/*
 * Shows one reservation list in a QTreeView and mirrors its selection both ways with the queue.
 * PullSelection rebuilds the view's selection from the items' Selected flags, PullInserted adds
 * newly inserted selected rows, and PushSelection sends the selected rows to the queue after a
 * user change. pulling_ and the model's Following flag keep the view's own updates from echoing
 * back.
 */
#include "ui/TBookListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <vector>

namespace kaminex::ui {

TBookListView::TBookListView(TBookListModel& model, const char* objectName, QWidget* parent)
    : QTreeView(parent), model_(model) {
  setObjectName(QString::fromLatin1(objectName));
  setModel(&model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);  // 100,000 rows lay out without measuring each
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(kBookIconWidth, kBookIconHeight));
  setTextElideMode(Qt::ElideRight);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  // Drag and drop is set up only on the lists the model can reorder; the Unprocessed list stays
  // fixed.
  if (model_.List() != TBookListKind::Unprocessed) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Dropped on a row or on the empty space below, never between rows.
    setDragDropOverwriteMode(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
  }
  connect(&model_, &TBookListModel::QueueSelectionChanged, this, &TBookListView::PullSelection);
  connect(&model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { PullInserted(first, last); });
  // Takes over the selection the queue already has when the view is built.
  PullSelection();
}

std::array<int, TBookListModel::kColumns> TBookListView::ColumnWidths() const {
  std::array<int, TBookListModel::kColumns> widths{};
  for (int i = 0; i < TBookListModel::kColumns; ++i)
    widths[static_cast<std::size_t>(i)] = columnWidth(i);
  return widths;
}

void TBookListView::SetColumnWidths(const std::array<int, TBookListModel::kColumns>& widths) {
  for (int i = 0; i < TBookListModel::kColumns; ++i)
    setColumnWidth(i, std::max(widths[static_cast<std::size_t>(i)], 8));
}

void TBookListView::PullSelection() {
  pulling_ = true;
  QItemSelection selection;
  const int count = model_.rowCount();
  const int last = TBookListModel::kColumns - 1;
  // Groups adjacent selected rows into one range each: with rows 2, 3, 4 and 7 selected, it makes
  // 2–4 and 7–7.
  for (int row = 0; row < count;) {
    const TBookListItemData* item = model_.Item(row);
    // A null item means the queue is shorter than the view's row count for the moment; the row
    // counts as not selected.
    if (item == nullptr || !item->Selected) {
      ++row;
      continue;
    }
    int end = row;
    while (end + 1 < count && model_.Item(end + 1) != nullptr && model_.Item(end + 1)->Selected)
      ++end;
    selection.select(model_.index(row, 0), model_.index(end, last));
    row = end + 1;
  }
  // The selection model reports the change through selectionChanged at once, so pulling_ must stay
  // set until here.
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  pulling_ = false;
}

void TBookListView::PullInserted(int first, int last) {
  QItemSelection selection;
  // Only the inserted rows are checked; Select adds them and keeps the earlier selection.
  for (int row = first; row <= last; ++row) {
    const TBookListItemData* item = model_.Item(row);
    if (item != nullptr && item->Selected)
      selection.select(model_.index(row, 0), model_.index(row, TBookListModel::kColumns - 1));
  }
  if (selection.isEmpty()) return;
  // Rows selected one by one stay separate ranges, and every change of the selection compares
  // all of them: once they are many, the selection is made again as runs of adjacent rows.
  if (selectionModel()->selection().size() >= kMaxRanges) return PullSelection();
  pulling_ = true;
  selectionModel()->select(selection, QItemSelectionModel::Select);
  pulling_ = false;
}

void TBookListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  // Changes made while the queue's notice is passed on already hold in the queue.
  if (!pulling_ && !model_.Following()) PushSelection();
}

void TBookListView::PushSelection() {
  std::vector<int> rows;
  // Every row of every range, so the queue gets the whole selection, not just the change.
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row)
      rows.push_back(row);
  model_.Queue().SetSelection(model_.List(), rows);
}

void TBookListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::SelectAll)) {
    // Ctrl+A goes to the queue for this list instead of Qt's own select-all.
    model_.Queue().SelectAll(model_.List());
    event->accept();
    return;
  }
  // Only a plain Delete; with a modifier the key goes on to QTreeView.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    model_.Queue().DeleteSelected(model_.List());
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace kaminex::ui
