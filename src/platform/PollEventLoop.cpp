#include "platform/PollEventLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

#include "platform/ScopeExit.h"

namespace kaminex {
namespace {

constexpr short kReadEvents = POLLIN | POLLHUP | POLLERR | POLLNVAL;
constexpr short kWriteEvents = POLLOUT | POLLHUP | POLLERR | POLLNVAL;

bool Stopped(const bool* stop) {
  return stop && *stop;
}

}  // namespace

PollEventLoop::PollEventLoop() {
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  const int fd = wakeFd_;
  OpenPosts([fd] {
    const std::uint64_t one = 1;
    // EAGAIN means the counter is already far from zero: the loop is awake anyway.
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  });
}

PollEventLoop::~PollEventLoop() {
  // Close first: after it no worker touches the eventfd, so closing that is safe.
  ClosePosts();
  close(wakeFd_);
}

void PollEventLoop::ArmTimer(TimerId id, int intervalMs) {
  if (intervalMs <= 0) {
    deadlines_.erase(id);
    return;
  }
  const std::chrono::milliseconds interval(intervalMs);
  deadlines_[id] = {Clock::now() + interval, interval};
}

void PollEventLoop::SetInterest(WatchId id, int fd, bool read, bool write) {
  const short events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  if (events)
    interests_[id] = {fd, events};
  else
    interests_.erase(id);
}

void PollEventLoop::ForgetWatch(WatchId id) {
  interests_.erase(id);
}

void PollEventLoop::ProcessPending(int maxWaitMs) {
  RunRound(std::max(maxWaitMs, 0), nullptr);
}

void PollEventLoop::Run() {
  bool stop = false;
  runStops_.push_back(&stop);
  const ScopeExit pop([this] { runStops_.pop_back(); });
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
  DeliverPosted([stop] { return Stopped(stop); });
  DeliverReady(set, stop);
  DeliverDueTimers(stop);
}

PollEventLoop::PollSet PollEventLoop::BuildPollSet() const {
  PollSet set;
  set.fds.push_back({wakeFd_, POLLIN, 0});
  for (const auto& [id, interest] : interests_) {
    set.fds.push_back({interest.fd, interest.events, 0});
    set.ids.push_back(id);
  }
  return set;
}

int PollEventLoop::PollTimeoutMs(int maxWaitMs) const {
  if (PostsQueued()) return 0;
  int timeout = maxWaitMs;  // -1: no limit
  const Clock::time_point now = Clock::now();
  for (const auto& [id, d] : deadlines_) {
    // A running timer is left out, or a nested wait inside its tick would spin.
    if (TimerRunning(id)) continue;
    // Rounded up, so the wake-up finds the timer due instead of polling again for 0 ms.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(d.due - now).count();
    const int ms = static_cast<int>(std::clamp<decltype(wait)>(wait, 0, INT_MAX));
    if (timeout < 0 || ms < timeout) timeout = ms;
  }
  return timeout;
}

void PollEventLoop::DrainWake() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
}

void PollEventLoop::DeliverReady(const PollSet& set, const bool* stop) {
  for (std::size_t i = 1; i < set.fds.size() && !Stopped(stop); ++i) {
    const short revents = set.fds[i].revents;
    // An earlier callback of this round may have removed or changed the watch; FireWatch
    // looks it up afresh.
    if (revents) FireWatch(set.ids[i - 1], revents & kReadEvents, revents & kWriteEvents);
  }
}

void PollEventLoop::DeliverDueTimers(const bool* stop) {
  const Clock::time_point now = Clock::now();
  std::vector<std::pair<Clock::time_point, TimerId>> due;
  for (const auto& [id, d] : deadlines_) {
    if (d.due <= now && !TimerRunning(id)) due.emplace_back(d.due, id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    if (Stopped(stop)) return;
    auto it = deadlines_.find(id);
    // An earlier callback may have removed, disabled or re-armed it.
    if (it == deadlines_.end() || it->second.due > now || TimerRunning(id)) continue;
    Deadline& d = it->second;
    d.due += d.interval;
    if (d.due <= now) d.due = now + d.interval;  // fell behind: no burst of catch-up ticks
    FireTimer(id);
  }
}

}  // namespace kaminex
