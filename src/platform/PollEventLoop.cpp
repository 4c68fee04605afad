#include "platform/PollEventLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/HostLookupTable.h"
#include "platform/PostQueue.h"

namespace kaminex {
namespace {

constexpr short kReadEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWriteEvents = POLLOUT | POLLHUP | POLLERR | POLLNVAL;

bool Stopped(const bool* stop) {
  return stop && *stop;
}

// Clears a running mark when the callback returns, also by an exception, unless the entry
// has been removed meanwhile.
template <typename Map>
class RunningMark {
 public:
  RunningMark(Map& map, typename Map::key_type id) : map_(map), id_(id) {
    map_.at(id_).running = true;
  }
  ~RunningMark() {
    if (auto it = map_.find(id_); it != map_.end()) it->second.running = false;
  }
  RunningMark(const RunningMark&) = delete;
  RunningMark& operator=(const RunningMark&) = delete;

 private:
  Map& map_;
  typename Map::key_type id_;
};

}  // namespace

PollEventLoop::PollEventLoop() {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  const int fd = wakeFd_;
  posted_ = std::make_shared<PostQueue>([fd] {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already far from zero: the loop is awake anyway.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  });
  lookups_ = std::make_unique<HostLookupTable>(posted_);
}

PollEventLoop::~PollEventLoop() {
  // Close first: after it no worker touches the eventfd, so closing that is safe.
  posted_->Close();
  close(wakeFd_);
}

void PollEventLoop::Post(Closure fn) {
  posted_->Push(std::move(fn));
}

EventLoop::TimerId PollEventLoop::AddTimer(int intervalMs, Closure onTick) {
  const TimerId id = nextId_++;
  Timer& t = timers_[id];
  t.intervalMs = intervalMs;
  t.onTick = std::make_shared<Closure>(std::move(onTick));
  return id;
}

void PollEventLoop::SetTimerInterval(TimerId id, int intervalMs) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.intervalMs == intervalMs) return;
  it->second.intervalMs = intervalMs;
  it->second.due = Clock::now() + std::chrono::milliseconds(intervalMs);
}

void PollEventLoop::EnableTimer(TimerId id, bool enabled) {
  auto it = timers_.find(id);
  if (it == timers_.end() || it->second.enabled == enabled) return;
  it->second.enabled = enabled;
  if (enabled) it->second.due = Clock::now() + std::chrono::milliseconds(it->second.intervalMs);
}

bool PollEventLoop::TimerEnabled(TimerId id) const {
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.enabled;
}

void PollEventLoop::RemoveTimer(TimerId id) {
  timers_.erase(id);
}

EventLoop::WatchId PollEventLoop::WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) {
  const WatchId id = nextId_++;
  Watch& w = watches_[id];
  w.fd = fd;
  w.wantRead = wantRead;
  w.wantWrite = wantWrite;
  w.cb = std::make_shared<FdCallback>(std::move(cb));
  return id;
}

void PollEventLoop::UpdateWatch(WatchId id, bool wantRead, bool wantWrite) {
  auto it = watches_.find(id);
  if (it == watches_.end()) return;
  it->second.wantRead = wantRead;
  it->second.wantWrite = wantWrite;
}

void PollEventLoop::RemoveWatch(WatchId id) {
  watches_.erase(id);
}

EventLoop::LookupId PollEventLoop::LookupHost(const std::string& host, LookupCallback cb) {
  const LookupId id = nextId_++;
  lookups_->Start(id, host, std::move(cb));
  return id;
}

void PollEventLoop::CancelLookup(LookupId id) {
  lookups_->Cancel(id);
}

void PollEventLoop::ProcessPending(int maxWaitMs) {
  RunRound(std::max(maxWaitMs, 0), nullptr);
}

void PollEventLoop::Run() {
  bool stop = false;
  runStops_.push_back(&stop);
  struct Pop {
    std::vector<bool*>& stops;
    ~Pop() { stops.pop_back(); }
  } pop{runStops_};
  while (!stop)
    RunRound(-1, &stop);
}

