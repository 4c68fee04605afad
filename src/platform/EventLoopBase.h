#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/EventLoop.h"

namespace kaminex {

class HostLookupTable;
class PostQueue;

// What every EventLoop keeps alike: ids, the posted queue, name lookups, and the timer and
// watch tables with their rules (enable and interval changes re-arm from now, a callback
// is never re-entered while it runs, removal inside a callback is safe). An implementation
// only waits: it starts and stops its own timer and descriptor mechanism when told through
// ArmTimer and SetInterest, and calls FireTimer, FireWatch and DeliverPosted when they are
// due.
class EventLoopBase : public EventLoop {
 public:
  ~EventLoopBase() override;
  EventLoopBase(const EventLoopBase&) = delete;
  EventLoopBase& operator=(const EventLoopBase&) = delete;

  void Post(Closure fn) final;

  TimerId AddTimer(int intervalMs, Closure onTick) final;
  void SetTimerInterval(TimerId id, int intervalMs) final;
  void EnableTimer(TimerId id, bool enabled) final;
  bool TimerEnabled(TimerId id) const final;
  void RemoveTimer(TimerId id) final;

  WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) final;
  void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) final;
  void RemoveWatch(WatchId id) final;

  LookupId LookupHost(const std::string& host, LookupCallback cb) final;
  void CancelLookup(LookupId id) final;

  // Closures are waiting to be delivered.
  bool PostsQueued() const;

 protected:
  EventLoopBase();

  // Opens the posted queue; wake is called, under the queue's lock and from any thread,
  // after every accepted post. Called once by the implementation's constructor.
  void OpenPosts(std::function<void()> wake);
  // Drops what is queued and refuses later posts, so wake is never called again. The
  // implementation's destructor calls it before it tears down what wake uses.
  void ClosePosts();

  // Delivers the closures posted before the call, each unless stopped() holds first. True
  // when stopped() cut the delivery short.
  bool DeliverPosted(const std::function<bool()>& stopped);

  // The timer should tick every intervalMs from now on, or not at all when intervalMs is 0
  // (disabled, removed, or no positive interval). Called on every change of that.
  virtual void ArmTimer(TimerId id, int intervalMs) = 0;
  // The descriptor should be waited on for these (both false: not at all, as while its
  // callback runs). Called on every change of that.
  virtual void SetInterest(WatchId id, int fd, bool read, bool write) = 0;
  // The watch is gone; its id never comes back.
  virtual void ForgetWatch(WatchId id) = 0;

  // Calls the timer's tick, unless it is gone or already running.
  void FireTimer(TimerId id);
  bool TimerRunning(TimerId id) const;
  // Calls the watch's callback with what it asked for of readable and writable, unless it
  // is gone, running, or asked for neither.
  void FireWatch(WatchId id, bool readable, bool writable);

  // Our callbacks on the stack: posted closures, ticks and watches.
  int CallbackDepth() const { return callbackDepth_; }

 private:
  struct Timer {
    int intervalMs = 0;
    bool enabled = false;
    bool running = false;
    std::shared_ptr<Closure> onTick;  // shared, so that removal inside the tick is safe
  };
  struct Watch {
    int fd = -1;
    bool wantRead = false;
    bool wantWrite = false;
    bool running = false;
    std::shared_ptr<FdCallback> cb;
  };
  void Rearm(TimerId id, const Timer& t);
  void ApplyInterest(WatchId id, const Watch& w);

  std::shared_ptr<PostQueue> posted_;
  std::unique_ptr<HostLookupTable> lookups_;
  std::map<TimerId, Timer> timers_;
  std::map<WatchId, Watch> watches_;
  int callbackDepth_ = 0;
  std::uint64_t nextId_ = 1;
};

}  // namespace kaminex
