/*
 * Implements the bookkeeping every loop shares and leaves only the waiting to the implementation.
 * Timers, watches and lookups all draw ids from one counter, so no two of them ever get the same
 * id. Timer and watch state lives in two maps, and each change of it calls the implementation's
 * ArmTimer or SetInterest. The implementation calls FireTimer, FireWatch and DeliverPosted back
 * when something is due. OpenPosts must run before Post, PostsQueued, DeliverPosted or LookupHost,
 * because these use posted_ and lookups_ without checking them.
 */
#include "platform/EventLoopBase.h"

#include <utility>

#include "platform/HostLookupTable.h"
#include "platform/PostQueue.h"
#include "platform/ScopeExit.h"

namespace kaminex {

EventLoopBase::EventLoopBase() = default;

EventLoopBase::~EventLoopBase() {
  // Closing here means that posts arriving later from other threads are refused rather than queued
  // into a loop that is going away.
  ClosePosts();
}

void EventLoopBase::OpenPosts(std::function<void()> wake) {
  // The queue is held by shared_ptr so that the lookup table built on the next line can hold the
  // same queue.
  posted_ = std::make_shared<PostQueue>(std::move(wake));
  lookups_ = std::make_unique<HostLookupTable>(posted_);
}

void EventLoopBase::ClosePosts() {
  // posted_ is still null when OpenPosts never ran, and this check lets the destructor run in that
  // case.
  if (posted_) posted_->Close();
}

bool EventLoopBase::PostsQueued() const {
  return !posted_->Empty();
}

void EventLoopBase::Post(Closure fn) {
  posted_->Push(std::move(fn));
}

bool EventLoopBase::DeliverPosted(const std::function<bool()>& stopped) {
  // The mark limits this call to closures queued before it. A closure posted during delivery falls
  // after the mark, and PopBefore leaves it for a later round. Example: with A and B queued, if A
  // posts C, this call delivers A and B and returns false, and C waits.
  const PostQueue::Sequence mark = posted_->Mark();
  Closure fn;
  for (;;) {
    // stopped is checked before each closure, so a Quit inside one closure stops delivery before
    // the next one, and the rest stays queued.
    if (stopped()) return true;
    if (!posted_->PopBefore(mark, fn)) return false;
    // Taken out of fn so that its captures die right after the call.
    const Closure run = std::exchange(fn, nullptr);
    ++callbackDepth_;
    const ScopeExit leave([this] { --callbackDepth_; });
    if (run) run();
  }
}

EventLoop::TimerId EventLoopBase::AddTimer(int intervalMs, Closure onTick) {
  const TimerId id = nextId_++;
  Timer& t = timers_[id];
  t.intervalMs = intervalMs;
  t.onTick = std::make_shared<Closure>(std::move(onTick));
  return id;
}

void EventLoopBase::SetTimerInterval(TimerId id, int intervalMs) {
  auto it = timers_.find(id);
  // An unchanged interval returns before Rearm, so a running schedule is not restarted from now.
  if (it == timers_.end() || it->second.intervalMs == intervalMs) return;
  it->second.intervalMs = intervalMs;
  Rearm(id, it->second);
}

void EventLoopBase::EnableTimer(TimerId id, bool enabled) {
  auto it = timers_.find(id);
  // Enabling an enabled timer, or disabling a disabled one, returns here and keeps the current
  // schedule.
  if (it == timers_.end() || it->second.enabled == enabled) return;
  it->second.enabled = enabled;
  Rearm(id, it->second);
}

bool EventLoopBase::TimerEnabled(TimerId id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.enabled;
}

void EventLoopBase::RemoveTimer(TimerId id) {
  // ArmTimer with 0 tells the implementation to stop ticking, and it is called only for an id that
  // existed.
  if (timers_.erase(id)) ArmTimer(id, 0);
}

void EventLoopBase::Rearm(TimerId id, const Timer& t) {
  // Example: an enabled timer with interval 0 or -5 is armed with 0, the same as a disabled one.
  ArmTimer(id, t.enabled && t.intervalMs > 0 ? t.intervalMs : 0);
}

bool EventLoopBase::TimerRunning(TimerId id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.running;
}

void EventLoopBase::FireTimer(TimerId id) {
  auto it = timers_.find(id);
  // The running flag keeps a nested ProcessPending inside the tick from firing this timer again.
  if (it == timers_.end() || it->second.running) return;
  const std::shared_ptr<Closure> onTick = it->second.onTick;
  it->second.running = true;
  ++callbackDepth_;
  const ScopeExit leave([this, id] {
    --callbackDepth_;
    // The timer is found again by id because the tick may have removed it.
    if (auto again = timers_.find(id); again != timers_.end()) again->second.running = false;
  });
  if (*onTick) (*onTick)();
}

EventLoop::WatchId EventLoopBase::WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) {
  const WatchId id = nextId_++;
  Watch& w = watches_[id];
  w.fd = fd;
  w.wantRead = wantRead;
  w.wantWrite = wantWrite;
  w.cb = std::make_shared<FdCallback>(std::move(cb));
  ApplyInterest(id, w);
  return id;
}

void EventLoopBase::UpdateWatch(WatchId id, bool wantRead, bool wantWrite) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second.wantRead = wantRead;
  it->second.wantWrite = wantWrite;
  ApplyInterest(id, it->second);
}

void EventLoopBase::RemoveWatch(WatchId id) {
  if (watches_.erase(id)) ForgetWatch(id);
}

void EventLoopBase::ApplyInterest(WatchId id, const Watch& w) {
  // A running watch is not waited on: its descriptor is still ready, and a nested wait
  // would spin on it.
  SetInterest(id, w.fd, w.wantRead && !w.running, w.wantWrite && !w.running);
}

void EventLoopBase::FireWatch(WatchId id, bool readable, bool writable) {
  auto it = watches_.find(id);
  if (it == watches_.end() || it->second.running) return;
  Watch& w = it->second;
  // Readiness the watch did not ask for is dropped. Example: with wantRead only, a writable-only
  // event makes no call.
  readable = readable && w.wantRead;
  writable = writable && w.wantWrite;
  if (!readable && !writable) return;
  const std::shared_ptr<FdCallback> cb = w.cb;
  const int fd = w.fd;
  w.running = true;
  ApplyInterest(id, w);
  ++callbackDepth_;
  const ScopeExit leave([this, id] {
    --callbackDepth_;
    if (auto again = watches_.find(id); again != watches_.end()) {
      again->second.running = false;
      // Interest is restored from the current wants, so an UpdateWatch made inside the callback
      // takes effect here.
      ApplyInterest(id, again->second);
    }
  });
  if (*cb) (*cb)(fd, readable, writable);
}

EventLoop::LookupId EventLoopBase::LookupHost(const std::string& host, LookupCallback cb) {
  const LookupId id = nextId_++;
  lookups_->Start(id, host, std::move(cb));
  return id;
}

void EventLoopBase::CancelLookup(LookupId id) {
  lookups_->Cancel(id);
}

}  // namespace kaminex
