/*
 * Loads and saves the program's options, flags and main window layout through one shared list of
 * INI keys. WalkOptions visits every key in a fixed order through an OptionWalk that either reads
 * each value into the records or writes it out, and runs conversions for older IniVersions only
 * while reading. LoadOptions resets the records first, so a missing key keeps its default, and
 * returns the stored version; SaveOptions walks copies of the records with the current version.
 * WindowSizeStored tells whether the file holds a usable window size.
 */
#include "config/OptionsStore.h"

#include <algorithm>
#include <string>

#include "config/PasswordScramble.h"
#include "config/SystemDefaults.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

const char* const kOption = "Option";
const char* const kMain = "Main";
const char* const kItems = "Items";

// One walk over every stored key serves both directions, so that loading and saving cannot
// drift apart in keys or order. Load-only steps (conversions, fixes) are skipped when saving.
class OptionWalk {
 public:
  // Reading has no writer, so saving_ is false and only reader_ is used; Writing uses the same
  // file as both.
  static OptionWalk Reading(const TIniGT& ini) { return OptionWalk(ini, nullptr); }
  static OptionWalk Writing(TIniGT& ini) { return OptionWalk(ini, &ini); }
  bool Saving() const { return saving_; }

  void Bool(const char* section, const std::string& key, bool& v) {
    if (saving_)
      writer_->WriteBool(section, key, v);
    else
      v = reader_.ReadBool(section, key, v);
  }
  void Int(const char* section, const std::string& key, int& v) {
    if (saving_)
      writer_->WriteInteger(section, key, v);
    else
      v = reader_.ReadInteger(section, key, v);
  }
  // A value outside lo..hi is brought to the nearest end.
  void IntClamped(const char* section, const std::string& key, int& v, int lo, int hi) {
    Int(section, key, v);
    // Only the read is bounded: on save the value is written first and then clamped in the walked
    // copy. On load a stored Noop of 1 becomes 3 and 20000 becomes 9999.
    v = std::clamp(v, lo, hi);
  }
  // A value outside lo..hi is not one of the choices: the default stands.
  void IntChoice(const char* section, const std::string& key, int& v, int lo, int hi) {
    const int def = v;
    Int(section, key, v);
    // Example: a stored FireType of 12 leaves the value the field had before, not 11.
    if (v < lo || v > hi) v = def;
  }
  void Str(const char* section, const std::string& key, std::string& v) {
    if (saving_)
      writer_->WriteString(section, key, v);
    else
      v = reader_.ReadString(section, key, v);
  }
  // Lists live in a section of their own; erased ones lose their stale items when written.
  void List(const char* section, const char* key, TStringList& v, bool erased = false) {
    if (!saving_) {
      reader_.ReadStrings(section, key, v);
      return;
    }
    // Erasing the section first drops items left from a longer list written earlier; only
    // RemoteFilters asks for it.
    if (erased) writer_->EraseSection(section);
    writer_->WriteStrings(section, key, v);
  }
  void Font(const char* section, const char* key, TIniFont& v) {
    if (saving_)
      writer_->WriteFont(section, key, v);
    else
      reader_.ReadFont(section, key, v);
  }
  template <std::size_t N>
  void IntArray(const char* section, const std::string& base, std::array<int, N>& v) {
    // Keys are the base plus an index from 0, e.g. "LocalSortArray0", "LocalSortArray1".
    for (std::size_t i = 0; i < N; ++i)
      Int(section, base + std::to_string(i), v[i]);
  }
  template <typename F>
  void OnLoad(F f) {
    if (!saving_) f();
  }

 private:
  OptionWalk(const TIniGT& reader, TIniGT* writer)
      : reader_(reader), writer_(writer), saving_(writer != nullptr) {}

  const TIniGT& reader_;
  TIniGT* writer_;
  bool saving_;
};

