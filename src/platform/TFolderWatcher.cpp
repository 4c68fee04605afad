/*
 * Turns inotify events for one folder into batched TChanges. Watch creates the inotify descriptor
 * once and registers it with the loop; OnReadable drains it into pending_ and arms the timer;
 * Deliver, run by the timer, hands the batch to OnChanges and starts a new one. Only events of the
 * current watch descriptor count, so leftovers from an earlier folder are dropped.
 */
#include "platform/TFolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// IN_ONLYDIR makes a path that is not a folder fail to be watched. IN_EXCL_UNLINK drops events
// from children that were already unlinked.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

TFolderWatcher::TFolderWatcher(EventLoop& loop, int intervalMs) : loop_(loop) {
  timer_ = loop_.AddTimer(intervalMs, [this] { Deliver(); });
}

TFolderWatcher::~TFolderWatcher() {
  Stop();
  loop_.RemoveTimer(timer_);
  // The loop's watch is removed before the descriptor is closed, so the loop never polls a closed
  // or reused fd.
  if (watch_) loop_.RemoveWatch(watch_);
  if (fd_ >= 0) ::close(fd_);
}

bool TFolderWatcher::Watch(const std::string& folder) {
  Stop();
  std::string path;
  if (!ToSystemPath(folder, path)) return false;
  if (fd_ < 0) {
    // Created on first use and kept for later folders; only the watch descriptor changes from one
    // folder to the next.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return false;
    watch_ = loop_.WatchFd(fd_, true, false, [this](int, bool, bool) { OnReadable(); });
  }
  wd_ = ::inotify_add_watch(fd_, path.c_str(), kWatchMask);
  if (wd_ < 0) return false;
  folder_ = folder;
  return true;
}

void TFolderWatcher::Stop() {
  if (wd_ >= 0) {
    const int wd = wd_;
    wd_ = -1;  // the IN_IGNORED that follows is ours, not a lost folder
    ::inotify_rm_watch(fd_, wd);
  }
  folder_.clear();
  pending_ = {};
  loop_.EnableTimer(timer_, false);
}

void TFolderWatcher::OnReadable() {
  alignas(inotify_event) char buffer[16384];
  bool changed = false;
  while (true) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN once drained
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + ev->len);
      // An overflow event carries no watch descriptor, so it is checked before the descriptor
      // filter.
      if (ev->mask & IN_Q_OVERFLOW) {
        pending_.Overflow = true;
      } else if (wd_ < 0 || ev->wd != wd_) {
        continue;  // left over from a folder watched before
      } else if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        pending_.FolderGone = true;
      } else if (ev->len > 0) {
        pending_.Names.insert(std::string(ev->name, ::strnlen(ev->name, ev->len)));
      } else {
        // An event on the folder itself that is not its loss (its attributes changed, say) names
        // no entry and does not arm the timer.
        continue;
      }
      changed = true;
    }
  }
  if (changed) loop_.EnableTimer(timer_, true);
}

void TFolderWatcher::Deliver() {
  loop_.EnableTimer(timer_, false);
  // pending_ is reset after the move and before the callback, so a callback that calls Watch or
  // Stop starts from an empty batch.
  TChanges changes = std::move(pending_);
  pending_ = {};
  if (OnChanges) OnChanges(changes);
}

}  // namespace kaminex
