/*
 * Sets up a QTreeView for single-selection editing and internal move drags, and replaces Qt's drag
 * start and drop handling so that every drop reaches the model as a drop onto a row or onto empty
 * space.
 */
#include "ui/THostTreeView.h"

#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace kaminex::ui {

THostTreeView::THostTreeView(QWidget* parent) : QTreeView(parent) {
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  // Every point of a row is "onto" that row: the tree has no rule for a drop between two rows.
  setDragDropOverwriteMode(true);
}

void THostTreeView::startDrag(Qt::DropActions supportedActions) {
  const QModelIndex index = currentIndex();
  // Only the current index is dragged, and the model builds the payload; a null payload cancels
  // the drag.
  if (!index.isValid() || !model()) return;
  QMimeData* data = model()->mimeData({index});
  if (!data) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  if (!icon.isNull())
    drag->setPixmap(icon.pixmap(iconSize().isValid() ? iconSize() : QSize(16, 16)));
  // Only a move is offered, and only if the caller allows it; the result of exec is not acted on,
  // because the model has moved the node during the drop.
  drag->exec(supportedActions & Qt::MoveAction, Qt::MoveAction);
}

bool THostTreeView::DropAt(const QMimeData* data, const QPoint& at) {
  const QModelIndex onto = indexAt(at);
  // Row -1 always: the model reads it as a drop onto the index, which is invalid over empty space.
  return model() && model()->canDropMimeData(data, Qt::MoveAction, -1, 0, onto) &&
         model()->dropMimeData(data, Qt::MoveAction, -1, 0, onto);
}

void THostTreeView::dropEvent(QDropEvent* event) {
  if (DropAt(event->mimeData(), event->position().toPoint())) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
  // The base dropEvent is not called, so the auto-scroll and drag state it would end are ended
  // here.
  stopAutoScroll();
  setState(QAbstractItemView::NoState);
  viewport()->update();
}

void THostTreeView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // While a caption is being edited, Enter takes the base class's path and OnEnter is not called.
  if (enter && state() != QAbstractItemView::EditingState && OnEnter) {
    OnEnter();
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace kaminex::ui
