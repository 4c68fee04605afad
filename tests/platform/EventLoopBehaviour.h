#pragma once

// One behaviour table for every EventLoop implementation. A test program instantiates it
// with a factory type that has `static std::unique_ptr<EventLoop> Create()`:
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Poll, EventLoopBehaviour, ::testing::Types<PollFactory>);
//
// Time bounds are generous on purpose: the machine is shared, so a fault has to show as a
// wait that runs out (seconds), never as a pass that is a few milliseconds late.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/EventLoop.h"

namespace kaminex::testing {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr auto kPatience = 10s;

// Pumps until done() holds or limit has passed; returns done().
inline bool PumpUntil(EventLoop& loop, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = kPatience) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= end) return false;
    loop.ProcessPending(20);
  }
  return true;
}

inline void PumpFor(EventLoop& loop, std::chrono::milliseconds span) {
  PumpUntil(
      loop, [] { return false; }, span);
}

// A connected, non-blocking descriptor pair; closes what is still open.
struct FdPair {
  int fd[2] = {-1, -1};
  static FdPair Sockets() {
    FdPair p;
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, p.fd), 0);
    return p;
  }
  static FdPair Pipe() {
    FdPair p;
    EXPECT_EQ(pipe2(p.fd, O_NONBLOCK | O_CLOEXEC), 0);
    return p;
  }
  void Close(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
  ~FdPair() {
    Close(0);
    Close(1);
  }
};

inline std::string AddressText(const EventLoop::ResolvedAddress& a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.addr.ss_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a.addr).sin_addr, text, sizeof text);
  else if (a.addr.ss_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a.addr).sin6_addr, text,
              sizeof text);
  return text;
}

inline bool IsLoopback(const EventLoop::ResolvedAddress& a) {
  if (a.addr.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(a.addr).sin_addr.s_addr) >> 24) == 127;
  if (a.addr.ss_family == AF_INET6)
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6&>(a.addr).sin6_addr);
  return false;
}

template <typename Factory>
class EventLoopBehaviour : public ::testing::Test {
 protected:
  std::unique_ptr<EventLoop> owned_ = Factory::Create();
  EventLoop& loop = *owned_;
};

TYPED_TEST_SUITE_P(EventLoopBehaviour);

// ---- Posted closures ----

// Catches: closures run inside Post, out of order, or a closure posted by a closure run in
// the same breath (which lets a self-posting closure starve the loop).
TYPED_TEST_P(EventLoopBehaviour, PostedClosuresRunLaterInPostingOrder) {
  EventLoop& loop = this->loop;
  std::vector<int> order;
  bool sixRanInsideOne = false;
  loop.Post([&] {
    order.push_back(1);
    loop.Post([&] { order.push_back(6); });
    sixRanInsideOne = order.back() == 6;
  });
  for (int i = 2; i <= 5; ++i)
    loop.Post([&order, i] { order.push_back(i); });
  EXPECT_TRUE(order.empty()) << "ran inside Post";
  ASSERT_TRUE(PumpUntil(loop, [&] { return order.size() == 6; }));
  EXPECT_FALSE(sixRanInsideOne);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

// Catches a loop that drains posted closures until none are left: a closure that keeps
// posting itself would then keep the timers (and everything else) from ever running.
TYPED_TEST_P(EventLoopBehaviour, SelfPostingClosureDoesNotStarveTimers) {
  EventLoop& loop = this->loop;
  bool ticked = false;
  int reposts = 0;
  constexpr int kEnough = 100000;  // bounds the test when the loop does starve
  std::function<void()> again = [&] {
    ++reposts;
    if (!ticked && reposts < kEnough) loop.Post(again);
  };
  const auto timer = loop.AddTimer(10, [&] { ticked = true; });
  loop.EnableTimer(timer, true);
  loop.Post(again);
  loop.ProcessPending(0);
  EXPECT_LT(reposts, 100) << "one round ran the chain of posts";
  EXPECT_TRUE(PumpUntil(loop, [&] { return ticked; }));
  EXPECT_LT(reposts, kEnough);
}

// Catches an unlocked queue (lost or reordered closures) and a loop that sleeps through a
// post from another thread instead of waking up.
TYPED_TEST_P(EventLoopBehaviour, PostsFromOtherThreadsArriveInOrderAndWakeTheLoop) {
  EventLoop& loop = this->loop;
  constexpr int kEach = 300;
  std::vector<int> seen[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&loop, &seen, t] {
      for (int i = 0; i < kEach; ++i)
        loop.Post([&seen, t, i] { seen[t].push_back(i); });
    });
  }
  const bool all = PumpUntil(loop, [&] { return seen[0].size() + seen[1].size() == 2 * kEach; });
  for (auto& th : threads)
    th.join();
  ASSERT_TRUE(all);
  for (const auto& s : seen) {
    for (int i = 0; i < kEach; ++i)
      ASSERT_EQ(s[i], i);
  }

  // A long wait ends when the post arrives, not when its time is up (30 s each).
  std::atomic<bool> arrived = false;
  std::thread late([&] {
    std::this_thread::sleep_for(100ms);
    loop.Post([&] { arrived = true; });
  });
  const auto start = Clock::now();
  while (!arrived && Clock::now() - start < 20s)
    loop.ProcessPending(30000);
  late.join();
  EXPECT_TRUE(arrived);
  EXPECT_LT(Clock::now() - start, 15s) << "the post did not wake the waiting loop";
}

