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
  // error is 0 on success, otherwise a Winsock-numbered code (11001 unknown host, 11002
  // try again, 11003 non-recoverable, 11004 no data).
  using LookupCallback = std::function<void(int error, const std::vector<ResolvedAddress>& addrs)>;

  virtual ~EventLoop() = default;

  // Queues fn for later delivery on the loop thread, after everything posted before it.
  // Never runs inside the call. Safe to call from any thread.
  virtual void Post(Closure fn) = 0;

  // Single-thread repeating timer, created disabled. Enabling (or setting the interval of an
  // enabled timer) re-arms it from now. A timer removed inside its own callback is never
  // called again. Intervals are milliseconds; 0 or below keeps the timer from firing.
  virtual TimerId AddTimer(int intervalMs, Closure onTick) = 0;
  virtual void SetTimerInterval(TimerId id, int intervalMs) = 0;
  virtual void EnableTimer(TimerId id, bool enabled) = 0;
  virtual bool TimerEnabled(TimerId id) const = 0;
  virtual void RemoveTimer(TimerId id) = 0;

  // Readiness callbacks for a descriptor. The callback is not called after RemoveWatch, even
  // when the removal happens while other callbacks of the same round are being delivered.
  virtual WatchId WatchFd(int fd, bool wantRead, bool wantWrite, FdCallback cb) = 0;
  virtual void UpdateWatch(WatchId id, bool wantRead, bool wantWrite) = 0;
  virtual void RemoveWatch(WatchId id) = 0;

  // Asynchronous name lookup (IPv4 and IPv6 addresses of host); the result arrives on the
  // loop thread, never inside this call. A cancelled lookup never calls back.
  virtual LookupId LookupHost(const std::string& host, LookupCallback cb) = 0;
  virtual void CancelLookup(LookupId id) = 0;

  // Delivers what is due now (posted closures, expired timers, ready descriptors, finished
  // lookups), waiting at most maxWaitMs for the first of them. Used by nested waits.
  virtual void ProcessPending(int maxWaitMs) = 0;

  // Runs until Quit is called.
  virtual void Run() = 0;
  virtual void Quit() = 0;
};

}  // namespace kaminex
