#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"

namespace kaminex {

// The answer to "the target holds that name already".
enum class TPasteAnswer { Overwrite, OverwriteAll, Skip, SkipAll, Cancel };

struct TPasteQuestion {
  std::string Source;
  std::string Target;  // the existing item
};

struct TPasteFailure {
  std::string Path;  // the item it concerns (source or target)
  int Error = 0;     // errno
  std::string Message;
};

struct TPasteReport {
  std::vector<std::string> Pasted;  // names now in the target folder, of the items given
  std::vector<TPasteFailure> Failures;
  int Files = 0;           // files, links and folders finished
  bool Stopped = false;    // the target failed (full, read-only, no permission) or Cancel
  bool Cancelled = false;  // Cancel, by the question or by Cancel()
};

struct TPasteProgress {
  int Files = 0;
  std::string Current;
};

// Copies or moves local files and folders into a folder on a worker thread of its own. The
// worker touches no window: questions, progress and the result reach the owner as closures
// posted to the event loop.
//
// The rules: nothing is ever left half-written under its final name (a file is written under
// a hidden temporary name beside its target and renamed into place once complete and synced;
// a new folder is built under a temporary name the same way); an existing name is replaced
// only after the question allowed it; links are copied as links, never followed; a move is a
// rename on the same file system and otherwise a copy whose source goes only once the copy
// is complete and the source was not changed meanwhile. A failure of one source is reported
// and the rest goes on; a failure of the target (full, read-only, no permission) stops the
// paste, the item being written removed. An item pasted into its own folder is copied under
// a copy name ("a - コピー.txt"), or left alone by a move.
class TLocalPasteThread {
 public:
  // Narrow seams for tests: called on the worker thread.
  struct TSeams {
    // Before each file, link or folder of the sources is handled.
    std::function<void(const std::string& source)> BeforeItem;
    // In place of write(2) for the copied data.
    std::function<ssize_t(int fd, const void* data, std::size_t size)> Write;
  };

  TLocalPasteThread(EventLoop& loop, std::vector<std::string> sources, std::string target,
                    bool move);
  // Cancels and waits for the worker; nothing is posted to the callbacks afterwards.
  ~TLocalPasteThread();
  TLocalPasteThread(const TLocalPasteThread&) = delete;
  TLocalPasteThread& operator=(const TLocalPasteThread&) = delete;

  void SetSeams(TSeams seams);
  void Start();
  // The worker stops after the item it is writing (which is removed).
  void Cancel();
  bool Finished() const;

  const std::string& Target() const { return target_; }
  bool Move() const { return move_; }

  // All on the loop thread. A question unanswered keeps the worker waiting; without OnAsk an
  // existing name is skipped. The reply may be called from the loop at any later time.
  std::function<void(const TPasteQuestion& question, std::function<void(TPasteAnswer)> reply)>
      OnAsk;
  std::function<void(const TPasteProgress& progress)> OnProgress;
  // The last call; the object may be destroyed inside it.
  std::function<void(const TPasteReport& report)> OnFinished;

  struct TShared;
  class TWorker;

 private:
  EventLoop& loop_;
  std::vector<std::string> sources_;
  std::string target_;
  bool move_;
  TSeams seams_;
  std::shared_ptr<TShared> shared_;
  std::thread thread_;
};

}  // namespace kaminex
