#pragma once

#include <array>

#include "config/TIniGT.h"

namespace kaminex {

// The main window's state that the INI file keeps: section Main and the tool-button and menu
// choices of section Option. The window applies it after loading and fills it before saving.
// Pixel sizes; initial values are the defaults of a missing key, except the fonts, whose
// defaults are the controls' own fonts (the window sets them before loading).
struct TMainLayoutRec {
  int Top = 100;
  int Left = -1;  // centred horizontally
  int Height = 553;
  int Width = 600;
  bool Maximized = false;
  bool ExploreCompatiName = false;
  bool UseSubConnect = true;
  bool miWindowRemote = true;
  bool miWindowLocal = true;
  bool miWindowUD = true;  // exactly one of UD, LR, RL
  bool miWindowLR = false;
  bool miWindowRL = false;
  bool miWindowRemoteTree = true;
  bool miWindowLocalTree = true;
  bool miWindowLogDisp = true;
  bool miWindowLogLR = false;
  int ssFileMiscSplitX = 60;
  int ssFileMiscSplitY = 320;
  int ssPlLogSplitX = 300;
  std::array<int, 4> lvLocalColumn = {120, 69, 120, 120};
  std::array<int, 4> lvLocalColumnLR = {120, 69, 120, 120};
  std::array<int, 7> lvHostColumnLR = {123, 68, 105, 73, 50, 50, 50};
  int lvLocalViewStyle = 3;  // 0 large icons, 1 small icons, 2 list, 3 details
  int lvHostViewStyle = 3;
  int lvLocalSortColIndex = 0;
  std::array<int, 4> LocalSortArray = {1, 1, 1, 1};
  std::array<int, 7> RemoteSortArray = {1, 1, 1, 1, -1, 1, 1};
  int cbToolHeight = 30;
  bool tbarServerVisible = true;
  bool tbarModeVisible = true;
  bool tbarWindowVisible = true;
  bool tbarCommVisible = true;
  int tbarServerTop = 28;
  int tbarServerLeft = 23;
  int tbarModeTop = 2;
  int tbarModeLeft = 23;
  int tbarWindowTop = 28;
  int tbarWindowLeft = 240;
  int tbarCommTop = 2;
  int tbarCommLeft = 240;
  TIniFont tvHostFont;
  TIniFont lvHostFont;
  TIniFont tvLocalFont;
  TIniFont lvLocalFont;
  TIniFont sbMainFont;

  // Section Option: the transfer-mode buttons (0 automatic, 1 text, 2 binary), the button that
  // converts text downloads to the local text code (TAppOptionsRec::LocalTextCode), and the
  // menu of upload names (neither: unchanged).
  int tlAutoTextBinary = 0;
  bool tlDownSjisDown = true;
  bool Small = false;
  bool LargeUpName = false;

  bool operator==(const TMainLayoutRec&) const = default;
};

}  // namespace kaminex
