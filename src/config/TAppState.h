#pragma once

#include "config/DialogSettings.h"
#include "config/StatusTexts.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TAppParamsRec.h"
#include "config/THostTree.h"
#include "config/TIniGT.h"
#include "config/TLogs.h"
#include "config/TMainLayoutRec.h"

namespace kaminex {

// The program's state from start-up to shutdown, with no session and no window in it: the
// command line's parameters, the options, the run-time flags, the window layout, the INI file,
// the logs, the status bar and the registered hosts. The logs and the status bar read the options
// and flags beside them, so the object stays where it was made.
struct TAppState {
  TAppParamsRec Params;
  TAppOptionsRec Options;
  TAppFlagsRec Flags;
  TMainLayoutRec Layout;
  TIniGT Ini;
  TLogs Logs{Options, Flags};
  TStatusBarModel StatusBar{Flags};
  // The registered hosts, the master copy while the program runs: the host manager shows and
  // edits them, "-c" connects one by name. Read at start-up, written last at shutdown, with
  // the manager's place on the screen (section Connect).
  THostTree Hosts;
  TDialogPosRec HostManagerPos;

  TAppState() = default;
  TAppState(const TAppState&) = delete;
  TAppState& operator=(const TAppState&) = delete;
};

}  // namespace kaminex
