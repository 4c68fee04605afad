#pragma once

#include <QTreeView>
#include <array>

#include "ui/TBookListModel.h"

namespace kaminex::ui {

// A report-style view of one reservation list: whole rows, several at once, read-only. The
// user's selection goes to the queue (only selected reservations of "予約" run) and the
// queue's changes of it come back; Ctrl+A selects every item, Delete deletes the selected
// ones (refused on "未処理" while a session is busy), drags reorder "予約" and "実行済み".
class TBookListView : public QTreeView {
  Q_OBJECT

 public:
  TBookListView(TBookListModel& model, const char* objectName, QWidget* parent = nullptr);

  TBookListModel& Model() const { return model_; }
  std::array<int, TBookListModel::kColumns> ColumnWidths() const;
  void SetColumnWidths(const std::array<int, TBookListModel::kColumns>& widths);
  // The view's selection made again from the queue's flags (ranges of adjacent rows).
  void PullSelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void PushSelection();
  void PullInserted(int first, int last);

  static constexpr qsizetype kMaxRanges = 32;
  TBookListModel& model_;
  bool pulling_ = false;
};

}  // namespace kaminex::ui
