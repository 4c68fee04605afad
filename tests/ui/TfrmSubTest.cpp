#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMimeData>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <unistd.h>
#include <QEnterEvent>

#include "UiTestUtil.h"
#include "config/HostConnect.h"
#include "config/THostTree.h"
#include "session/TActPlan.h"
#include "support/ServerHarness.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TBookListModel.h"
#include "ui/TBookListView.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmSub.h"

using kaminex::ui::TBookListModel;
using kaminex::ui::TBookListView;
using kaminex::ui::TfrmMain;
using kaminex::ui::TfrmSub;
using kaminex::ui::TLocalOpen;

namespace kaminex::test {
namespace {

using uitest::Wait;
using uitest::WaitFor;

// A download of name from remoteDir into localDir, planned as the download command plans it.
TNewReservation PlannedGet(TMainController& c, const std::string& remoteDir,
                           const std::string& name, const std::string& localDir,
                           const std::string& description = "バイナリ ") {
  TActParams p;
  p.RemoteDir = remoteDir;
  p.ActionText = "GetFile";
  p.RemoteName = name;
  p.LocalName = name;
  p.LocalDir = localDir;
  p.Binary = true;
  TNewReservation planned;
  planned.Kind = bkGetFile;
  planned.Records = PlanGet(p, TPlanContext{c.Sessions.Jobs(), false, {}});
  planned.Description = description;
  planned.Columns = {name, "10", remoteDir, localDir};
  return planned;
}

// The main window with its reservation window, in a program directory of its own.
class SubWindow : public ::testing::Test {
 protected:
  SubWindow()
      : dir_(std::filesystem::temp_directory_path() /
             ("kx-sub-" + std::to_string(::getpid()) + "-" + std::to_string(++counter_))) {
    std::filesystem::create_directories(dir_);
  }
  ~SubWindow() override {
    window_.reset();
    std::filesystem::remove_all(dir_);
  }

  void Open() {
    window_ = std::make_unique<TfrmMain>(controller);
    window_->Start({"-is"}, Dir());
  }
  TfrmSub& Sub() { return *window_->Sub(); }
  TBookListView* View(TBookListKind list) { return Sub().View(list); }
  QToolButton* Button(const char* name) { return uitest::Find<QToolButton>(&Sub(), name); }
  QAction* MainAction(const char* name) { return uitest::Find<QAction>(window_.get(), name); }
  QTabWidget* Tabs() { return uitest::Find<QTabWidget>(&Sub(), "pcSub"); }
  // The captions count once the loop has turned.
  QString TabText(int index) {
    uitest::Settle();
    return Tabs()->tabText(index);
  }
  TBookQueue& Queue() { return controller.Queue; }

