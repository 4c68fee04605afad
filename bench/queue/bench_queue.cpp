// The reservation queue as the benchmark runs it:
//   bench_queue download HOST PORT USER PASSWORD REMOTE_DIR LOCAL_DIR main|both
//     lists REMOTE_DIR, makes one download reservation per file and runs the queue on the main
//     session alone or on the main and sub sessions together; prints files, seconds, files per
//     second and the commands sent per file; exits 0 only when every reservation succeeded.
//   bench_queue tree HOST PORT USER PASSWORD REMOTE_DIR LOCAL_DIR
//     downloads the tree under REMOTE_DIR into LOCAL_DIR through the planner's directory download
//     (one directory job, its folders planned as their listings arrive) and the queue on the main
//     session alone; prints files, seconds, files per second, the commands sent per file and each
//     command's count; exits 0 only when the queue drained without a failure.
//   bench_queue model COUNT
//     adds COUNT reservations, selects all, moves them by a drop, re-queues and deletes, and
//     prints the time of each operation.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/PollEventLoop.h"
#include "session/TActPlan.h"
#include "transfer/SessionSettings.h"
#include "transfer/TBookQueue.h"
#include "transfer/TTransferPlanner.h"

namespace {

using namespace kaminex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

struct TBench {
  PollEventLoop loop;
  TAppOptionsRec options;
  TAppFlagsRec flags;
  TMainLayoutRec layout;
  TLogs logs{options, flags};
  TStatusBarModel status{flags};
  TSessionHub hub{loop, options, 20};
  TBookQueue queue{TBookQueueContext{options, flags, layout, logs, status, hub}, {}};
};

ThostData HostOf(char** argv) {
  ThostData host;
  host.HostName = "bench";
  host.Host = argv[2];
  host.Port = std::atoi(argv[3]);
  host.User = argv[4];
  host.Pass = argv[5];
  host.Pasv = true;
  host.NameCode = 0;
  return host;
}

// The verb of a sent command from its status line ("> CWD /d" gives "CWD").
std::string VerbOf(const std::string& line) {
  const std::size_t end = line.find(' ', 2);
  return line.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

TNewReservation Download(TBench& b, const ThostData& host, const std::string& dir,
                         const std::string& name, const std::string& localDir, std::int32_t id) {
  TActParams p;
  p.RemoteDir = dir;
  p.RemoteName = name;
  p.LocalName = name;
  p.LocalDir = localDir;
  p.ActionText = "GetFile ";
  p.Binary = true;
  TNewReservation planned;
  planned.Kind = bkGetFile;
  planned.Records = PlanGet(p, TPlanContext::Of(b.hub.Jobs(), SessionSettingsOf(host, b.options)));
  planned.Description = "バイナリ ";
  planned.Columns.Caption = name;
  planned.Id = id;
  return planned;
}

template <typename Fn>
bool RunUntil(TBench& b, Fn done, double limitSeconds) {
  const auto start = Clock::now();
  while (!done()) {
    if (Seconds(start) > limitSeconds) return false;
    b.loop.ProcessPending(50);
  }
  return true;
}

int RunDownload(char** argv) {
  TBench b;
  const ThostData host = HostOf(argv);
  const std::string remoteDir = argv[6];
  const std::string localDir = argv[7];
  const bool both = std::strcmp(argv[8], "both") == 0;
  b.layout.UseSubConnect = both;
  b.flags.AlsoUseMain = both;

  int loggedIn = 0;
  int commands = 0;
  int failures = 0;
  int succeeded = 0;
  TremoteFileList listing;
  bool listed = false;
  TSubscription events = b.hub.Subscribe([&](const TSessionEvent& e) {
    if (e.Kind == TSessionEventKind::LoggedIn) ++loggedIn;
    if (e.Kind == TSessionEventKind::StatusLine && e.Text.rfind("> ", 0) == 0) {
      ++commands;
      if (std::getenv("KX_BENCH_TRACE"))
        std::fprintf(stderr, "%d %s\n", static_cast<int>(e.Role), e.Text.c_str());
    }
    if (e.Kind == TSessionEventKind::DownloadDone) ++(e.Error != 0 ? failures : succeeded);
    if (e.Kind == TSessionEventKind::ListDone && e.Role == TSessionRole::Main && !listed) {
      listed = true;
      listing = e.Listing;
    }
  });
  const TConnectionId row = b.queue.AddConnection(host);
  b.hub.Connect(TSessionRole::Main, host, row);
  if (both) b.hub.ConnectRow(TSessionRole::Sub, row);
  if (!RunUntil(
          b, [&] { return loggedIn == (both ? 2 : 1); }, 30)) {
    std::fprintf(stderr, "bench_queue: cannot log in\n");
    return 1;
  }
  TActFTP& main = b.hub.Session(TSessionRole::Main);
  TActParams p;
  p.RemoteDir = remoteDir;
  main.Enqueue(PlanList(p, true, main.PlanContext()));
  main.RunNext();
  if (!RunUntil(
          b, [&] { return listed; }, 60)) {
    std::fprintf(stderr, "bench_queue: no listing\n");
    return 1;
  }
  const int before = commands;
  const auto start = Clock::now();
  const std::int32_t id = b.queue.NextId();
  int count = 0;
  for (const TremoteFileData& entry : listing) {
    if (entry.Kind != rkFile) continue;
    b.queue.AddReservation(Download(b, host, remoteDir, std::string(entry.Name()), localDir, id),
                           true);
    ++count;
  }
  b.queue.Planned(count, true);
  const bool finished = RunUntil(
      b, [&] { return succeeded + failures == count; }, 600);
  const double seconds = Seconds(start);
  const int done = succeeded;
  std::printf("files %d seconds %.3f files_per_second %.1f commands_per_file %.2f\n", done, seconds,
              done / seconds, count ? double(commands - before) / count : 0.0);
  b.hub.DisconnectAll();
  b.loop.ProcessPending(50);
  return finished && done == count && failures == 0 ? 0 : 1;
}

int RunTree(char** argv) {
  TBench b;
  const ThostData host = HostOf(argv);
  const std::string remoteDir = argv[6];
  const std::string localDir = argv[7];
  TCodeConv conv;
  TTransferPlanner planner(TTransferPlannerContext{b.options, b.flags, b.layout, b.logs, b.hub,
                                                   b.queue, [&]() -> TCodeConv& { return conv; }});
  bool loggedIn = false;
  bool counting = false;
  std::map<std::string, int> verbs;
  int commands = 0;
  int failures = 0;
  int succeeded = 0;
  int listings = 0;
  auto start = Clock::now();
  const bool trace = std::getenv("KX_BENCH_TRACE") != nullptr;
  TSubscription events = b.hub.Subscribe([&](const TSessionEvent& e) {
    if (e.Kind == TSessionEventKind::LoggedIn) loggedIn = true;
    // Every status line with its time since the start (ms): where the time per file goes.
    if (trace && e.Kind == TSessionEventKind::StatusLine)
      std::fprintf(stderr, "%9.3f %s\n", Seconds(start) * 1000, e.Text.c_str());
    if (!counting) return;
    if (e.Kind == TSessionEventKind::StatusLine && e.Text.rfind("> ", 0) == 0) {
      ++commands;
      ++verbs[VerbOf(e.Text)];
    }
    if (e.Kind == TSessionEventKind::DownloadDone) ++(e.Error != 0 ? failures : succeeded);
    if (e.Kind == TSessionEventKind::ListDone) ++(e.Error != 0 ? failures : listings);
    if (e.Kind == TSessionEventKind::DirChanged && e.Error != 0) ++failures;
  });
  const TConnectionId row = b.queue.AddConnection(host);
  b.hub.Connect(TSessionRole::Main, host, row);
  if (!RunUntil(
          b, [&] { return loggedIn; }, 30)) {
    std::fprintf(stderr, "bench_queue: cannot log in\n");
    return 1;
  }
  counting = true;
  start = Clock::now();
  planner.DirectoryDownload(remoteDir, localDir, true, false);
  // A running reservation waits in "未処理"; a failed one stays there.
  const bool finished = RunUntil(
      b,
      [&] {
        return b.hub.State(TSessionRole::Main) == ssIdle &&
               ((b.queue.Count(TBookListKind::Queue) == 0 &&
                 b.queue.Count(TBookListKind::Unprocessed) == 0) ||
                failures > 0);
      },
      600);
  const bool drained = finished && b.queue.Count(TBookListKind::Queue) == 0 &&
                       b.queue.Count(TBookListKind::Unprocessed) == 0;
  const double seconds = Seconds(start);
  std::printf(
      "files %d listings %d failures %d seconds %.3f files_per_second %.1f commands_per_file "
      "%.2f\n",
      succeeded, listings, failures, seconds, succeeded / seconds,
      succeeded ? double(commands) / succeeded : 0.0);
  std::printf("commands");
  for (const auto& [verb, n] : verbs)
    std::printf(" %s %d", verb.c_str(), n);
  std::printf("\n");
  if (!drained)
    std::fprintf(stderr, "bench_queue: %d left in the queue, %d unprocessed\n",
                 b.queue.Count(TBookListKind::Queue), b.queue.Count(TBookListKind::Unprocessed));
  b.hub.DisconnectAll();
  b.loop.ProcessPending(50);
  return drained && failures == 0 && succeeded > 0 ? 0 : 1;
}

int RunModel(int count) {
  TBench b;
  ThostData host;
  host.HostName = "model";
  host.Host = "127.0.0.1";
  b.queue.AddConnection(host);
  const std::int32_t id = b.queue.NextId();
  auto timed = [](const char* what, auto&& fn) {
    const auto start = Clock::now();
    fn();
    std::printf("%s %.2f ms\n", what, Seconds(start) * 1000);
  };
  timed("add", [&] {
    for (int i = 0; i < count; ++i)
      b.queue.AddReservation(Download(b, host, "/d", "file" + std::to_string(i), "/tmp", id),
                             false);
    b.queue.Planned(count, false);
  });
  timed("select_all", [&] { b.queue.SelectAll(TBookListKind::Queue); });
  timed("move_all_to_end", [&] { b.queue.MoveSelected(TBookListKind::Queue, -1); });
  std::vector<int> half;
  for (int i = 0; i < count; i += 2)
    half.push_back(i);
  timed("select_half", [&] { b.queue.SetSelection(TBookListKind::Queue, half); });
  timed("move_half_to_top", [&] { b.queue.MoveSelected(TBookListKind::Queue, 1); });
  timed("delete_selected", [&] { b.queue.DeleteSelected(TBookListKind::Queue); });
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 9 && std::strcmp(argv[1], "download") == 0) return RunDownload(argv);
  if (argc >= 8 && std::strcmp(argv[1], "tree") == 0) return RunTree(argv);
  if (argc >= 3 && std::strcmp(argv[1], "model") == 0) return RunModel(std::atoi(argv[2]));
  std::fprintf(stderr,
               "usage: bench_queue download HOST PORT USER PASSWORD REMOTE_DIR LOCAL_DIR "
               "main|both\n       bench_queue tree HOST PORT USER PASSWORD REMOTE_DIR LOCAL_DIR\n"
               "       bench_queue model COUNT\n");
  return 2;
}
