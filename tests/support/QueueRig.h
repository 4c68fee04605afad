#pragma once

#include "config/StatusTexts.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"
#include "platform/PollEventLoop.h"
#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"

namespace kaminex::test {

// What the queue and its peers read beside their own state, without a window: the options,
// flags and layout, the logs, the status bar, and a session hub on a poll loop. Fixtures derive
// from it and add the peers they test.
struct TQueueRig {
  TBookQueueContext QueueContext() { return {options, flags, layout, logs, status, hub}; }

  PollEventLoop loop;
  TAppOptionsRec options;
  TAppFlagsRec flags;
  TMainLayoutRec layout;
  TLogs logs{options, flags};
  TStatusBarModel status{flags};
  TSessionHub hub{loop, options, 20};
};

}  // namespace kaminex::test