// Old files kept bare extensions ("txt"); patterns need the "*." in front.
void ConvertOldExtensions(TStringList& list) {
  for (auto& item : list) {
    // Example: "txt" becomes "*.txt", an item of two quote marks becomes "*.", and "*.htm" is left
    // alone.
    if (item == "\"\"")
      item = "*.";
    else if (item.compare(0, 2, "*.") != 0)
      item = "*." + item;
  }
}

// "C:\..." or "\\server\...": a file brought over from Windows names a program that cannot
// run here.
bool IsWindowsPath(const std::string& s) {
  const bool drive = s.size() >= 3 &&
                     ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
                     s[1] == ':' && (s[2] == '\\' || s[2] == '/');
  // Example: "C:\x.exe", "d:/x" and "\\server\x" count; "/usr/bin/x" does not.
  return drive || s.compare(0, 2, "\\\\") == 0;
}

void FixRemoteFilters(TStringList& filters) {
  // Only the front is checked: a "*" elsewhere stays, so {"a", "*"} becomes {"*", "a", "*"}.
  if (filters.empty() || filters.front() != "*") filters.insert(filters.begin(), "*");
}

// Exactly one arrangement is chosen; a file that names none or several gets the default.
void FixArrangement(TMainLayoutRec& l) {
  // Example: UD and LR both stored true sum to 2, so the layout falls back to UD alone.
  if (int(l.miWindowUD) + int(l.miWindowLR) + int(l.miWindowRL) == 1) return;
  l.miWindowUD = true;
  l.miWindowLR = l.miWindowRL = false;
}