// ---- Timers ----

// Catches: a timer that fires while disabled, fires only once, or keeps firing after it
// was disabled; and a timer without a positive interval that fires (Qt fires 0 ms timers
// whenever idle).
TYPED_TEST_P(EventLoopBehaviour, TimerTicksOnlyWhileEnabledWithAPositiveInterval) {
  EventLoop& loop = this->loop;
  int ticks = 0;
  const auto timer = loop.AddTimer(15, [&] { ++ticks; });
  EXPECT_FALSE(loop.TimerEnabled(timer));
  PumpFor(loop, 100ms);
  EXPECT_EQ(ticks, 0) << "created disabled";

  loop.EnableTimer(timer, true);
  EXPECT_TRUE(loop.TimerEnabled(timer));
  ASSERT_TRUE(PumpUntil(loop, [&] { return ticks >= 3; }));

  loop.EnableTimer(timer, false);
  const int atDisable = ticks;
  PumpFor(loop, 100ms);
  EXPECT_EQ(ticks, atDisable);

  for (int interval : {0, -5}) {
    loop.SetTimerInterval(timer, interval);
    loop.EnableTimer(timer, true);
    PumpFor(loop, 100ms);
    EXPECT_EQ(ticks, atDisable) << "interval " << interval;
    loop.EnableTimer(timer, false);
  }
  loop.RemoveTimer(timer);
  EXPECT_FALSE(loop.TimerEnabled(timer));
}

// Catches an interval change or a re-enable that keeps the old deadline.
TYPED_TEST_P(EventLoopBehaviour, IntervalChangeAndReEnableRearmFromNow) {
  EventLoop& loop = this->loop;
  int ticks = 0;
  const auto timer = loop.AddTimer(60000, [&] { ++ticks; });
  loop.EnableTimer(timer, true);
  loop.SetTimerInterval(timer, 20);
  ASSERT_TRUE(PumpUntil(loop, [&] { return ticks >= 1; })) << "still waiting for the 60 s";

  // Re-enabled 700 ms into a 1000 ms interval: the old deadline would fire 300 ms later,
  // the re-armed one not before 1000 ms.
  loop.SetTimerInterval(timer, 1000);
  ticks = 0;
  std::this_thread::sleep_for(700ms);
  loop.EnableTimer(timer, false);
  loop.EnableTimer(timer, true);
  PumpFor(loop, 500ms);
  EXPECT_EQ(ticks, 0);
  EXPECT_TRUE(PumpUntil(loop, [&] { return ticks >= 1; }));
}