  // Reservations named by names, all selected or none.
  void Add(std::initializer_list<const char*> names, bool select = true) {
    for (const char* name : names)
      Queue().AddReservation(PlannedGet(controller, "/pub", name, Dir()), select);
  }
  std::string Names(TBookListKind list) const {
    std::string out;
    for (int i = 0; i < controller.Queue.Count(list); ++i)
      out += controller.Queue.Item(list, i).Columns.Caption +
             (controller.Queue.Item(list, i).Selected ? "* " : " ");
    return out;
  }
  std::string ViewSelection(TBookListKind list) {
    std::string out;
    for (const QModelIndex& index : View(list)->selectionModel()->selectedRows())
      out += std::to_string(index.row()) + " ";
    return out;
  }
  void SelectRows(TBookListKind list, std::initializer_list<int> rows) {
    QTreeView* view = View(list);
    view->clearSelection();
    for (int row : rows)
      view->selectionModel()->select(view->model()->index(row, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Items put into "未処理" as a restored queue file puts them.
  void AddUnprocessed(std::initializer_list<const char*> names, const std::string& description) {
    std::vector<TBookListItemData> items;
    for (const char* name : names) {
      TNewReservation planned = PlannedGet(controller, "/pub", name, Dir(), description);
      TBookListItemData item;
      item.Records = std::move(planned.Records);
      item.Id = 7;
      item.Description = description;
      item.Kind = bkGetFile;
      item.Columns = planned.Columns;
      items.push_back(std::move(item));
    }
    ThostData host;
    host.HostName = "前回";
    host.Host = "old.example.jp";
    Queue().RestoreUnprocessed(host, std::move(items));
  }

  std::string Dir() const { return dir_.string(); }
  std::string Ini() const { return (dir_ / "Kaminex.ini").string(); }

  std::filesystem::path dir_;
  static inline int counter_ = 0;
  ui::QtEventLoop loop;
  TMainController controller{loop};
  std::unique_ptr<TfrmMain> window_;
};

// The go button is the queue's run state: pressed by the user or the menu, released by the
// runner when nothing is selected, and it shows the queue's state whoever changes it.
TEST_F(SubWindow, GoButtonLatchesAndFollowsTheRunner) {
  Open();
  QToolButton* go = Button("sbGoButton");
  ASSERT_TRUE(go->isCheckable());
  go->click();
  EXPECT_TRUE(Queue().Going());
  Wait(30);  // the runner finds nothing selected
  EXPECT_FALSE(Queue().Going());
  EXPECT_FALSE(go->isChecked());

  // A selected reservation with no session to take it: the button stays down.
  Add({"a.bin"});
  MainAction("atBookGo")->trigger();
  Wait(30);
  EXPECT_TRUE(Queue().Going());
  EXPECT_TRUE(go->isChecked());
  Queue().SetGoing(false);
  EXPECT_FALSE(go->isChecked());
  go->click();
  go->click();
  EXPECT_FALSE(Queue().Going());
}

// Tab captions count their lists; the commands act on the current tab only.
TEST_F(SubWindow, CommandsActOnTheCurrentTab) {
  Open();
  Add({"a", "b", "c", "d"});
  AddUnprocessed({"x", "y"}, "レジューム 確認済 バイナリ 更新 ");
  EXPECT_EQ(TabText(0), QString::fromUtf8("予約 (4)"));
  EXPECT_EQ(TabText(1), QString::fromUtf8("未処理 (2)"));
  EXPECT_EQ(TabText(2), QString::fromUtf8("実行済み (0)"));
  EXPECT_EQ(TabText(3), QString::fromUtf8("接続データ"));
  EXPECT_EQ(ViewSelection(TBookListKind::Queue), "0 1 2 3 ");

  // 削除 removes what the view selects.
  Tabs()->setCurrentIndex(0);
  EXPECT_FALSE(Button("sbReQueue")->isEnabled());
  SelectRows(TBookListKind::Queue, {1, 3});
  EXPECT_EQ(Names(TBookListKind::Queue), "a b* c d* ");
  Button("sbDelete")->click();
  EXPECT_EQ(Names(TBookListKind::Queue), "a c ");
  EXPECT_EQ(TabText(0), QString::fromUtf8("予約 (2)"));

  // 再予約 from 未処理: to the head of the queue, selected, the decision markers gone.
  Tabs()->setCurrentIndex(1);
  ASSERT_TRUE(Button("sbReQueue")->isEnabled());
  SelectRows(TBookListKind::Unprocessed, {1});
  MainAction("atBookRequeue")->trigger();
  EXPECT_EQ(Names(TBookListKind::Queue), "y* a c ");
  EXPECT_EQ(Queue().Item(TBookListKind::Queue, 0).Content, "バイナリ ");
  EXPECT_EQ(ViewSelection(TBookListKind::Queue), "0 ");
  EXPECT_EQ(TabText(1), QString::fromUtf8("未処理 (1)"));

  // 全削除 clears the current tab and no other.
  Button("sbDeleteAll")->click();
  EXPECT_EQ(Queue().Count(TBookListKind::Unprocessed), 0);
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), 3);
  Tabs()->setCurrentIndex(3);
  EXPECT_FALSE(Button("sbDelete")->isEnabled());
  EXPECT_FALSE(Button("sbDeleteAll")->isEnabled());
  Sub().DeleteAll();
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), 3);
  EXPECT_EQ(controller.Sessions.Connections().size(), 1u);
}

// Ctrl+A selects the whole list in the queue; the Delete key deletes the selection.
TEST_F(SubWindow, CtrlAAndDeleteKeyInEachList) {
  Open();
  Add({"a", "b", "c"}, false);
  for (int i = 0; i < 2; ++i)
    Queue().CompleteReservation(Queue().Item(TBookListKind::Queue, 0).Reservation, -1);
  ASSERT_EQ(Names(TBookListKind::Done), "a b ");
  for (TBookListKind list : {TBookListKind::Queue, TBookListKind::Done}) {
    uitest::Key(View(list), Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < Queue().Count(list); ++i)
      EXPECT_TRUE(Queue().Item(list, i).Selected) << i;
    EXPECT_EQ(View(list)->selectionModel()->selectedRows().size(), Queue().Count(list));
    uitest::Key(View(list), Qt::Key_Delete);
    EXPECT_EQ(Queue().Count(list), 0);
  }
}

// Reservations made before the window: the user's selection reaches the queue at once.
TEST_F(SubWindow, SelectionOfReservationsMadeBeforeTheWindow) {
  Add({"a", "b"}, false);
  Open();
  SelectRows(TBookListKind::Queue, {1});
  EXPECT_EQ(Names(TBookListKind::Queue), "a b* ");
}

// Dragging reorders within a list: before the row dropped on, to the end on empty space; a
// drop on a selected row or from another list changes nothing; "未処理" does not drag.
TEST_F(SubWindow, DragMovesTheSelectionWithinItsList) {
  Open();
  Add({"a", "b", "c", "d", "e"}, false);
  TBookListView* view = View(TBookListKind::Queue);
  // The view takes the drag it starts: without drops nothing could be dragged at all.
  EXPECT_TRUE(view->acceptDrops());
  EXPECT_TRUE(view->dragEnabled());
  TBookListModel& model = view->Model();
  auto drop = [&](int onRow) {
    std::unique_ptr<QMimeData> data(model.mimeData(view->selectionModel()->selectedRows()));
    EXPECT_TRUE(data);
    const QModelIndex target = onRow >= 0 ? model.index(onRow, 0) : QModelIndex();
    EXPECT_TRUE(model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, target));
    model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, target);
  };
  SelectRows(TBookListKind::Queue, {1, 3});
  drop(0);
  EXPECT_EQ(Names(TBookListKind::Queue), "b* d* a c e ");
  EXPECT_EQ(ViewSelection(TBookListKind::Queue), "0 1 ");
  drop(1);  // a selected row
  EXPECT_EQ(Names(TBookListKind::Queue), "b* d* a c e ");
  drop(-1);
  EXPECT_EQ(Names(TBookListKind::Queue), "a c e b* d* ");
  EXPECT_EQ(ViewSelection(TBookListKind::Queue), "3 4 ");
  drop(2);  // on an unselected row: before it
  EXPECT_EQ(Names(TBookListKind::Queue), "a c b* d* e ");

  // A drag from another list is refused.
  Queue().CompleteReservation(Queue().Item(TBookListKind::Queue, 0).Reservation, -1);
  TBookListModel& done = View(TBookListKind::Done)->Model();
  SelectRows(TBookListKind::Done, {0});
  std::unique_ptr<QMimeData> foreign(
      done.mimeData(View(TBookListKind::Done)->selectionModel()->selectedRows()));
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(model.canDropMimeData(foreign.get(), Qt::MoveAction, -1, -1, model.index(0, 0)));
  EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::MoveAction, -1, -1, model.index(0, 0)));
  EXPECT_EQ(Names(TBookListKind::Queue), "c b* d* e ");
  AddUnprocessed({"x"}, "");
  TBookListModel& unprocessed = View(TBookListKind::Unprocessed)->Model();
  EXPECT_FALSE(unprocessed.flags(unprocessed.index(0, 0)) & Qt::ItemIsDragEnabled);
  EXPECT_EQ(unprocessed.mimeData({unprocessed.index(0, 0)}), nullptr);
}