void PollEventLoop::Quit() {
  if (!runStops_.empty()) *runStops_.back() = true;
}

void PollEventLoop::RunRound(int maxWaitMs, const bool* stop) {
  PollSet set = BuildPollSet();
  const int timeout = PollTimeoutMs(maxWaitMs);
  if (poll(set.fds.data(), set.fds.size(), timeout) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
    for (pollfd& p : set.fds)
      p.revents = 0;
  }
  if (set.fds[0].revents) DrainWake();
  DeliverPosted(stop);
  DeliverReady(set, stop);
  DeliverDueTimers(stop);
}

PollEventLoop::PollSet PollEventLoop::BuildPollSet() const {
  PollSet set;
  set.fds.push_back({wakeFd_, POLLIN, 0});
  for (const auto& [id, w] : watches_) {
    // A running watch stays out: its descriptor is still ready, and polling it would turn
    // a nested wait into a busy loop.
    if (w.running || (!w.wantRead && !w.wantWrite)) continue;
    const short events = (w.wantRead ? POLLIN : 0) | (w.wantWrite ? POLLOUT : 0);
    set.fds.push_back({w.fd, events, 0});
    set.ids.push_back(id);
  }
  return set;
}

int PollEventLoop::PollTimeoutMs(int maxWaitMs) const {
  if (!posted_->Empty()) return 0;
  int timeout = maxWaitMs;  // -1: no limit
  const Clock::time_point now = Clock::now();
  for (const auto& [id, t] : timers_) {
    if (!Timed(t)) continue;
    // Rounded up, so the wake-up finds the timer due instead of polling again for 0 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(t.due - now).count();
    const int ms = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

void PollEventLoop::DrainWake() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
}

void PollEventLoop::DeliverPosted(const bool* stop) {
  const auto mark = posted_->Mark();
  Closure fn;
  while (!Stopped(stop) && posted_->PopBefore(mark, fn)) {
    // Taken out of fn so that its captures die right after the call.
    const Closure run = std::exchange(fn, nullptr);
    if (run) run();
  }
}

void PollEventLoop::DeliverReady(const PollSet& set, const bool* stop) {
  for (std::size_t i = 1; i < set.fds.size() && !Stopped(stop); ++i) {
    const short revents = set.fds[i].revents;
    if (!revents) continue;
    // Looked up afresh: an earlier callback of this round may have removed or changed it.
    auto it = watches_.find(set.ids[i - 1]);
    if (it == watches_.end() || it->second.running) continue;
    const bool readable = it->second.wantRead && (revents & kReadEvents);
    const bool writable = it->second.wantWrite && (revents & kWriteEvents);
    if (readable || writable) FireWatch(it->first, readable, writable);
  }
}

void PollEventLoop::FireWatch(WatchId id, bool readable, bool writable) {
  Watch& w = watches_.at(id);
  const int fd = w.fd;
  const std::shared_ptr<FdCallback> cb = w.cb;
  RunningMark mark(watches_, id);
  if (*cb) (*cb)(fd, readable, writable);
}

void PollEventLoop::DeliverDueTimers(const bool* stop) {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<Clock::time_point, TimerId>> due;
  for (const auto& [id, t] : timers_) {
    if (Timed(t) && t.due <= now) due.emplace_back(t.due, id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    if (Stopped(stop)) return;
    auto it = timers_.find(id);
    // An earlier callback may have removed, disabled or re-armed it.
    if (it == timers_.end() || !Timed(it->second) || it->second.due > now) continue;
    Timer& t = it->second;
    const auto interval = std::chrono::milliseconds(t.intervalMs);
    t.due += interval;
    if (t.due <= now) t.due = now + interval;  // fell behind: no burst of catch-up ticks
    FireTimer(id);
  }
}

void PollEventLoop::FireTimer(TimerId id) {
  const std::shared_ptr<Closure> onTick = timers_.at(id).onTick;
  RunningMark mark(timers_, id);
  if (*onTick) (*onTick)();
}

}  // namespace kaminex
