#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/EventLoop.h"

namespace kaminex {

class PostQueue;

// The lookups an event loop has running: each result comes back through the loop's posted
// queue and reaches its callback unless cancelled meanwhile. Both loops keep one.
class HostLookupTable {
 public:
  explicit HostLookupTable(std::shared_ptr<PostQueue> queue) : queue_(std::move(queue)) {}
  HostLookupTable(const HostLookupTable&) = delete;
  HostLookupTable& operator=(const HostLookupTable&) = delete;

  void Start(EventLoop::LookupId id, const std::string& host, EventLoop::LookupCallback cb);
  void Cancel(EventLoop::LookupId id) { pending_.erase(id); }

 private:
  void Deliver(EventLoop::LookupId id, int error,
               const std::vector<EventLoop::ResolvedAddress>& addrs);

  std::shared_ptr<PostQueue> queue_;
  std::map<EventLoop::LookupId, EventLoop::LookupCallback> pending_;
};

}  // namespace kaminex
