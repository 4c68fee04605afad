#pragma once

#include <QObject>
#include <array>

class QComboBox;
class QToolButton;
class QTreeView;
class QWidget;
class QModelIndex;

namespace kaminex {
class TMainController;
struct TRemoteNode;
}  // namespace kaminex

namespace kaminex::ui {

class TRemoteTreeModel;
class TRemoteListModel;

// The remote pane's widgets: the tree (tvHost) and the list panel (navigation buttons, path
// box and the list lvHost). They show the controller's remote pane and forward what the user
// does to it; the pane's rules decide.
class TRemotePaneView : public QObject {
  Q_OBJECT

 public:
  TRemotePaneView(TMainController& controller, QWidget* parent);
  ~TRemotePaneView() override;

  QTreeView* Tree() const { return tvHost_; }
  QWidget* ListPanel() const { return panel_; }
  QTreeView* List() const { return lvHost_; }
  QComboBox* PathBox() const { return cbHostPath_; }
  TRemoteListModel* ListModel() const { return listModel_; }

  // Column widths by kind (the arrangement chooses which stored set).
  void SetColumnWidths(const std::array<int, 7>& widths);
  std::array<int, 7> ColumnWidths() const;
  // The visible columns from the stored column settings.
  void ApplyColumnSettings();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets(QWidget* parent);
  void Connect();
  void TreeCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void TreeExpanded(const QModelIndex& index);
  void SelectInTree(TRemoteNode* node);
  void ListFilled();
  void GoToTypedPath();
  template <typename Fn>
  void Guarded(Fn&& fn);

  TMainController& c_;
  TRemoteTreeModel* treeModel_ = nullptr;
  TRemoteListModel* listModel_ = nullptr;
  QTreeView* tvHost_ = nullptr;
  QWidget* panel_ = nullptr;
  QTreeView* lvHost_ = nullptr;
  QComboBox* cbHostPath_ = nullptr;
  QToolButton* btnUp_ = nullptr;
  QToolButton* btnRefresh_ = nullptr;
  QToolButton* btnPrev_ = nullptr;
  QToolButton* btnNext_ = nullptr;
  std::array<int, 7> widths_{123, 68, 105, 73, 50, 50, 50};
};

}  // namespace kaminex::ui
