// Local pane benchmark (run by bench/localpane/run.sh):
//   bench_localpane make FOLDER COUNT numbered|hashed   makes COUNT empty files in FOLDER
//   bench_localpane measure FOLDER                      opens FOLDER in the pane and times it
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "ui/QtEventLoop.h"
#include "ui/TLocalPane.h"

namespace {

using kaminex::TLocalPaneController;
using kaminex::ui::QtEventLoop;
using kaminex::ui::TLocalPane;

// Make refuses a folder that already exists, since mkdir must succeed. Numbered names are stem,
// six-digit index and kind, so i = 8 gives "資料000008" with no extension. Hashed names take 16 hex
// digits from a generator seeded with 42, so every run makes the same names. O_EXCL stops the run
// on any name that is already taken.
int Make(const std::string& folder, long count, bool hashed) {
  if (::mkdir(folder.c_str(), 0755) != 0) {
    std::perror(folder.c_str());
    return 1;
  }
  static const char* const kinds[] = {".jpg", ".txt", ".pdf", ".zip",  ".html", ".mp3",
                                      ".c",   ".png", "",     ".xlsx", ".json", ".tar.gz"};
  static const char* const stems[] = {"写真_", "file", "資料", "backup-", "page", "曲"};
  std::mt19937_64 random(42);
  char name[64];
  for (long i = 0; i < count; ++i) {
    const char* kind = kinds[i % 12];
    if (hashed)
      std::snprintf(name, sizeof name, "%016llx%s", static_cast<unsigned long long>(random()),
                    kind);
    else
      std::snprintf(name, sizeof name, "%s%06ld%s", stems[i % 6], i, kind);
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
      std::perror(name);
      return 1;
    }
    // Every seventh file is sized to its own index, so file 0 stays empty and file 7 gets 7 bytes;
    // the others stay at zero bytes.
    if (i % 7 == 0 && ::ftruncate(fd, off_t(i)) != 0) std::perror(name);
    ::close(fd);
    // Every 500th index also adds a subfolder, so COUNT 1000 adds dir0 and dir500.
    if (i % 500 == 0) ::mkdir((folder + "/dir" + std::to_string(i)).c_str(), 0755);
  }
  return 0;
}

// The second field of statm is the resident page count. It is scaled by the page size in KiB, for
// example by 4 on 4096-byte pages. The result is 0 when the file cannot be read or parsed.
long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Records when the list was painted and how many rows it had then.
class PaintWatch : public QObject {
 public:
  // Paint events reach the tree's viewport, not the tree itself, so the filter goes there. The
  // clock is held by reference and must outlive the watch.
  PaintWatch(QTreeView* list, const QElapsedTimer& clock) : list_(list), clock_(clock) {
    list_->viewport()->installEventFilter(this);
  }
  qint64 FirstWithRowsMs = -1;
  qint64 LastMs = -1;
  int Paints = 0;

 protected:
  // The filter returns false so that painting still happens. FirstWithRowsMs is set once, at the
  // first paint that finds the model non-empty.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      LastMs = clock_.elapsed();
      if (FirstWithRowsMs < 0 && list_->model()->rowCount() > 0) FirstWithRowsMs = LastMs;
    }
    return false;
  }

 private:
  QTreeView* list_;
  const QElapsedTimer& clock_;
};

int Measure(const std::string& folder) {
  int argc = 1;
  char arg0[] = "bench_localpane";
  char* argv[] = {arg0, nullptr};
  QApplication app(argc, argv);
  QtEventLoop loop;
  TLocalPaneController controller(loop);
  TLocalPane pane(controller);
  pane.resize(1000, 700);
  pane.show();
  // Opening "/" first and pumping events warms the pane, so the timed open and the resident
  // baseline leave out its start-up cost.
  pane.OpenFolder("/");
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
  const long kbBefore = ResidentKb();

  QElapsedTimer clock;
  PaintWatch paints(pane.List(), clock);
  // The longest time between two turns of the loop while the folder fills: how long the
  // window could not answer a click.
  qint64 lastTick = 0, longestHold = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longestHold = std::max(longestHold, now - lastTick);
    lastTick = now;
  });

  clock.start();
  pane.OpenFolder(folder);
  const qint64 returned = clock.elapsed();
  // The ticker measures gaps only from the moment OpenFolder returned. The time spent inside the
  // call is counted later by taking the larger of longestHold and returned.
  lastTick = returned;
  ticker.start();
  // The loop waits until loading has finished and a paint has shown rows. Each wait on events
  // lasts at most 5 ms.
  while (pane.Controller().Loading() || paints.FirstWithRowsMs < 0)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const qint64 read = clock.elapsed();
  const int paintsBefore = paints.Paints;
  // One more paint after the read means the screen reflects the complete list, and its time is
  // reported as "shown".
  while (paints.Paints == paintsBefore)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const qint64 shown = paints.LastMs;
  ticker.stop();
  const int count = pane.Controller().List().Count();

  std::printf("entries: %d\n", count);
  std::printf("open call returned: %.3f s\n", returned / 1000.0);
  std::printf("first screen painted: %.3f s\n", paints.FirstWithRowsMs / 1000.0);
  std::printf("folder read: %.3f s\n", read / 1000.0);
  std::printf("whole folder shown: %.3f s\n", shown / 1000.0);
  std::printf("longest hold of the event loop while filling: %lld ms\n",
              static_cast<long long>(std::max(longestHold, returned)));
  std::printf("paints while filling: %d\n", paints.Paints);
  std::printf("memory per entry (resident, approx.): %.0f bytes\n",
              (ResidentKb() - kbBefore) * 1024.0 / std::max(count, 1));

  static const char* const columns[] = {"name", "size", "type", "modified"};
  // Name comes twice, so a click on an already sorted column is timed too. The printed direction
  // is read back from the controller after each click.
  for (int column : {1, 2, 3, 0, 0}) {
    QElapsedTimer sort;
    sort.start();
    // Emitting the signal runs the connected slots at once, without a paint. repaint() then paints
    // immediately, so the second reading covers the sort plus one paint.
    emit pane.List()->header()->sectionClicked(column);
    const double sorted = sort.nsecsElapsed() / 1e9;
    pane.List()->viewport()->repaint();
    std::printf("sort by %s (%s): %.3f s, with the paint after it: %.3f s\n", columns[column],
                pane.Controller().List().Ascending(column) ? "ascending" : "descending", sorted,
                sort.nsecsElapsed() / 1e9);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // Each mode needs exactly its own number of arguments; anything else prints the usage and
  // returns 2.
  if (mode == "make" && argc == 5)
    return Make(argv[2], std::atol(argv[3]), std::string(argv[4]) == "hashed");
  if (mode == "measure" && argc == 3) return Measure(argv[2]);
  std::fprintf(stderr,
               "usage: bench_localpane make FOLDER COUNT numbered|hashed\n"
               "       bench_localpane measure FOLDER\n");
  return 2;
}