// The columns show the reservation; the size is right-aligned; the connection column names
// the row the reservation belongs to.
TEST_F(SubWindow, ListShowsTheReservationsColumns) {
  Open();
  ThostData host;
  host.HostName = "箱";
  host.Host = "127.0.0.1";
  Queue().AddConnection(host);
  Queue().AddReservation(
      PlannedGet(controller, "/pub/資料", "報告.txt", "/home/u (2024/01/02)", "テキスト "), true);
  QAbstractItemModel* model = View(TBookListKind::Queue)->model();
  const QStringList expected = {"報告.txt",  "10",  "/pub/資料", "/home/u (2024/01/02)",
                                "テキスト ", "1.箱"};
  ASSERT_EQ(model->columnCount(), 6);
  for (int column = 0; column < 6; ++column) {
    EXPECT_EQ(model->index(0, column).data().toString(), expected[column]) << column;
    EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(),
              QStringList({"名前", "サイズ", "リモート", "ローカル", "内容", "接続先"})[column]);
  }
  EXPECT_EQ(model->index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
            Qt::AlignRight);
  const QIcon icon = model->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes().value(0), QSize(ui::kBookIconWidth, ui::kBookIconHeight));
  QAbstractItemModel* rows = uitest::Find<QTreeView>(&Sub(), "lvSubConnectItem")->model();
  ASSERT_EQ(rows->rowCount(), 1);
  EXPECT_EQ(rows->index(0, 0).data().toString(), QString::fromUtf8("1.箱"));
  EXPECT_EQ(rows->index(0, 1).data().toString(), QStringLiteral("127.0.0.1"));
}

