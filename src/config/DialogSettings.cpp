#include "config/DialogSettings.h"

#include "config/SystemDefaults.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

int ReadChoice(const TIniGT& ini, const std::string& section, const std::string& key, int def,
               int lo, int hi) {
  const int v = ini.ReadInteger(section, key, def);
  return v < lo || v > hi ? def : v;
}

}  // namespace

TDialogPosRec LoadDialogPos(const TIniGT& ini, const std::string& section, TDialogPosRec defaults) {
  return {ini.ReadInteger(section, "Top", defaults.Top),
          ini.ReadInteger(section, "Left", defaults.Left)};
}

void SaveDialogPos(TIniGT& ini, const std::string& section, const TDialogPosRec& pos) {
  ini.WriteInteger(section, "Top", pos.Top);
  ini.WriteInteger(section, "Left", pos.Left);
}

TOptionDialogRec LoadOptionDialog(const TIniGT& ini) {
  TOptionDialogRec r;
  r.Pos = LoadDialogPos(ini, "Option");
  r.ActivePage = ini.ReadInteger("Option", "ActivePage", r.ActivePage);
  r.FontItemIndex = ini.ReadInteger("Option", "FontItemIndex", r.FontItemIndex);
  return r;
}

void SaveOptionDialog(TIniGT& ini, const TOptionDialogRec& r) {
  SaveDialogPos(ini, "Option", r.Pos);
  ini.WriteInteger("Option", "ActivePage", r.ActivePage);
  ini.WriteInteger("Option", "FontItemIndex", r.FontItemIndex);
}

TQuickDialogRec LoadQuickDialog(const TIniGT& ini) {
  TQuickDialogRec r;
  r.Pos = LoadDialogPos(ini, "Quick");
  r.UseProx = ini.ReadBool("Quick", "UseProx", r.UseProx);
  r.UsePasv = ini.ReadBool("Quick", "UsePasv", r.UsePasv);
  r.AfterQueue = ReadChoice(ini, "Quick", "AfterQueue", r.AfterQueue, 0, 4);
  return r;
}

void SaveQuickDialog(TIniGT& ini, const TQuickDialogRec& r) {
  SaveDialogPos(ini, "Quick", r.Pos);
  ini.WriteBool("Quick", "UseProx", r.UseProx);
  ini.WriteBool("Quick", "UsePasv", r.UsePasv);
  ini.WriteInteger("Quick", "AfterQueue", r.AfterQueue);
}

TCodeDialogRec LoadCodeDialog(const TIniGT& ini) {
  TCodeDialogRec r;
  r.Pos = LoadDialogPos(ini, "Code");
  r.SCode = ini.ReadInteger("Code", "SCode", r.SCode);
  r.OCode = ini.ReadInteger("Code", "OCode", r.OCode);
  r.LineConde = ini.ReadInteger("Code", "LineConde", r.LineConde);
  r.OutName = ini.ReadInteger("Code", "OutName", r.OutName);
  r.OutLct = ini.ReadInteger("Code", "OutLct", r.OutLct);
  r.AutoOpen = ini.ReadBool("Code", "AutoOpen", r.AutoOpen);
  r.Viewer = ini.ReadString("Code", "Viewer", r.Viewer);
  if (r.Viewer.empty() || !FileExists(r.Viewer)) r.Viewer = DefaultTextEditor();
  return r;
}

void SaveCodeDialog(TIniGT& ini, const TCodeDialogRec& r) {
  SaveDialogPos(ini, "Code", r.Pos);
  ini.WriteInteger("Code", "SCode", r.SCode);
  ini.WriteInteger("Code", "OCode", r.OCode);
  ini.WriteInteger("Code", "LineConde", r.LineConde);
  ini.WriteInteger("Code", "OutName", r.OutName);
  ini.WriteInteger("Code", "OutLct", r.OutLct);
  ini.WriteBool("Code", "AutoOpen", r.AutoOpen);
  ini.WriteString("Code", "Viewer", r.Viewer);
}

TSubWindowRec LoadSubWindow(const TIniGT& ini) {
  TSubWindowRec r;
  r.Pos = LoadDialogPos(ini, "Sub", r.Pos);
  r.Width = ini.ReadInteger("Sub", "Width", r.Width);
  r.Height = ini.ReadInteger("Sub", "Height", r.Height);
  r.ssLvSubLogSubSplitY = ini.ReadInteger("Sub", "ssLvSubLogSubSplitY", r.ssLvSubLogSubSplitY);
  for (std::size_t i = 0; i < r.lvSubColumn.size(); ++i)
    r.lvSubColumn[i] = ini.ReadInteger("Sub", "lvSubColumn" + std::to_string(i), r.lvSubColumn[i]);
  r.OpenByDblClick = ini.ReadBool("Sub", "OpenByDblClick", r.OpenByDblClick);
  r.Visible = ini.ReadBool("Sub", "Visible", r.Visible);
  return r;
}

void SaveSubWindow(TIniGT& ini, const TSubWindowRec& r) {
  SaveDialogPos(ini, "Sub", r.Pos);
  ini.WriteInteger("Sub", "Width", r.Width);
  ini.WriteInteger("Sub", "Height", r.Height);
  ini.WriteInteger("Sub", "ssLvSubLogSubSplitY", r.ssLvSubLogSubSplitY);
  for (std::size_t i = 0; i < r.lvSubColumn.size(); ++i)
    ini.WriteInteger("Sub", "lvSubColumn" + std::to_string(i), r.lvSubColumn[i]);
  ini.WriteBool("Sub", "OpenByDblClick", r.OpenByDblClick);
  SaveSubVisible(ini, r.Visible);
}

void SaveSubVisible(TIniGT& ini, bool visible) {
  ini.WriteBool("Sub", "Visible", visible);
}

}  // namespace kaminex