void WalkOptions(OptionWalk& w, int& version, TAppOptionsRec& o, TAppFlagsRec& f, TMainLayoutRec& l,
                 const std::function<void()>& afterLocalSort) {
  // Whatever version the caller holds, a save writes kIniVersion.
  if (w.Saving()) version = kIniVersion;
  // While reading, a file without the key keeps the 100 set by LoadOptions, so every version-gated
  // step below applies to it.
  w.Int("Version", "IniVersion", version);
  w.Bool(kMain, "ExploreCompatiName", l.ExploreCompatiName);

  w.List("Text", kItems, o.Text);
  w.OnLoad([&] {
    if (version >= 140) return;
    ConvertOldExtensions(o.Text);
    // The defaults fill the list only when the old file held no text extensions at all.
    if (o.Text.empty()) o.Text = {"*.txt", "*.htm", "*.html", "*.cgi", "*.pl"};
  });
  w.Str(kOption, "MailAddress", o.MailAddress);
  w.Str(kOption, "TextEditor", o.TextEditor);
  w.OnLoad([&] {
    if (o.TextEditor.empty() || IsWindowsPath(o.TextEditor)) o.TextEditor = DefaultTextEditor();
  });
  w.Bool(kOption, "Bak", o.Bak);
  w.Bool(kOption, "HanToZen", o.HanToZen);
  w.Bool(kOption, "Rid", o.Rid);
  w.Str(kOption, "SendTemp", o.SendTemp);
  w.Bool(kOption, "UseTempFolder", o.UseTempFolder);
  w.OnLoad([&] {
    // A stored temporary folder that is empty or no longer exists is replaced by SystemTempDir on
    // every load.
    if (o.SendTemp.empty() || !DirectoryExists(o.SendTemp)) o.SendTemp = SystemTempDir();
  });
  w.IntChoice(kMain, "lvLocalSortColIndex", l.lvLocalSortColIndex, 0, 3);
  w.IntArray(kMain, "LocalSortArray", l.LocalSortArray);
  w.OnLoad([&] {
    // The callback runs right after the local sort keys are read and before the rest of the walk,
    // only when loading.
    if (afterLocalSort) afterLocalSort();
  });

  w.List("NotDownExt", kItems, o.NotDownExt);
  w.Bool(kOption, "UpAfterStamp", o.UpAfterStamp);
  w.List("NotUpExt", kItems, o.NotUpExt);
  w.List("NotUpConv", kItems, o.NotUpConv);
  w.List("UpAttExt", kItems, o.UpAttExt);
  w.List("UpAtts", kItems, o.UpAtts);
  w.OnLoad([&] {
    if (version >= 140) return;
    ConvertOldExtensions(o.NotDownExt);
    ConvertOldExtensions(o.NotUpExt);
    ConvertOldExtensions(o.UpAttExt);
  });

  w.IntClamped(kOption, "Noop", o.Noop, 3, 9999);
  w.Bool(kOption, "UseNoop", o.UseNoop);
  w.Bool(kOption, "ConnectStart", o.ConnectStart);
  w.Str(kOption, "NoopCmd", o.NoopCmd);
  w.Str(kOption, "FireID", o.FireID);
  if (w.Saving()) {
    // With SaveFirePass off an empty string is written, so the file keeps no firewall password.
    std::string stored = o.SaveFirePass ? ScramblePassword(o.FirePass) : std::string();
    w.Str(kOption, "FirePass", stored);
  } else {
    std::string stored;
    w.Str(kOption, "FirePass", stored);
    // The password is unscrambled here although SaveFirePass is read later; a file saved with it
    // off holds the empty value written then.
    o.FirePass = UnscramblePassword(stored);
  }
  w.Str(kOption, "FireHost", o.FireHost);
  w.IntChoice(kOption, "FirePort", o.FirePort, 1, 65535);
  w.IntChoice(kOption, "FireType", o.FireType, 1, 11);
  w.Bool(kOption, "SaveFirePass", o.SaveFirePass);
  w.IntClamped(kOption, "RetryInterval", o.RetryInterval, 3, 999);

  w.List("lvHostColumnProp", kItems, o.lvHostColumnProp);
  w.OnLoad([&] {
    MoveFirstColumnToFront(o.lvHostColumnProp);
    o.lvHostColumnProp = EffectiveHostColumnProp(o.lvHostColumnProp);
  });

  w.Bool(kOption, "Disp", o.Disp);
  w.Bool(kOption, "GatherDir", o.GatherDir);
  w.IntChoice(kOption, "GatherMode", o.GatherMode, 0, 1);
  w.Bool(kOption, "NotAutoNoCache", o.NotAutoNoCache);
  w.Bool(kOption, "ListOnTime", o.ListOnTime);
  w.Bool(kMain, "LvHostExpCompati", o.LvHostExpCompati);
  w.Bool(kMain, "LvHostModeIcon", o.LvHostModeIcon);
  w.Bool(kOption, "NoDispNotNewOnMirror", o.NoDispNotNewOnMirror);
  w.Bool(kOption, "TimeMirror", o.TimeMirror);
  w.Bool(kOption, "SizeMirror", o.SizeMirror);
  w.IntClamped("Sub", "UpdateLimit", o.UpdateLimit, -100, 100);

  // MirrorDirException is only read, never written; for files before 152 its items are appended to
  // MirrorNotTrans, and the next save stores the merged list under the new version, so later loads
  // do not merge again.
  w.OnLoad([&] { w.List("MirrorDirException", kItems, o.MirrorDirException); });
  w.List("MirrorNotDel", kItems, o.MirrorNotDel);
  w.List("MirrorNotTrans", kItems, o.MirrorNotTrans);
  w.OnLoad([&] {
    if (version < 152)
      o.MirrorNotTrans.insert(o.MirrorNotTrans.end(), o.MirrorDirException.begin(),
                              o.MirrorDirException.end());
  });

  w.Bool(kOption, "ConfliCheck", o.ConfliCheck);
  w.Bool(kOption, "DisconnectRasCheckOff", o.DisconnectRasCheckOff);
  w.Bool(kOption, "RfileOpenChangeName", o.RfileOpenChangeName);
  w.Bool(kOption, "RemainSubDirOnTree", o.RemainSubDirOnTree);
  w.Bool(kOption, "RemainSubDirOnTool", o.RemainSubDirOnTool);
  w.Bool(kOption, "RfileDblClickOperation", o.RfileDblClickOperation);
  // The upper end of INT32_MAX only rules out negative counts, which fall back to the default.
  w.IntChoice(kOption, "RemoteFilterAskLmit", o.RemoteFilterAskLmit, 0, INT32_MAX);

  w.Bool(kOption, "DeleteQueueSameIDAtAbort", o.DeleteQueueSameIDAtAbort);
  w.Bool(kOption, "SubLogToMain", o.SubLogToMain);
  w.Bool(kOption, "MainLogToFile", o.MainLogToFile);
  w.Bool(kOption, "MouseMoveFormChange", o.MouseMoveFormChange);
  w.Bool(kOption, "MouseMoveProgress", o.MouseMoveProgress);
  w.OnLoad([&] {
    // Files before 163 get MouseMoveProgress on, whatever they stored.
    if (version < 163) o.MouseMoveProgress = true;
  });
  w.Bool(kOption, "QuitConfirmation", o.QuitConfirmation);
  w.IntChoice(kOption, "DoneItemLimit", o.DoneItemLimit, 0, INT32_MAX);
  w.IntChoice(kOption, "IndexFileOperation", o.IndexFileOperation, 0, 1);
  w.List("IndexFiles", kItems, o.IndexFiles);
  w.OnLoad([&] {
    if (version < 142 && o.IndexFiles.empty()) o.IndexFiles = {"index", "readme"};
  });

  w.IntChoice(kOption, "tlAutoTextBinary", l.tlAutoTextBinary, 0, 2);
  w.Bool(kOption, "tlDownSjisDown", l.tlDownSjisDown);
  w.Int(kOption, "LocalTextCode", o.LocalTextCode);
  w.OnLoad([&] {
    // Any stored code other than kcUtf8 or kcSjis falls back to kDefaultLocalTextCode.
    if (!IsLocalTextCode(o.LocalTextCode)) o.LocalTextCode = kDefaultLocalTextCode;
  });
  w.Bool(kOption, "Small", l.Small);
  w.Bool(kOption, "LargeUpName", l.LargeUpName);
  w.Bool(kMain, "UseSubConnect", l.UseSubConnect);
  w.List("RemoteFilters", "Filter", f.RemoteFilters, true);
  w.OnLoad([&] {
    FixRemoteFilters(f.RemoteFilters);
    // The active remote filter always starts as "*" after a load, which FixRemoteFilters has just
    // made the first list entry.
    f.RemoteFilter = "*";
  });

  w.Int(kMain, "Top", l.Top);
  w.Int(kMain, "Left", l.Left);
  w.Int(kMain, "Height", l.Height);
  w.Int(kMain, "Width", l.Width);
  w.Bool(kMain, "Maximized", l.Maximized);
  w.OnLoad([&] {
    if (version >= 150) return;
    // Files before 150 lose their stored window position and size to these fixed values;
    // WindowSizeStored answers false for them to match.
    l.Height = 553;
    l.Width = 600;
    l.Top = 100;
    l.Left = -1;
  });
  w.Bool(kMain, "miWindowRemote", l.miWindowRemote);
  w.Bool(kMain, "miWindowLocal", l.miWindowLocal);
  w.Bool(kMain, "miWindowUD", l.miWindowUD);
  w.Bool(kMain, "miWindowLR", l.miWindowLR);
  w.Bool(kMain, "miWindowRL", l.miWindowRL);
  w.OnLoad([&] { FixArrangement(l); });
  w.Bool(kMain, "miWindowRemoteTree", l.miWindowRemoteTree);
  w.Bool(kMain, "miWindowLocalTree", l.miWindowLocalTree);
  w.Bool(kMain, "miWindowLogDisp", l.miWindowLogDisp);
  w.Bool(kMain, "miWindowLogLR", l.miWindowLogLR);
  w.Int(kMain, "ssFileMiscSplitX", l.ssFileMiscSplitX);
  w.Int(kMain, "ssFileMiscSplitY", l.ssFileMiscSplitY);
  w.Int(kMain, "ssPlLogSplitX", l.ssPlLogSplitX);
  w.Int(kMain, "ComposAlignUDBothY", o.ComposAlignUDBothY);
  w.Int(kMain, "ComposAlignUDBothPlHostX", o.ComposAlignUDBothPlHostX);
  w.Int(kMain, "ComposAlignUDBothPlLocalX", o.ComposAlignUDBothPlLocalX);
  w.Int(kMain, "ComposAlignLRBothX", o.ComposAlignLRBothX);
  w.Int(kMain, "ComposAlignLRBothPlHostX", o.ComposAlignLRBothPlHostX);
  w.Int(kMain, "ComposAlignLRBothPlLocalX", o.ComposAlignLRBothPlLocalX);
  w.Int(kMain, "ComposAlignRLBothX", o.ComposAlignRLBothX);
  w.Int(kMain, "ComposAlignRLBothPlHostX", o.ComposAlignRLBothPlHostX);
  w.Int(kMain, "ComposAlignRLBothPlLocalX", o.ComposAlignRLBothPlLocalX);
  w.Int(kMain, "ComposAlignHostPlHostX", o.ComposAlignHostPlHostX);
  w.Int(kMain, "ComposAlignLocalPlLocalX", o.ComposAlignLocalPlLocalX);
  w.Int(kMain, "ComposAlignUDFileY", o.ComposAlignUDFileY);
  w.Int(kMain, "ComposAlignLRFileY", o.ComposAlignLRFileY);
  w.Bool(kMain, "LocalTreeUD", o.LocalTreeUD);
  w.Bool(kMain, "LocalTreeLR", o.LocalTreeLR);
  w.Bool(kMain, "LocalTreeRL", o.LocalTreeRL);
  w.Bool(kMain, "RemoteTreeUD", o.RemoteTreeUD);
  w.Bool(kMain, "RemoteTreeLR", o.RemoteTreeLR);
  w.Bool(kMain, "RemoteTreeRL", o.RemoteTreeRL);
  w.IntArray(kMain, "lvLocalColumn", l.lvLocalColumn);
  w.IntArray(kMain, "lvLocalColumnLR", l.lvLocalColumnLR);
  w.IntArray(kMain, "lvHostColumnLR", l.lvHostColumnLR);
  w.IntChoice(kMain, "lvLocalViewStyle", l.lvLocalViewStyle, 0, 3);
  w.IntChoice(kMain, "lvHostViewStyle", l.lvHostViewStyle, 0, 3);
  int sortMode = f.lvHostSortMode;
  w.IntChoice(kMain, "lvHostSortMode", sortMode, 0, 255);
  // The uint8 field is walked through an int; the 0..255 choice range means the cast back cannot
  // truncate.
  f.lvHostSortMode = static_cast<std::uint8_t>(sortMode);
  w.IntArray(kMain, "RemoteSortArray", l.RemoteSortArray);
  w.Int(kMain, "cbToolHeight", l.cbToolHeight);
  w.Bool(kMain, "tbarServerVisible", l.tbarServerVisible);
  w.Bool(kMain, "tbarModeVisible", l.tbarModeVisible);
  w.Bool(kMain, "tbarWindowVisible", l.tbarWindowVisible);
  w.Bool(kMain, "tbarCommVisible", l.tbarCommVisible);
  w.Int(kMain, "tbarServerTop", l.tbarServerTop);
  w.Int(kMain, "tbarServerLeft", l.tbarServerLeft);
  w.Int(kMain, "tbarModeTop", l.tbarModeTop);
  w.Int(kMain, "tbarModeLeft", l.tbarModeLeft);
  w.Int(kMain, "tbarWindowTop", l.tbarWindowTop);
  w.Int(kMain, "tbarWindowLeft", l.tbarWindowLeft);
  w.Int(kMain, "tbarCommTop", l.tbarCommTop);
  w.Int(kMain, "tbarCommLeft", l.tbarCommLeft);
  w.Font(kMain, "tvHostFont", l.tvHostFont);
  w.Font(kMain, "lvHostFont", l.lvHostFont);
  w.Font(kMain, "tvLocalFont", l.tvLocalFont);
  w.Font(kMain, "lvLocalFont", l.lvLocalFont);
  w.Font(kMain, "sbMainFont", l.sbMainFont);

  w.Bool(kMain, "Trace", f.Trace);
  w.Bool(kOption, "GetNotOverConf", f.GetNotOverConf);
  w.Bool(kOption, "PutNotOverConf", f.PutNotOverConf);
  w.Bool(kOption, "GetViewNotOverConf", f.GetViewNotOverConf);
  w.Bool(kOption, "UseTempOpen", f.UseTempOpen);
  w.Bool(kOption, "UseTempOkuru", f.UseTempOkuru);
  w.Bool(kOption, "AlsoUseMain", f.AlsoUseMain);
}

}  // namespace

