#include "platform/HostLookupTable.h"

#include "platform/HostLookup.h"
#include "platform/PostQueue.h"

namespace kaminex {

void HostLookupTable::Start(EventLoop::LookupId id, const std::string& host,
                            EventLoop::LookupCallback cb) {
  pending_[id] = std::move(cb);
  // The worker reaches the table only through the queue, which drops the result once the
  // loop owning both is gone; so the closure may hold this.
  StartHostLookup(host, [queue = queue_, this, id](int error, ResolvedAddresses addrs) {
    queue->Push([this, id, error, addrs = std::move(addrs)] { Deliver(id, error, addrs); });
  });
}

void HostLookupTable::Deliver(EventLoop::LookupId id, int error,
                              const std::vector<EventLoop::ResolvedAddress>& addrs) {
  auto it = pending_.find(id);
  if (it == pending_.end()) return;  // cancelled
  EventLoop::LookupCallback cb = std::move(it->second);
  pending_.erase(it);
  if (cb) cb(error, addrs);
}

}  // namespace kaminex
