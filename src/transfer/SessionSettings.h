#pragma once

#include "session/TSessionSettings.h"

namespace kaminex {

struct ThostData;
struct TAppOptionsRec;

// The session settings of a connection to host: its own settings and the firewall of the
// options.
TSessionSettings SessionSettingsOf(const ThostData& host, const TAppOptionsRec& options);

}  // namespace kaminex
