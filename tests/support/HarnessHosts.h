#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "config/THostTree.h"
#include "config/ThostData.h"
#include "platform/PollEventLoop.h"
#include "support/ServerHarness.h"

namespace kaminex::test {

// A host record for one of the harness's servers ("vsftpd", "pyftpd", ...), passive.
inline ThostData HarnessHost(const ServerHarness& servers, const std::string& server,
                             const std::string& hostName) {
  ThostData host;
  host.HostName = hostName;
  host.Host = "127.0.0.1";
  host.Port = servers.Port(server + "_port");
  host.User = servers.Get(server + "_user");
  host.Pass = servers.Get(server + "_password");
  host.Pasv = true;
  return host;
}

// The same as the host manager registers it: a new host's settings with the server's address,
// account and password, passive.
inline THost HarnessRegisteredHost(const ServerHarness& servers, const std::string& server,
                                   const std::string& hostName) {
  THost host = THostTree::NewHostSettings({}, nullptr);
  host.HostName = hostName;
  host.Host = "127.0.0.1";
  host.Port = std::to_string(servers.Port(server + "_port"));
  host.User = servers.Get(server + "_user");
  host.Pass = servers.Get(server + "_password");
  host.Pasv = true;
  return host;
}

// Turns the loop until done or the time is up; done's last answer.
inline bool RunLoopUntil(PollEventLoop& loop, const std::function<bool()>& done, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    loop.ProcessPending(10);
  return done();
}

}  // namespace kaminex::test