// Catches EnableTimer(true) or an unchanged SetTimerInterval restarting a running timer:
// code that repeats them often would keep the timer from ever firing.
TYPED_TEST_P(EventLoopBehaviour, RepeatingTheSameSettingsDoesNotPostponeATimer) {
  EventLoop& loop = this->loop;
  int slowTicks = 0;
  const auto slow = loop.AddTimer(60, [&] { ++slowTicks; });
  loop.EnableTimer(slow, true);
  const auto fast = loop.AddTimer(5, [&] {
    loop.EnableTimer(slow, true);
    loop.SetTimerInterval(slow, 60);
  });
  loop.EnableTimer(fast, true);
  EXPECT_TRUE(PumpUntil(loop, [&] { return slowTicks >= 2; }));
}

// Catches a timer called again after removing itself (or its closure kept alive), and a
// timer removed by another timer's tick still firing.
TYPED_TEST_P(EventLoopBehaviour, TimersRemovedInsideTicksStaySilent) {
  EventLoop& loop = this->loop;
  auto captured = std::make_shared<int>(0);
  int selfTicks = 0;
  EventLoop::TimerId self = 0;
  self = loop.AddTimer(5, [&, captured] {
    ++selfTicks;
    loop.RemoveTimer(self);
  });
  loop.EnableTimer(self, true);

  int aTicks = 0, bTicks = 0;
  EventLoop::TimerId b = loop.AddTimer(10, [&] { ++bTicks; });
  const auto a = loop.AddTimer(7, [&] {
    if (++aTicks == 10) loop.RemoveTimer(b);
  });
  loop.EnableTimer(a, true);
  loop.EnableTimer(b, true);

  ASSERT_TRUE(PumpUntil(loop, [&] { return selfTicks >= 1 && aTicks >= 10; }));
  const int bAtRemoval = bTicks;
  EXPECT_GE(bAtRemoval, 1) << "two timers run side by side";
  PumpFor(loop, 150ms);
  EXPECT_EQ(selfTicks, 1);
  EXPECT_EQ(bTicks, bAtRemoval);
  EXPECT_EQ(captured.use_count(), 1) << "the removed timer's closure is still held";
}

// Catches catch-up bursts: a timer that could not run for 15 intervals fires once, not in
// every round until it has caught up.
TYPED_TEST_P(EventLoopBehaviour, LateTimerFiresOnceNotOncePerMissedInterval) {
  EventLoop& loop = this->loop;
  int ticks = 0;
  const auto timer = loop.AddTimer(40, [&] { ++ticks; });
  loop.EnableTimer(timer, true);
  std::this_thread::sleep_for(600ms);
  for (int i = 0; i < 5; ++i)
    loop.ProcessPending(0);
  EXPECT_LE(ticks, 2);
  EXPECT_TRUE(PumpUntil(loop, [&] { return ticks >= 1; }));
}

// A nested wait inside a tick (the engine's synchronous wait) delivers other work, but
// never re-enters the tick: catches unbounded recursion.
TYPED_TEST_P(EventLoopBehaviour, NestedWaitInsideATickDeliversOtherWorkWithoutReentry) {
  EventLoop& loop = this->loop;
  int depth = 0, maxDepth = 0, ticks = 0;
  bool postedSeen = false;
  const auto timer = loop.AddTimer(5, [&] {
    maxDepth = std::max(maxDepth, ++depth);
    if (++ticks == 1) {
      bool posted = false;
      loop.Post([&] { posted = true; });
      postedSeen = PumpUntil(loop, [&] { return posted; });
      PumpFor(loop, 50ms);  // several intervals of this timer go by in here
    }
    --depth;
  });
  loop.EnableTimer(timer, true);
  ASSERT_TRUE(PumpUntil(loop, [&] { return ticks >= 3; }));
  EXPECT_TRUE(postedSeen);
  EXPECT_EQ(maxDepth, 1);
}

// ---- Descriptors ----

