#pragma once

#include <cstdint>
#include <string>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TAppParamsRec.h"

namespace kaminex {

// What the main window does about the start-up connection when it becomes active.
enum class TStartupStep : std::uint8_t {
  Nothing,       // nothing (left) to do
  ConnectHost,   // "-c": connect the registered host named Text, as "-c" names it
  QuickConnect,  // an "ftp://" address: quick connect filled from Text, waiting for OK
  HostManager,   // ConnectStart: the host manager opens
};

struct TStartupConnection {
  TStartupStep Step = TStartupStep::Nothing;
  std::string Text;
  bool operator==(const TStartupConnection&) const = default;
};

// The next step of the start-up connection; the window asks at each activation until it
// says Nothing, and carries out each step before asking again. The name and the address are
// taken out of params (each is used once). The start-up connection is made at most once per
// run: an address marks it made, and so does the host manager of ConnectStart, which opens
// only while it is not made; "-c" marks it only when its host was found and connected, which
// the window reports through StartupHostConnected.
TStartupConnection NextStartupConnection(TAppParamsRec& params, const TAppOptionsRec& options,
                                         TAppFlagsRec& flags);
void StartupHostConnected(TAppFlagsRec& flags);

}  // namespace kaminex
