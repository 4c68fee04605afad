#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/EventLoop.h"

namespace kaminex {

using ResolvedAddresses = std::vector<EventLoop::ResolvedAddress>;

// Blocking lookup of the IPv4 and IPv6 stream addresses of host (a name or a numeric
// address), in the resolver's order. Returns 0 or the Winsock-numbered error that
// EventLoop::LookupCallback documents.
int ResolveHost(const std::string& host, ResolvedAddresses& out);

// getaddrinfo's EAI_* result as a Winsock number (0 stays 0).
int WinsockErrorOfResolver(int eaiError);

// Runs ResolveHost on a detached worker thread and hands the result to done on that
// thread; done must only pass it on (the event loops post it). A lookup cannot be stopped,
// so nothing done captures may depend on the caller's lifetime. When no thread can be
// started, done is called at once with 10055.
void StartHostLookup(std::string host, std::function<void(int, ResolvedAddresses)> done);

}  // namespace kaminex
