// The remote list's filter: the menu "フィルタ(&F)" with its history and the filter question.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include "transfer/TMainController.h"
#include "ui/QtText.h"
#include "ui/TRemotePaneView.h"
#include "ui/TfrmPrompt.h"

namespace kaminex::ui {
namespace {

constexpr const char* kFilterPrompt = "フィルタを指定してください";
constexpr const char* kFilterTitle = "リモートファイル一覧";

}  // namespace

void TRemotePaneView::AskFilter(const std::string& title,
                                std::function<void(const std::string&)> answer) {
  // The prompt box opens on the tree's top-level window. An empty answer is dropped, so answer
  // only ever receives a non-empty filter.
  TfrmPrompt* box = AskTextDialog(tvHost_->window(), title, kFilterPrompt, false,
                                  [answer = std::move(answer)](const std::string& text) {
                                    if (!text.empty()) answer(text);
                                  });
  // The box starts with the pane's current filter, all selected, so typing replaces it.
  box->Edit()->setText(ToQString(c_.RemotePane.Filter));
  box->Edit()->selectAll();
}

// Rebuilt each time it opens: "*(すべて)", "指定(&S)...", then the history after its first item.
void TRemotePaneView::FillFilterMenu(QMenu* menu) {
  menu->clear();
  QAction* all = menu->addAction(QString::fromUtf8("*(すべて)"));
  all->setObjectName(QStringLiteral("miFilterAll"));
  connect(all, &QAction::triggered, this, [this] { c_.RemotePane.SetFilter("*"); });
  QAction* ask = menu->addAction(QString::fromUtf8("指定(&S)..."));
  ask->setObjectName(QStringLiteral("miFilterAsk"));
  connect(ask, &QAction::triggered, this, [this] {
    AskFilter(kFilterTitle,
              [this](const std::string& text) { c_.RemotePane.ApplyFilterAnswer(text); });
  });
  // The history's first item is never listed. The separator appears only when at least one more
  // item follows it.
  const auto& history = c_.App.Flags.RemoteFilters;
  if (history.size() > 1) menu->addSeparator();
  for (std::size_t i = 1; i < history.size(); ++i) {
    // Copied by value so each action's lambda keeps its own filter text after the menu is cleared.
    const std::string filter = history[i];
    QAction* item = menu->addAction(ToQString(filter));
    item->setCheckable(true);
    // An item is checked only when it equals the pane's current filter exactly.
    item->setChecked(filter == c_.RemotePane.Filter);
    connect(item, &QAction::triggered, this, [this, filter] { c_.RemotePane.SetFilter(filter); });
  }
  all->setCheckable(true);
  all->setChecked(c_.RemotePane.Filter == "*");
}

void TRemotePaneView::BuildFilterMenu(QMenu* parent) {
  QMenu* filters = parent->addMenu(QString::fromUtf8("フィルタ(&F)"));
  filters->setObjectName(QStringLiteral("miRemoteFilter"));
  // aboutToShow rebuilds the menu so its checks and history match the pane at each opening. The
  // direct call fills it once, before it is first shown.
  connect(filters, &QMenu::aboutToShow, this, [this, filters] { FillFilterMenu(filters); });
  FillFilterMenu(filters);
}

}  // namespace kaminex::ui
