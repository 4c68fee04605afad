// Remote pane benchmark: a listing of N entries that has just arrived becomes a sorted,
// filtered list on screen; then a re-sort by another column. Offscreen, median of RUNS.
//   bench_remote_pane [ENTRIES] [RUNS]
// Memory per entry: the growth of the heap's in-use bytes while the tree holds the entries,
// divided by their number (the list and the view's own rows included).
#include <malloc.h>

#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "listing/ListingParser.h"
#include "listing/TRemoteList.h"
#include "listing/TRemoteTree.h"
#include "ui/TRemoteListModel.h"

namespace {

using namespace kaminex;
using Clock = std::chrono::steady_clock;

std::string MakeListing(int entries) {
  std::string text;
  text.reserve(static_cast<std::size_t>(entries) * 64);
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < entries; ++i) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    const bool dir = seed % 20 == 0;
    char line[160];
    std::snprintf(line, sizeof line, "%s 1 taro users %10llu %s %2d %02d:%02d file%06d_%llx.%s\r\n",
                  dir ? "drwxr-xr-x" : "-rw-r--r--",
                  static_cast<unsigned long long>(seed % 100000000), "Mar",
                  static_cast<int>(seed % 28 + 1), static_cast<int>(seed % 24),
                  static_cast<int>(seed % 60), i, static_cast<unsigned long long>(seed % 4096),
                  seed % 3 == 0   ? "txt"
                  : seed % 3 == 1 ? "jpg"
                                  : "tar.gz");
    text += line;
  }
  return text;
}

double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  QApplication app(argc, argv);
  const std::string listing = MakeListing(entries);
  TremoteFileList parsed;
  const auto p0 = Clock::now();
  ParseListing(listing, ListingClockNow(), parsed);
  const auto p1 = Clock::now();

  std::vector<double> shown, resorted;
  double perEntry = 0;
  for (int run = 0; run < runs; ++run) {
    TRemoteTree tree;
    tree.Reset("bench");
    TRemoteList list;
    QTreeView view;
    ui::TRemoteListModel model(list);
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.setRootIsDecorated(false);
    view.resize(900, 700);
    view.show();
    QApplication::processEvents();
    const std::size_t heap0 = mallinfo2().uordblks;
    // From the end of the transfer: the entries onto the node, the list filled, filtered and
    // sorted, the view reset and painted.
    const auto t0 = Clock::now();
    tree.SetEntries(tree.Root(), parsed);
    list.Fill(tree.Root(), "*.txt", TRemoteListOptions{}, TNameCodec());
    model.Refill();
    view.repaint();
    const auto t1 = Clock::now();
    list.Sort(static_cast<int>(TRemoteColumn::Size), 1);
    model.Refill();
    view.repaint();
    const auto t2 = Clock::now();
    shown.push_back(Ms(t0, t1));
    resorted.push_back(Ms(t1, t2));
    list.Fill(tree.Root(), "*", TRemoteListOptions{}, TNameCodec());
    model.Refill();
    view.repaint();
    perEntry = static_cast<double>(mallinfo2().uordblks - heap0) / entries;
  }
  std::printf("entries: %d (parse %.0f ms, not counted)\n", entries, Ms(p0, p1));
  std::printf("listing to sorted, filtered list on screen: %.0f ms (median of %d)\n", Median(shown),
              runs);
  std::printf("re-sort by size, on screen: %.0f ms\n", Median(resorted));
  std::printf("memory per entry (tree, list and view): %.0f bytes\n", perEntry);
  return 0;
}
