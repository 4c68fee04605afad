#pragma once

#include <poll.h>

#include <chrono>
#include <map>
#include <vector>

#include "platform/EventLoopBase.h"

namespace kaminex {

// The headless loop: poll(2) over the watched descriptors and an eventfd that wakes it for
// posted closures. Each round delivers, in this order, the closures posted before it began,
// the descriptors found ready, and the timers found due.
class PollEventLoop : public EventLoopBase {
 public:
  PollEventLoop();
  ~PollEventLoop() override;

  void ProcessPending(int maxWaitMs) override;
  void Run() override;
  void Quit() override;

 private:
  using Clock = std::chrono::steady_clock;

  struct Deadline {
    Clock::time_point due;
    std::chrono::milliseconds interval;
  };
  struct Interest {
    int fd = -1;
    short events = 0;
  };
  // What a round polls: the wake descriptor first, then one entry per watch in ids.
  struct PollSet {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
  };

  void ArmTimer(TimerId id, int intervalMs) override;
  void SetInterest(WatchId id, int fd, bool read, bool write) override;
  void ForgetWatch(WatchId id) override;

  // stop is the running Run's quit flag (nullptr for ProcessPending): a round stops
  // delivering once it is set.
  void RunRound(int maxWaitMs, const bool* stop);
  PollSet BuildPollSet() const;
  int PollTimeoutMs(int maxWaitMs) const;
  void DrainWake();
  void DeliverReady(const PollSet& set, const bool* stop);
  void DeliverDueTimers(const bool* stop);

  int wakeFd_ = -1;
  std::map<TimerId, Deadline> deadlines_;  // armed timers only
  std::map<WatchId, Interest> interests_;  // watches waited on only
  std::vector<bool*> runStops_;            // one quit flag per nested Run, innermost last
};

}  // namespace kaminex