// Catches: callbacks without readiness, wrong flags or descriptor, and UpdateWatch that
// does not change what is watched.
TYPED_TEST_P(EventLoopBehaviour, WatchReportsReadinessAndFollowsUpdates) {
  EventLoop& loop = this->loop;
  FdPair pair = FdPair::Sockets();
  struct Call {
    int fd;
    bool readable, writable;
  };
  std::vector<Call> calls;
  const auto watch = loop.WatchFd(pair.fd[0], true, false, [&](int fd, bool r, bool w) {
    calls.push_back({fd, r, w});
    char buf[64];
    while (r && read(fd, buf, sizeof buf) > 0) {
    }
  });
  PumpFor(loop, 100ms);
  EXPECT_TRUE(calls.empty()) << "nothing to read yet";

  ASSERT_EQ(write(pair.fd[1], "x", 1), 1);
  ASSERT_TRUE(PumpUntil(loop, [&] { return !calls.empty(); }));
  EXPECT_EQ(calls[0].fd, pair.fd[0]);
  EXPECT_TRUE(calls[0].readable);
  EXPECT_FALSE(calls[0].writable);

  calls.clear();
  loop.UpdateWatch(watch, false, true);
  ASSERT_TRUE(PumpUntil(loop, [&] { return !calls.empty(); }));
  EXPECT_FALSE(calls[0].readable);
  EXPECT_TRUE(calls[0].writable);

  loop.UpdateWatch(watch, false, false);
  loop.ProcessPending(0);  // a round already underway may still deliver
  calls.clear();
  ASSERT_EQ(write(pair.fd[1], "y", 1), 1);
  PumpFor(loop, 100ms);
  EXPECT_TRUE(calls.empty()) << "watching nothing";
  loop.RemoveWatch(watch);
}

// Catches end of stream or a broken pipe going unreported, which leaves a connection
// hanging: a pipe's closed writer gives POLLHUP without POLLIN.
TYPED_TEST_P(EventLoopBehaviour, ClosedPeerIsReportedToReadAndWriteWatches) {
  EventLoop& loop = this->loop;
  for (int watched : {0, 1}) {
    FdPair pipe = FdPair::Pipe();
    const bool wantRead = watched == 0;
    bool readable = false, writable = false;
    if (!wantRead) {  // fill the pipe, so only the closed reader can make it writable
      char block[4096] = {};
      while (write(pipe.fd[1], block, sizeof block) > 0) {
      }
    }
    const auto watch =
        loop.WatchFd(pipe.fd[watched], wantRead, !wantRead, [&](int, bool r, bool w) {
          readable |= r;
          writable |= w;
        });
    pipe.Close(1 - watched);
    EXPECT_TRUE(PumpUntil(loop, [&] { return readable || writable; })) << "watched " << watched;
    EXPECT_EQ(readable, wantRead);
    EXPECT_EQ(writable, !wantRead);
    loop.RemoveWatch(watch);
  }
}

// Two descriptors ready in the same round; whichever callback comes first removes both
// watches. Catches a removed watch still called later in that round.
TYPED_TEST_P(EventLoopBehaviour, WatchRemovedEarlierInTheRoundIsNotCalled) {
  EventLoop& loop = this->loop;
  FdPair p1 = FdPair::Sockets(), p2 = FdPair::Sockets();
  ASSERT_EQ(write(p1.fd[1], "x", 1), 1);
  ASSERT_EQ(write(p2.fd[1], "x", 1), 1);
  int calls = 0;
  EventLoop::WatchId w1 = 0, w2 = 0;
  const auto removeBoth = [&](int, bool, bool) {
    ++calls;
    loop.RemoveWatch(w1);
    loop.RemoveWatch(w2);
  };
  w1 = loop.WatchFd(p1.fd[0], true, false, removeBoth);
  w2 = loop.WatchFd(p2.fd[0], true, false, removeBoth);
  ASSERT_TRUE(PumpUntil(loop, [&] { return calls >= 1; }));
  PumpFor(loop, 100ms);
  EXPECT_EQ(calls, 1);
}

// The descriptor stays readable during its callback, which waits for a posted closure.
// Catches re-entry of the callback from the nested wait and a nested wait that delivers
// nothing.
TYPED_TEST_P(EventLoopBehaviour, NestedWaitInsideAWatchDeliversOtherWorkWithoutReentry) {
  EventLoop& loop = this->loop;
  FdPair pair = FdPair::Sockets();
  ASSERT_EQ(write(pair.fd[1], "x", 1), 1);
  int depth = 0, maxDepth = 0, calls = 0;
  bool postedSeen = false;
  EventLoop::WatchId watch = 0;
  watch = loop.WatchFd(pair.fd[0], true, false, [&](int, bool, bool) {
    maxDepth = std::max(maxDepth, ++depth);
    ++calls;
    bool posted = false;
    loop.Post([&] { posted = true; });
    postedSeen = PumpUntil(loop, [&] { return posted; });
    PumpFor(loop, 50ms);
    loop.RemoveWatch(watch);
    --depth;
  });
  ASSERT_TRUE(PumpUntil(loop, [&] { return calls >= 1; }));
  PumpFor(loop, 100ms);
  EXPECT_TRUE(postedSeen);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(calls, 1) << "called again after removing itself";
}