// A double-click finds the local file by the local column (without its date) and the name:
// opened with the check box ticked, shown in its folder otherwise; nothing for a missing file.
TEST_F(SubWindow, DoubleClickOpensOrShowsTheLocalFile) {
  Open();
  std::ofstream(dir_ / "ある.txt") << "x";
  Queue().AddReservation(PlannedGet(controller, "/pub", "ある.txt", Dir() + " (2024/01/02 10:00)"),
                         false);
  Queue().AddReservation(PlannedGet(controller, "/pub", "ない.txt", Dir()), false);
  std::vector<std::pair<std::string, TLocalOpen>> calls;
  Sub().OnOpenLocal = [&](const std::string& path, TLocalOpen how) {
    calls.emplace_back(path, how);
  };
  Sub().resize(700, 400);
  Sub().show();
  TBookListView* view = View(TBookListKind::Queue);
  ASSERT_TRUE(WaitFor([&] { return view->isVisible(); }));
  auto doubleClick = [&](int row) {
    uitest::DoubleClick(view->viewport(), view->visualRect(view->model()->index(row, 2)).center());
  };
  doubleClick(0);
  uitest::Find<QCheckBox>(&Sub(), "ckOpenByDblClick")->setChecked(true);
  doubleClick(0);
  doubleClick(1);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].first, Dir() + "/ある.txt");
  EXPECT_EQ(calls[0].second, TLocalOpen::ShowInFolder);
  EXPECT_EQ(calls[1].second, TLocalOpen::Open);
}

// "実行後" of the main window and the combo show one choice, whoever sets it.
// "MouseMoveFormChange": the mouse entering the reservation window brings it in front of the
// active main window; without the option nothing moves.
TEST_F(SubWindow, MouseOverBringsItInFrontOfTheMainWindow) {
  Open();
  window_->show();
  Sub().show();
  uitest::Settle();
  for (const bool option : {false, true}) {
    controller.App.Options.MouseMoveFormChange = option;
    QApplication::setActiveWindow(window_.get());
    uitest::Settle();
    ASSERT_EQ(QApplication::activeWindow(), window_.get());
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&Sub(), &enter);
    uitest::Settle();
    EXPECT_EQ(QApplication::activeWindow() == &Sub(), option) << option;
  }
}

