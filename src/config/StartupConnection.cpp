/*
 * Hands out start-up steps by priority: a "-c" name, a command-line address, then ConnectStart's
 * host manager, emptying each parameter once returned.
 */
#include "config/StartupConnection.h"

#include <utility>

namespace kaminex {

TStartupConnection NextStartupConnection(TAppParamsRec& params, const TAppOptionsRec& options,
                                         TAppFlagsRec& flags) {
  // Leaves StartupConnected unset; StartupHostConnected sets it once the host connects.
  if (!params.ConnectName.empty())
    return {TStartupStep::ConnectHost, std::exchange(params.ConnectName, {})};
  if (!params.Url.empty()) {
    flags.StartupConnected = true;
    return {TStartupStep::QuickConnect, std::exchange(params.Url, {})};
  }
  if (options.ConnectStart && !flags.StartupConnected) {
    flags.StartupConnected = true;
    return {TStartupStep::HostManager, {}};
  }
  return {};
}

void StartupHostConnected(TAppFlagsRec& flags) {
  flags.StartupConnected = true;
}

}  // namespace kaminex
