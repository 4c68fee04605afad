// The reservation window with a long queue, offscreen: adding COUNT reservations, selecting
// them all in the list, moving them by a drop, and running the first one; each operation's
// time until the window has shown it, and the longest time the event loop was held.
//   bench_queue_window [COUNT]
#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "session/TActPlan.h"
#include "transfer/TMainController.h"
#include "ui/QtEventLoop.h"
#include "ui/TBookListView.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmSub.h"

namespace {

using namespace kaminex;

// Longest gap between ticks of a 1 ms timer: how long the loop was kept from the user.
class THoldProbe {
 public:
  // The clock starts at construction, and each tick keeps the largest gap since the previous tick.
  // Ticks only arrive while the event loop runs, so a blocked loop shows up as one long gap.
  THoldProbe() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    clock_.start();
    timer_.start();
  }
  // Moving last_ to now keeps idle time from before an operation out of its figure.
  void Reset() {
    last_ = clock_.elapsed();
    longest_ = 0;
  }
  qint64 Longest() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

// Five rounds of at most 5 ms let queued model updates and paints run before a timing stops.
void Settle() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename Fn>
void Timed(const char* what, THoldProbe& probe, Fn&& fn) {
  // The probe is reset first, and the time includes Settle, so work the window defers still counts
  // toward the operation.
  probe.Reset();
  QElapsedTimer t;
  t.start();
  fn();
  Settle();
  std::printf("%-22s %8.1f ms   (loop held at most %lld ms)\n", what, t.nsecsElapsed() / 1e6,
              static_cast<long long>(probe.Longest()));
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when QApplication is built, so the variable must be set before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 5000;
  // The process id keeps parallel runs apart. The inner braces destroy the window and controller
  // before the folder is removed.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kx-bench-window-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    ui::QtEventLoop loop;
    TMainController controller{loop};
    ui::TfrmMain window(controller);
    window.Start({"-is"}, dir.string());
    window.show();
    ui::TfrmSub& sub = *window.Sub();
    sub.ShowAndRaise();
    Settle();
    ThostData host;
    host.HostName = "bench";
    host.Host = "127.0.0.1";
    host.Port = 9;  // nothing listens: the run only starts a connection attempt
    controller.Queue.AddConnection(host);
    THoldProbe probe;
    TBookQueue& queue = controller.Queue;
    // All reservations share this one Id.
    const std::int32_t id = queue.NextId();
    Timed("add", probe, [&] {
      for (int i = 0; i < count; ++i) {
        TActParams p;
        p.RemoteDir = "/pub";
        p.ActionText = "GetFile";
        p.RemoteName = p.LocalName = "file" + std::to_string(i) + ".dat";
        p.LocalDir = dir.string();
        p.Binary = true;
        TNewReservation planned;
        planned.Kind = bkGetFile;
        planned.Records = PlanGet(p, TPlanContext{controller.Sessions.Jobs(), false, {}});
        planned.Description = "バイナリ ";
        planned.Columns = {p.LocalName, "4096", p.RemoteDir, p.LocalDir};
        planned.Id = id;
        queue.AddReservation(std::move(planned), false);
      }
      queue.Planned(count, false);
    });
    QTreeView* view = sub.View(TBookListKind::Queue);
    Timed("select all (Ctrl+A)", probe, [&] { view->selectAll(); });
    Timed("drop all on the end", probe, [&] {
      // This stands in for a drag and drop. The caller owns the mime data, hence the delete, and
      // row -1 under the root is the end-of-list target named in the label.
      QMimeData* data = view->model()->mimeData(view->selectionModel()->selectedRows());
      view->model()->dropMimeData(data, Qt::MoveAction, -1, 0, QModelIndex());
      delete data;
    });
    Timed("select every other", probe, [&] {
      view->clearSelection();
      QItemSelection every;
      for (int i = 0; i < count; i += 2)
        every.select(view->model()->index(i, 0), view->model()->index(i, 0));
      // Each even row is selected on its own, and the Rows flag widens each selection to the full
      // row.
      view->selectionModel()->select(every,
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    Timed("drop them on row 1", probe, [&] {
      QMimeData* data = view->model()->mimeData(view->selectionModel()->selectedRows());
      view->model()->dropMimeData(data, Qt::MoveAction, 1, 0, QModelIndex());
      delete data;
    });
    Timed("run the first", probe, [&] {
      queue.SetSelection(TBookListKind::Queue, {0});
      queue.SetGoing(true);
      queue.Run();
    });
    Timed("delete the rest", probe, [&] {
      view->selectAll();
      queue.DeleteSelected(TBookListKind::Queue);
    });
    // Disconnecting ends the pending connection attempt before the window and controller are
    // destroyed.
    controller.Sessions.DisconnectAll();
  }
  std::filesystem::remove_all(dir);
  return 0;
}