TEST_F(SubWindow, AfterQueueComboAndMenuInStep) {
  Open();
  QComboBox* combo = uitest::Find<QComboBox>(&Sub(), "cbAfterQueue");
  ASSERT_EQ(combo->count(), 5);
  EXPECT_EQ(combo->itemText(4), QString::fromUtf8("RAS切断・終了"));
  EXPECT_TRUE(MainAction("miAfterQueue0")->isChecked());
  combo->setCurrentIndex(3);
  EXPECT_EQ(Queue().AfterQueue(), TAfterQueue::Close);
  EXPECT_TRUE(MainAction("miAfterQueue3")->isChecked());
  EXPECT_FALSE(MainAction("miAfterQueue0")->isChecked());
  MainAction("miAfterQueue1")->trigger();
  EXPECT_EQ(combo->currentIndex(), 1);
  Queue().SetAfterQueue(TAfterQueue::HangUp);
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(MainAction("miAfterQueue2")->isChecked());
}

// The online and sub-connection switches of both windows stay in step.
TEST_F(SubWindow, OnlineAndSubConnectionSwitchesInStep) {
  Open();
  QToolButton* online = Button("sbSubOnLine");
  QToolButton* useSub = Button("sbSubUseThread");
  EXPECT_EQ(online->toolTip(), QString::fromUtf8("オンライン"));
  EXPECT_EQ(useSub->toolTip(), QString::fromUtf8("副接続使用"));
  ASSERT_TRUE(online->isChecked());
  online->click();
  EXPECT_FALSE(controller.Online());
  EXPECT_FALSE(MainAction("atOnline")->isChecked());
  MainAction("atOnline")->trigger();
  EXPECT_TRUE(controller.Online());
  EXPECT_TRUE(online->isChecked());

  const bool before = controller.App.Layout.UseSubConnect;
  useSub->click();
  EXPECT_EQ(controller.App.Layout.UseSubConnect, !before);
  EXPECT_EQ(MainAction("miServerUsethread")->isChecked(), !before);
  MainAction("miServerUsethread")->trigger();
  EXPECT_EQ(controller.App.Layout.UseSubConnect, before);
  EXPECT_EQ(useSub->isChecked(), before);
  MainAction("miOpAlsoUseMain")->trigger();
  EXPECT_TRUE(controller.App.Flags.AlsoUseMain);

  QAction* show = MainAction("atSubWindow");
  EXPECT_EQ(show->shortcut(), QKeySequence(Qt::Key_F8));
  Sub().hide();
  show->trigger();
  EXPECT_TRUE(Sub().isVisible());
  EXPECT_EQ(Sub().windowTitle(), QString::fromUtf8("未接続 - 予約"));
}

// Section "Sub": read at start, written when the window goes; "Visible" by the main window's
// close, and a visible window comes back at the next start.
TEST_F(SubWindow, SettingsComeFromAndGoToSectionSub) {
  {
    TIniGT ini;
    ini.SetFileName(Ini());
    ini.WriteInteger("Sub", "Left", 30);
    ini.WriteInteger("Sub", "Top", 40);
    ini.WriteInteger("Sub", "Width", 520);
    ini.WriteInteger("Sub", "Height", 380);
    ini.WriteInteger("Sub", "ssLvSubLogSubSplitY", 150);
    ini.WriteInteger("Sub", "lvSubColumn4", 90);
    ini.WriteBool("Sub", "OpenByDblClick", true);
    ini.WriteBool("Sub", "Visible", false);
  }
  Open();
  EXPECT_EQ(Sub().pos(), QPoint(30, 40));
  EXPECT_EQ(Sub().size(), QSize(520, 380));
  EXPECT_EQ(View(TBookListKind::Queue)->columnWidth(4), 90);
  EXPECT_EQ(View(TBookListKind::Done)->columnWidth(4), 90);
  EXPECT_TRUE(uitest::Find<QCheckBox>(&Sub(), "ckOpenByDblClick")->isChecked());
  window_->show();
  Wait(30);
  EXPECT_FALSE(Sub().isVisible());
  MainAction("atSubWindow")->trigger();
  EXPECT_EQ(uitest::Find<QSplitter>(&Sub(), "ssLvSubLogSubSplitY")->sizes().value(0), 150);

  // Widths set on one list hold for the others once the tab changes.
  View(TBookListKind::Queue)->setColumnWidth(0, 170);
  Tabs()->setCurrentIndex(2);
  EXPECT_EQ(View(TBookListKind::Done)->columnWidth(0), 170);
  uitest::Find<QCheckBox>(&Sub(), "ckOpenByDblClick")->setChecked(false);
  Sub().move(60, 70);
  MainAction("atSubWindow")->trigger();
  window_->close();
  window_.reset();

  TIniGT ini;
  ini.SetFileName(Ini());
  EXPECT_EQ(ini.ReadInteger("Sub", "lvSubColumn0", 0), 170);
  EXPECT_EQ(ini.ReadInteger("Sub", "lvSubColumn4", 0), 90);
  EXPECT_FALSE(ini.ReadBool("Sub", "OpenByDblClick", true));
  EXPECT_TRUE(ini.ReadBool("Sub", "Visible", false));
  EXPECT_EQ(ini.ReadInteger("Sub", "Width", 0), 520);
  EXPECT_EQ(ini.ReadInteger("Sub", "Left", 0), 60);
  EXPECT_EQ(ini.ReadInteger("Sub", "Top", 0), 70);
  EXPECT_EQ(ini.ReadInteger("Sub", "ssLvSubLogSubSplitY", 0), 150);

  TMainController again(loop);
  TfrmMain next(again);
  next.Start({"-is"}, Dir());
  next.show();
  EXPECT_TRUE(WaitFor([&] { return next.Sub()->isVisible(); }, 2000));
}