int LoadOptions(const TIniGT& ini, TAppOptionsRec& options, TAppFlagsRec& flags,
                TMainLayoutRec& layout, const std::function<void()>& afterLocalSort) {
  options = TAppOptionsRec{};
  // Layout is reset to its defaults except the five fonts, which carry over from the caller's
  // layout into the walk.
  TMainLayoutRec fresh;
  fresh.tvHostFont = layout.tvHostFont;
  fresh.lvHostFont = layout.lvHostFont;
  fresh.tvLocalFont = layout.tvLocalFont;
  fresh.lvLocalFont = layout.lvLocalFont;
  fresh.sbMainFont = layout.sbMainFont;
  layout = fresh;
  const TAppFlagsRec defaults;
  // Flags are reset one by one, only those the walk touches; RemoteFilters is cleared so a file
  // without the list ends up with just "*" after FixRemoteFilters.
  flags.Trace = defaults.Trace;
  flags.lvHostSortMode = defaults.lvHostSortMode;
  flags.RemoteFilters.clear();
  flags.GetNotOverConf = defaults.GetNotOverConf;
  flags.PutNotOverConf = defaults.PutNotOverConf;
  flags.GetViewNotOverConf = defaults.GetViewNotOverConf;
  flags.UseTempOpen = defaults.UseTempOpen;
  flags.UseTempOkuru = defaults.UseTempOkuru;
  flags.AlsoUseMain = defaults.AlsoUseMain;

  int version = 100;
  OptionWalk walk = OptionWalk::Reading(ini);
  WalkOptions(walk, version, options, flags, layout, afterLocalSort);
  return version;
}

bool WindowSizeStored(const TIniGT& ini) {
  // True only for a file of version 150 or later that stores a positive width and height; older
  // files have their geometry replaced on load.
  return ini.ReadInteger("Version", "IniVersion", 0) >= 150 &&
         ini.ReadInteger(kMain, "Width", -1) > 0 && ini.ReadInteger(kMain, "Height", -1) > 0;
}

void SaveOptions(TIniGT& ini, const TAppOptionsRec& options, const TAppFlagsRec& flags,
                 const TMainLayoutRec& layout) {
  // Scramble first: a password the file cannot hold must stop the save before any write.
  if (options.SaveFirePass) ScramblePassword(options.FirePass);
  // The walk takes non-const references and may change values (the version, clamped numbers), so
  // it runs on copies and the caller's records stay untouched.
  TAppOptionsRec o = options;
  TAppFlagsRec f = flags;
  TMainLayoutRec l = layout;
  int version = kIniVersion;
  OptionWalk walk = OptionWalk::Writing(ini);
  // No callback is passed, since load-only steps never run during a save.
  WalkOptions(walk, version, o, f, l, {});
}

}  // namespace kaminex
