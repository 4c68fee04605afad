#pragma once

#include <QTreeView>
#include <functional>

namespace kaminex::ui {

// The host manager's tree view. A drop lands on the node under the mouse (or on empty space),
// as the drag rules of the host tree expect; the model carries out the move itself, so the
// view never removes the dragged row afterwards as Qt's item views do for a moved item.
class THostTreeView : public QTreeView {
  Q_OBJECT

 public:
  explicit THostTreeView(QWidget* parent = nullptr);

  bool Editing() const { return state() == QAbstractItemView::EditingState; }
  // A drop at a point of the viewport: onto the row there, or onto empty space. False when the
  // model refuses it (a node into itself, data of another tree).
  bool DropAt(const QMimeData* data, const QPoint& at);

  // Enter while no caption is being edited.
  std::function<void()> OnEnter;

 protected:
  void startDrag(Qt::DropActions supportedActions) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kaminex::ui