// The after-queue action "終了" closes the main window without the question that a running
// queue would otherwise ask.
TEST_F(SubWindow, AfterQueueCloseClosesWithoutAsking) {
  Open();
  controller.App.Options.QuitConfirmation = true;
  window_->show();
  Queue().SetGoing(true);
  window_->close();  // the user's close asks while the queue runs
  QMessageBox* box = uitest::OpenBox(window_.get());
  ASSERT_NE(box, nullptr);
  uitest::Answer(box, QMessageBox::Cancel);
  ASSERT_TRUE(window_->isVisible());

  Queue().SetAfterQueue(TAfterQueue::Close);
  Queue().AfterQueueCheck(true);
  EXPECT_TRUE(WaitFor([&] { return !window_->isVisible(); }, 2000));
  EXPECT_EQ(uitest::OpenBox(window_.get()), nullptr);
}

// Large lists: a selection of 100,000 rows goes both ways as one range, not row by row.
TEST_F(SubWindow, LargeListsKeepTheSelectionAsRanges) {
  Open();
  constexpr int kRows = 100000;
  for (int i = 0; i < kRows; ++i)
    Queue().AddReservation(PlannedGet(controller, "/pub", "f" + std::to_string(i) + ".dat", Dir()),
                           false);
  TBookListView* view = View(TBookListKind::Queue);
  ASSERT_EQ(view->model()->rowCount(), kRows);
  uitest::Key(view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view->selectionModel()->selection().size(), 1);
  EXPECT_TRUE(Queue().Item(TBookListKind::Queue, kRows - 1).Selected);
  // Selected items arriving one by one in another list end as one run there too.
  for (int i = 0; i < 200; ++i)
    Queue().CompleteReservation(Queue().Item(TBookListKind::Queue, 0).Reservation, -1);
  QItemSelectionModel* done = View(TBookListKind::Done)->selectionModel();
  EXPECT_EQ(done->selectedRows().size(), 200);
  EXPECT_LT(done->selection().size(), 33);
  SelectRows(TBookListKind::Queue, {5});
  EXPECT_FALSE(Queue().Item(TBookListKind::Queue, 0).Selected);
  EXPECT_TRUE(Queue().Item(TBookListKind::Queue, 5).Selected);
  Tabs()->setCurrentIndex(0);
  Button("sbDelete")->click();
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), kRows - 201);
  EXPECT_EQ(Queue().Item(TBookListKind::Queue, 5).Columns.Caption, "f206.dat");
  EXPECT_EQ(TabText(0), QString::fromUtf8("予約 (99799)"));
}

