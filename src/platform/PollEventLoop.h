#pragma once

#include <poll.h>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "platform/EventLoop.h"

namespace kaminex {

class HostLookupTable;
class PostQueue;

// The headless loop: poll(2) over the watched descriptors and an eventfd that wakes it for
// posted closures. Each round delivers, in this order, the closures posted before it began,
// the descriptors found ready, and the timers found due.
class PollEventLoop : public EventLoop {
 public:
  PollEventLoop();
  ~PollEventLoop() override;
  PollEventLoop(const PollEventLoop&) = delete;
  PollEventLoop& operator=(const PollEventLoop&) = delete;

  void Post(Closure fn) override;

  TimerId AddTimer(int intervalMs, Closure onTick) override;
  void SetTimerInterval(TimerId id, int intervalMs) override;
  void EnableTimer(TimerId id, bool enabled) override;
  bool TimerEnabled(TimerId id) const override;
  void RemoveTimer(TimerId id) override;

  WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) override;
  void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) override;
  void RemoveWatch(WatchId id) override;

  LookupId LookupHost(const std::string& host, LookupCallback cb) override;
  void CancelLookup(LookupId id) override;

  void ProcessPending(int maxWaitMs) override;
  void Run() override;
  void Quit() override;

 private:
  using Clock = std::chrono::steady_clock;

  struct Timer {
    int intervalMs = 0;
    bool enabled = false;
    bool running = false;
    Clock::time_point due;
    std::shared_ptr<Closure> onTick;  // shared so that removal inside the tick is safe
  };
  struct Watch {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool running = false;
    std::shared_ptr<FdCallback> cb;
  };
  // What a round polls: the wake descriptor first, then one entry per watch in ids.
  struct PollSet {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
  };

  // stop is the running Run's quit flag (nullptr for ProcessPending): a round stops
  // delivering once it is set.
  void RunRound(int maxWaitMs, const bool* stop);
  PollSet BuildPollSet() const;
  int PollTimeoutMs(int maxWaitMs) const;
  void DrainWake();
  void DeliverPosted(const bool* stop);
  void DeliverReady(const PollSet& set, const bool* stop);
  void DeliverDueTimers(const bool* stop);
  void FireWatch(WatchId id, bool readable, bool writable);
  void FireTimer(TimerId id);
  static bool Timed(const Timer& t) { return t.enabled && !t.running && t.intervalMs > 0; }

  int wakeFd_ = -1;
  std::shared_ptr<PostQueue> posted_;
  std::map<TimerId, Timer> timers_;
  std::map<WatchId, Watch> watches_;
  std::unique_ptr<HostLookupTable> lookups_;
  std::vector<bool*> runStops_;  // one quit flag per nested Run, innermost last
  std::uint64_t nextId_ = 1;
};

}  // namespace kaminex
