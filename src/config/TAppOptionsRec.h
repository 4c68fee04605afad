#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/LocalTextCode.h"

namespace kaminex {

using TStringList = std::vector<std::string>;

// The global options, one instance for the run. Fields carry their INI key names; the
// initial values are the defaults a missing key gives. Texts are UTF-8; paths are the file system's
// bytes.
struct TAppOptionsRec {
  TStringList Text;  // wildcard patterns of text-mode transfers
  std::string MailAddress;
  std::string TextEditor;
  bool Bak = false;
  bool HanToZen = true;
  bool Rid = false;  // dot-files are ordinary files on Linux
  bool UseTempFolder = true;
  std::string SendTemp;

  TStringList NotDownExt;
  bool UpAfterStamp = false;
  TStringList NotUpExt;
  TStringList NotUpConv;
  TStringList UpAttExt;
  TStringList UpAtts;

  int Noop = 60;
  int RetryInterval = 20;
  bool UseNoop = false;
  bool ConnectStart = false;
  std::string NoopCmd = "NOOP";
  std::string FireID;
  std::string FirePass;  // clear text in memory, scrambled in the file
  std::string FireHost;
  int FirePort = 21;
  int FireType = 5;  // 1-based position among the eleven firewall methods
  bool SaveFirePass = false;

  TStringList lvHostColumnProp;        // by column kind: "position,visible,width"
  TStringList lvHostColumnByPosition;  // derived by the remote list, never stored

  bool Disp = false;
  bool GatherDir = true;
  bool NotAutoNoCache = false;
  bool ListOnTime = true;
  bool LvHostExpCompati = true;
  bool LvHostModeIcon = true;
  int GatherMode = 0;

  TStringList MirrorDirException;  // only read, for the conversion of old files
  bool NoDispNotNewOnMirror = true;
  bool TimeMirror = true;
  bool SizeMirror = false;
  int UpdateLimit = 1;  // minutes; kept in section Sub
  TStringList MirrorNotTrans;
  TStringList MirrorNotDel;

  bool ConfliCheck = false;
  bool DisconnectRasCheckOff = true;
  bool RfileOpenChangeName = false;
  bool RemainSubDirOnTree = true;
  bool RemainSubDirOnTool = false;
  bool RfileDblClickOperation = true;
  int RemoteFilterAskLmit = 10000;

  bool DeleteQueueSameIDAtAbort = true;
  bool SubLogToMain = true;
  bool MainLogToFile = false;
  bool MouseMoveFormChange = false;
  bool MouseMoveProgress = false;
  bool QuitConfirmation = true;
  int DoneItemLimit = 1000;
  int IndexFileOperation = 1;
  TStringList IndexFiles;

  // What text-mode downloads are converted to (LocalTextCode.h); not in the original.
  int LocalTextCode = kDefaultLocalTextCode;

  int ComposAlignUDBothY = 150;
  int ComposAlignUDBothPlHostX = 200;
  int ComposAlignUDBothPlLocalX = 200;
  int ComposAlignLRBothX = 270;
  int ComposAlignLRBothPlHostX = 200;
  int ComposAlignLRBothPlLocalX = 200;
  int ComposAlignRLBothX = 270;
  int ComposAlignRLBothPlHostX = 200;
  int ComposAlignRLBothPlLocalX = 200;
  int ComposAlignHostPlHostX = 200;
  int ComposAlignLocalPlLocalX = 200;
  int ComposAlignUDFileY = 330;
  int ComposAlignLRFileY = 280;
  bool LocalTreeUD = true;
  bool LocalTreeLR = true;
  bool LocalTreeRL = true;
  bool RemoteTreeUD = true;
  bool RemoteTreeLR = true;
  bool RemoteTreeRL = true;

  bool operator==(const TAppOptionsRec&) const = default;
};

// The seven column items the remote list uses when fewer than seven are held.
extern const std::array<const char*, 7> kDefaultHostColumnProp;
// lvHostColumnProp as the remote list uses it: the items, or the defaults when fewer than seven.
TStringList EffectiveHostColumnProp(const TStringList& items);
// The first item from index 1 on that stands at display position 0 goes to the front.
void MoveFirstColumnToFront(TStringList& items);

}  // namespace kaminex
