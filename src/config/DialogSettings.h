#pragma once

#include <array>
#include <string>

#include "config/TIniGT.h"

namespace kaminex {

// The position a dialog keeps in its section (Goto, Attrib, Conf, Connect, ...); a left of -1
// centres it horizontally.
struct TDialogPosRec {
  int Top = 100;
  int Left = -1;
  bool operator==(const TDialogPosRec&) const = default;
};
TDialogPosRec LoadDialogPos(const TIniGT& ini, const std::string& section,
                            TDialogPosRec defaults = {});
void SaveDialogPos(TIniGT& ini, const std::string& section, const TDialogPosRec& pos);

// Section Option: the options dialog's own position, last page and font choice.
struct TOptionDialogRec {
  TDialogPosRec Pos;
  int ActivePage = 0;
  int FontItemIndex = 0;
  bool operator==(const TOptionDialogRec&) const = default;
};
TOptionDialogRec LoadOptionDialog(const TIniGT& ini);
void SaveOptionDialog(TIniGT& ini, const TOptionDialogRec& rec);

// Section Quick: the quick-connect dialog.
struct TQuickDialogRec {
  TDialogPosRec Pos;
  bool UseProx = false;
  bool UsePasv = true;  // passive: what works through the firewalls and NAT of today
  int AfterQueue = 0;   // 0 to 4
  int TlsMode = 0;      // index of kTlsModeCaptions
  bool operator==(const TQuickDialogRec&) const = default;
};
TQuickDialogRec LoadQuickDialog(const TIniGT& ini);
void SaveQuickDialog(TIniGT& ini, const TQuickDialogRec& rec);

// Section Code: the code-conversion dialog. A Viewer that names no existing file becomes the
// default text editor.
struct TCodeDialogRec {
  TDialogPosRec Pos;
  int SCode = 0;
  int OCode = 0;
  int LineConde = 0;
  int OutName = 0;
  int OutLct = 0;
  bool AutoOpen = false;
  std::string Viewer;
  bool operator==(const TCodeDialogRec&) const = default;
};
// defaults: what a key that is not stored gives (the dialog's target code follows the local
// text code).
TCodeDialogRec LoadCodeDialog(const TIniGT& ini, TCodeDialogRec defaults = {});
void SaveCodeDialog(TIniGT& ini, const TCodeDialogRec& rec);

// Section Sub: the queue window. Its UpdateLimit belongs to the options (TAppOptionsRec).
struct TSubWindowRec {
  TDialogPosRec Pos{110, 10};
  int Width = 520;
  int Height = 360;
  int ssLvSubLogSubSplitY = 130;
  std::array<int, 6> lvSubColumn = {100, 55, 110, 110, 60, 60};
  bool OpenByDblClick = false;
  bool Visible = true;
  bool operator==(const TSubWindowRec&) const = default;
};
TSubWindowRec LoadSubWindow(const TIniGT& ini);
void SaveSubWindow(TIniGT& ini, const TSubWindowRec& rec);
// Written when the main window's close is accepted.
void SaveSubVisible(TIniGT& ini, bool visible);

}  // namespace kaminex
