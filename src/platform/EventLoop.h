#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kaminex {

// The one user-interface thread's loop. Everything the core does (sockets, timers, deferred
// work) is delivered through this interface, so the same code runs headless on a poll(2)
// loop and inside Qt's loop with modal dialogs open.
//
// Apart from Post, every member is called on the loop thread. Ids are never 0 and never
// reused; an unknown or removed id is ignored. A timer or watch callback is never entered
// again while it runs: a nested ProcessPending inside it delivers everything else, but not
// that timer or that descriptor.
class EventLoop {
 public:
  using Closure = std::function<void()>;
  using TimerId = std::uint64_t;
  using WatchId = std::uint64_t;
  using LookupId = std::uint64_t;
  using FdCallback = std::function<void(int fd, bool readable, bool writable)>;

  // One resolved address; the list keeps the resolver's order.
  struct ResolvedAddress {
    sockaddr_storage addr{};
    socklen_t len = 0;
  };
  // error is 0 on success (with at least one address), otherwise a Winsock-numbered code:
  // 11001 unknown host, 11002 try again (no answer from the name server), 11003
  // non-recoverable, 11004 the name exists but has no address, 10055 out of memory or
  // threads.
  using LookupCallback = std::function<void(int error, const std::vector<ResolvedAddress>& addrs)>;

  virtual ~EventLoop() = default;

  // Queues fn for later delivery on the loop thread, after everything posted before it.
  // Never runs inside the call; a closure posted by a posted closure waits for a later
  // round, so a closure that keeps posting itself cannot starve the loop. Safe to call from
  // any thread while the loop exists.
  virtual void Post(Closure fn) = 0;

  // Single-thread repeating timer, created disabled. Enabling a disabled timer, or changing
  // the interval of an enabled one, re-arms it from now; enabling an enabled timer or
  // setting the same interval changes nothing (restart = disable, then enable). A timer
  // that fell behind fires once, not once per missed interval. A timer removed inside its
  // own callback is never called again. Intervals are milliseconds; 0 or below keeps the
  // timer from firing.
  virtual TimerId AddTimer(int intervalMs, Closure onTick) = 0;
  virtual void SetTimerInterval(TimerId id, int intervalMs) = 0;
  virtual void EnableTimer(TimerId id, bool enabled) = 0;
  virtual bool TimerEnabled(TimerId id) const = 0;
  virtual void RemoveTimer(TimerId id) = 0;

  // Level-triggered readiness callbacks for a descriptor: called again in every round while
  // the descriptor stays ready. End of stream and errors count as readable (for a read
  // watch) and writable (for a write watch), so the next read or write finds them. The
  // callback is not called after RemoveWatch, even when the removal happens while other
  // callbacks of the same round are being delivered. The descriptor stays the caller's:
  // remove the watch before closing it.
  virtual WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) = 0;
  virtual void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) = 0;
  virtual void RemoveWatch(WatchId id) = 0;

  // Asynchronous name lookup (IPv4 and IPv6 addresses of host, numeric addresses too); the
  // result arrives on the loop thread, never inside this call. A cancelled lookup never
  // calls back. Lookups still running when the loop is destroyed are dropped.
  virtual LookupId LookupHost(const std::string& host, LookupCallback cb) = 0;
  virtual void CancelLookup(LookupId id) = 0;

  // Delivers what is due now (posted closures, expired timers, ready descriptors, finished
  // lookups), waiting at most maxWaitMs (0 or below: not at all) for the first of them. Used
  // by nested waits; a pending Quit does not stop it.
  virtual void ProcessPending(int maxWaitMs) = 0;

  // Runs until Quit is called. Quit makes the innermost Run return as soon as the callback
  // it is delivering has returned (a nested wait inside that callback still delivers);
  // closures posted but not yet delivered stay queued for the next round. Quit outside Run
  // does nothing.
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

}  // namespace kaminex