// ---- Name lookup ----

// Catches: a result delivered inside LookupHost, numeric addresses not accepted, families
// or addresses mixed up.
TYPED_TEST_P(EventLoopBehaviour, LookupResolvesNamesAndNumericAddressesLater) {
  EventLoop& loop = this->loop;
  struct Case {
    const char* host;
    const char* only;  // the single expected address, or nullptr: any loopback addresses
  };
  for (const Case& c :
       {Case{"127.0.0.1", "127.0.0.1"}, Case{"::1", "::1"}, Case{"localhost", nullptr}}) {
    bool called = false;
    int error = -1;
    std::vector<EventLoop::ResolvedAddress> addrs;
    loop.LookupHost(c.host, [&](int e, const std::vector<EventLoop::ResolvedAddress>& a) {
      called = true;
      error = e;
      addrs = a;
    });
    EXPECT_FALSE(called) << c.host << ": delivered inside LookupHost";
    ASSERT_TRUE(PumpUntil(loop, [&] { return called; })) << c.host;
    EXPECT_EQ(error, 0) << c.host;
    ASSERT_FALSE(addrs.empty()) << c.host;
    if (c.only) {
      ASSERT_EQ(addrs.size(), 1u) << c.host;
      EXPECT_EQ(AddressText(addrs[0]), c.only);
      EXPECT_EQ(addrs[0].len,
                addrs[0].addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    }
    for (const auto& a : addrs)
      EXPECT_TRUE(IsLoopback(a)) << c.host << " " << AddressText(a);
  }
}

// Catches a failed lookup reported as success or without a Winsock number; a name with a
// NUL inside must not be looked up cut short.
TYPED_TEST_P(EventLoopBehaviour, LookupOfUnknownOrMalformedHostFails) {
  EventLoop& loop = this->loop;
  for (const std::string& host :
       {std::string("no-such-host.invalid"), std::string(), std::string("localhost\0.x", 11)}) {
    bool called = false;
    int error = 0;
    size_t count = 99;
    loop.LookupHost(host, [&](int e, const std::vector<EventLoop::ResolvedAddress>& a) {
      called = true;
      error = e;
      count = a.size();
    });
    ASSERT_TRUE(PumpUntil(loop, [&] { return called; })) << host;
    // Unknown host, or "try again" where no name server answers.
    EXPECT_TRUE(error == 11001 || error == 11004 || error == 11002) << host << ": " << error;
    EXPECT_EQ(count, 0u);
  }
}

// Catches a cancelled lookup calling back anyway.
TYPED_TEST_P(EventLoopBehaviour, CancelledLookupNeverCallsBack) {
  EventLoop& loop = this->loop;
  bool cancelledCalled = false, otherCalled = false;
  const auto id = loop.LookupHost("localhost", [&](int, const auto&) { cancelledCalled = true; });
  loop.LookupHost("localhost", [&](int, const auto&) { otherCalled = true; });
  loop.CancelLookup(id);
  ASSERT_TRUE(PumpUntil(loop, [&] { return otherCalled; }));
  PumpFor(loop, 200ms);
  EXPECT_FALSE(cancelledCalled);
}

// Catches a worker that touches a destroyed loop (crash) or a destructor that waits for
// the resolver (hang): results both still running and already queued are dropped.
TYPED_TEST_P(EventLoopBehaviour, DestroyingTheLoopWithLookupsOutstandingIsSafe) {
  std::atomic<int> calls = 0;
  for (int round = 0; round < 3; ++round) {
    auto doomed = TypeParam::Create();
    doomed->LookupHost("localhost", [&](int, const auto&) { ++calls; });
    doomed->LookupHost("no-such-host.invalid", [&](int, const auto&) { ++calls; });
    if (round == 1) std::this_thread::sleep_for(200ms);  // results queued, not delivered
  }
  std::this_thread::sleep_for(300ms);  // the rest finish against dead loops
  this->loop.ProcessPending(0);
  EXPECT_EQ(calls, 0);
}

// ---- Waiting and running ----

// Catches ProcessPending blocking past its limit (here: until a distant timer).
TYPED_TEST_P(EventLoopBehaviour, ProcessPendingWaitsAtMostItsLimit) {
  EventLoop& loop = this->loop;
  const auto far = loop.AddTimer(60000, [] {});
  loop.EnableTimer(far, true);
  auto start = Clock::now();
  loop.ProcessPending(0);
  EXPECT_LT(Clock::now() - start, 2s);
  start = Clock::now();
  loop.ProcessPending(100);
  EXPECT_LT(Clock::now() - start, 5s);
  start = Clock::now();
  loop.ProcessPending(-1);
  EXPECT_LT(Clock::now() - start, 2s);
}

// Catches: Run not returning after Quit, running closures queued behind the quitting one,
// losing them, a stale Quit ending the next Run at once, and a pending Quit stalling a
// nested wait.
TYPED_TEST_P(EventLoopBehaviour, QuitEndsRunAfterTheCurrentCallback) {
  EventLoop& loop = this->loop;
  loop.Quit();  // outside Run: nothing
  bool first = false, second = false;
  loop.Post([&] {
    first = true;
    loop.Quit();
  });
  loop.Post([&] { second = true; });
  loop.Run();
  EXPECT_TRUE(first);
  EXPECT_FALSE(second) << "ran after Quit";
  EXPECT_TRUE(PumpUntil(loop, [&] { return second; })) << "lost after Quit";

  // The callback that quits may still wait for work of its own.
  bool nestedDelivered = false;
  loop.Post([&] {
    loop.Quit();
    bool posted = false;
    loop.Post([&] { posted = true; });
    nestedDelivered = PumpUntil(loop, [&] { return posted; });
  });
  loop.Run();
  EXPECT_TRUE(nestedDelivered);

  int ticks = 0;
  const auto timer = loop.AddTimer(5, [&] {
    if (++ticks == 2) loop.Quit();
  });
  loop.EnableTimer(timer, true);
  loop.Run();
  EXPECT_EQ(ticks, 2);
  loop.RemoveTimer(timer);

  // A Run nested in a callback ends by its own Quit; the outer one goes on.
  bool innerDone = false;
  loop.Post([&] {
    loop.Post([&] { loop.Quit(); });
    loop.Run();
    innerDone = true;
    loop.Quit();
  });
  loop.Run();
  EXPECT_TRUE(innerDone);
}

REGISTER_TYPED_TEST_SUITE_P(
    EventLoopBehaviour, PostedClosuresRunLaterInPostingOrder, SelfPostingClosureDoesNotStarveTimers,
    PostsFromOtherThreadsArriveInOrderAndWakeTheLoop,
    TimerTicksOnlyWhileEnabledWithAPositiveInterval, IntervalChangeAndReEnableRearmFromNow,
    RepeatingTheSameSettingsDoesNotPostponeATimer, TimersRemovedInsideTicksStaySilent,
    LateTimerFiresOnceNotOncePerMissedInterval,
    NestedWaitInsideATickDeliversOtherWorkWithoutReentry, WatchReportsReadinessAndFollowsUpdates,
    ClosedPeerIsReportedToReadAndWriteWatches, WatchRemovedEarlierInTheRoundIsNotCalled,
    NestedWaitInsideAWatchDeliversOtherWorkWithoutReentry,
    LookupResolvesNamesAndNumericAddressesLater, LookupOfUnknownOrMalformedHostFails,
    CancelledLookupNeverCallsBack, DestroyingTheLoopWithLookupsOutstandingIsSafe,
    ProcessPendingWaitsAtMostItsLimit, QuitEndsRunAfterTheCurrentCallback);

}  // namespace kaminex::testing
