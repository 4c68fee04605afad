#pragma once

#include <functional>
#include <set>
#include <string>

#include "platform/EventLoop.h"

namespace kaminex {

// Watches one local folder (inotify through the event loop) and reports which of its names
// changed: created, deleted, renamed, written or given new attributes. Changes are gathered
// for a short time and reported together, so that a copy of many files costs one report per
// interval, not one per file; the first change of a batch is reported at most intervalMs
// later, also while changes keep coming.
class TFolderWatcher {
 public:
  struct TChanges {
    std::set<std::string> Names;  // names in the folder whose entries may have changed
    bool Overflow = false;        // changes were lost: the whole folder must be read again
    bool FolderGone = false;      // the folder itself was deleted, moved or unmounted
  };

  explicit TFolderWatcher(EventLoop& loop, int intervalMs = 100);
  ~TFolderWatcher();
  TFolderWatcher(const TFolderWatcher&) = delete;
  TFolderWatcher& operator=(const TFolderWatcher&) = delete;

  // Watches folder instead of the folder watched so far (changes not yet reported are
  // dropped); false with errno set when it cannot be watched.
  bool Watch(const std::string& folder);
  void Stop();
  const std::string& Folder() const { return folder_; }

  std::function<void(const TChanges&)> OnChanges;

 private:
  void OnReadable();
  void Deliver();

  EventLoop& loop_;
  int fd_ = -1;
  int wd_ = -1;
  EventLoop::WatchId watch_ = 0;
  EventLoop::TimerId timer_ = 0;
  std::string folder_;
  TChanges pending_;
};

}  // namespace kaminex