// With the sub-connection in use the reservation runs on the sub session of a real server:
// the window's caption and log show it, 未処理 cannot be deleted while the session works,
// the download arrives and the item ends in 実行済み; 切断 ends the sub-connection.
TEST_F(SubWindow, RunsAReservationOnTheSubConnection) {
  ServerHarness servers;
  KX_SKIP_WITHOUT_SERVERS(servers, "vsftpd_port");
  const std::string folder = servers.Get("vsftpd_root") + "/kx-ui-sub";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/予約.bin") << std::string(200000, 'q');
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  Open();
  window_->show();
  Sub().SetUseSubConnect(true);
  THost host = THostTree::NewHostSettings({}, nullptr);
  host.HostName = "副";
  host.Host = "127.0.0.1";
  host.Port = std::to_string(servers.Port("vsftpd_port"));
  host.User = servers.Get("vsftpd_user");
  host.Pass = servers.Get("vsftpd_password");
  host.NameCode = 4;
  host.Pasv = true;
  window_->ConnectHost(host);
  ASSERT_TRUE(WaitFor([&] { return window_->windowTitle() == QString::fromUtf8("副 - Kaminex"); }));
  const std::string local = Dir() + "/dl";
  std::filesystem::create_directories(local);
  Queue().AddReservation(PlannedGet(controller, "/kx-ui-sub", "予約.bin", local), true);
  Button("sbGoButton")->click();
  QTextEdit* log = uitest::Find<QTextEdit>(&Sub(), "reStatusSub");
  ASSERT_TRUE(WaitFor([&] { return Sub().windowTitle() == QString::fromUtf8("副 - 予約"); }))
      << log->toPlainText().toStdString();
  EXPECT_FALSE(log->toPlainText().isEmpty());
  ASSERT_TRUE(WaitFor([&] { return Queue().Count(TBookListKind::Done) == 1; }))
      << log->toPlainText().toStdString();
  EXPECT_EQ(std::filesystem::file_size(local + "/予約.bin"), 200000u);
  EXPECT_NE(Queue().Item(TBookListKind::Done, 0).Content.find("副接続で処理"), std::string::npos);
  EXPECT_EQ(TabText(2), QString::fromUtf8("実行済み (1)"));

  // A large one: while the sub session transfers it, 未処理 cannot be deleted.
  std::ofstream(folder + "/大.bin") << std::string(40 << 20, 'L');
  ASSERT_TRUE(servers.GiveToVsftpdUser(folder));
  Queue().AddReservation(PlannedGet(controller, "/kx-ui-sub", "大.bin", local), true);
  Queue().SetGoing(true);
  Queue().Run();
  ASSERT_EQ(Queue().Count(TBookListKind::Unprocessed), 1);
  QElapsedTimer waited;
  waited.start();
  while (controller.Sessions.State(TSessionRole::Sub) != ssBusy && waited.elapsed() < 5000)
    QCoreApplication::processEvents();
  ASSERT_EQ(controller.Sessions.State(TSessionRole::Sub), ssBusy);
  Tabs()->setCurrentIndex(1);
  Button("sbDeleteAll")->click();
  EXPECT_EQ(Queue().Count(TBookListKind::Unprocessed), 1);
  // Nor does the first one, which ran on the sub-connection, go back to the queue now.
  Tabs()->setCurrentIndex(2);
  SelectRows(TBookListKind::Done, {0});
  Button("sbReQueue")->click();
  EXPECT_EQ(Queue().Count(TBookListKind::Done), 1);
  EXPECT_EQ(Queue().Count(TBookListKind::Queue), 0);
  EXPECT_EQ(ViewSelection(TBookListKind::Done), "");
  ASSERT_EQ(controller.Sessions.State(TSessionRole::Sub), ssBusy);
  ASSERT_TRUE(WaitFor([&] { return Queue().Count(TBookListKind::Done) == 2; }, 30000));
  EXPECT_EQ(std::filesystem::file_size(local + "/大.bin"), 40u << 20);

  QAction* disconnect = uitest::Find<QAction>(&Sub(), "atSubDisconnect");
  ASSERT_TRUE(WaitFor([&] { return disconnect->isEnabled(); }));
  disconnect->trigger();
  EXPECT_TRUE(WaitFor([&] { return Sub().windowTitle() == QString::fromUtf8("未接続 - 予約"); }));
  EXPECT_TRUE(WaitFor([&] { return !disconnect->isEnabled(); }));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kaminex::test
