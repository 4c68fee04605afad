#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace kaminex {

// Run-time state shared by the main window's commands. The Windows-only members (image list
// handles and icon indexes, hint windows, the Windows directory) have no counterpart here; the
// window classes keep their own widgets.
struct TAppFlagsRec {
  bool ClipboardCut = false;     // the local clipboard's files were cut, not copied
  bool RemoteTreeGuard = false;  // the remote pane is changing its own tree
  bool Trace = false;            // trace lines ("!") are shown
  std::uint8_t lvHostSortMode = 0;
  // Listing dates later than this are taken as last year's (start-up time plus ten days).
  TDateTime ListDateHorizon = 0;
  std::vector<std::string> RemoteFilters = {"*"};  // history; the first item is "*"
  std::string RemoteFilter = "*";
  bool StartupConnected = false;  // the one connection of the start-up has been made
  bool GetNotOverConf = false;
  bool PutNotOverConf = false;
  bool GetViewNotOverConf = false;
  std::array<std::string, 5> PanelTexts;  // the status bar's five panels
  bool AlsoUseMain = false;
  bool UseTempOpen = false;
  bool UseTempOkuru = false;
};

}  // namespace kaminex
