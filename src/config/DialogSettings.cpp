/*
 * Loads and saves the dialogs' INI sections through one SectionWalk per record. The walk either
 * reads each key into its field, using the field's current value as the default, or writes the
 * field, depending on whether it was built with a writer. Each record type has a Walk overload
 * that lists its keys in order, and a record's nested position is walked first through the
 * TDialogPosRec overload. Load starts from a defaulted record and returns it filled, while Save
 * walks its own copy and writes. The public functions bind each record to its fixed section name.
 */
#include "config/DialogSettings.h"

#include <string>
#include <utility>

#include "config/SystemDefaults.h"
#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// One walk over a section's keys serves both directions, so that loading and saving cannot
// drift apart in keys or order. Load-only steps (range checks, fixes) are skipped when
// saving.
class SectionWalk {
 public:
  // Only a reader is given and writer_ stays null, so every Key reads and OnLoad runs its fixes.
  static SectionWalk Reading(const TIniGT& ini, std::string section) {
    return SectionWalk(ini, nullptr, std::move(section));
  }
  static SectionWalk Writing(TIniGT& ini, std::string section) {
    // The same file serves as reader and writer, but Key and OnLoad test only writer_, so the
    // reader is never consulted while saving.
    return SectionWalk(ini, &ini, std::move(section));
  }

  void Key(const std::string& key, int& v) {
    if (writer_)
      writer_->WriteInteger(section_, key, v);
    else
      v = reader_.ReadInteger(section_, key, v);
  }
  void Key(const std::string& key, bool& v) {
    if (writer_)
      writer_->WriteBool(section_, key, v);
    else
      v = reader_.ReadBool(section_, key, v);
  }
  void Key(const std::string& key, std::string& v) {
    if (writer_)
      writer_->WriteString(section_, key, v);
    else
      v = reader_.ReadString(section_, key, v);
  }
  // A value outside lo..hi is not one of the choices: the default stands.
  void Choice(const std::string& key, int& v, int lo, int hi) {
    // Example: AfterQueue starts at 0 and the file holds 7. Key reads 7, which is outside 0..4, so
    // v returns to 0. When writing, v is unchanged and the check leaves it as it was.
    const int def = v;
    Key(key, v);
    if (v < lo || v > hi) v = def;
  }
  template <std::size_t N>
  void Keys(const std::string& base, std::array<int, N>& v) {
    // Keys are numbered from 0, e.g. lvSubColumn0 to lvSubColumn5 for the six columns.
    for (std::size_t i = 0; i < N; ++i)
      Key(base + std::to_string(i), v[i]);
  }
  template <typename F>
  void OnLoad(F f) {
    if (!writer_) f();
  }

 private:
  SectionWalk(const TIniGT& reader, TIniGT* writer, std::string section)
      : reader_(reader), writer_(writer), section_(std::move(section)) {}

  // A reference to the file, so the TIniGT must outlive the walk; walks live only inside Load and
  // Save.
  const TIniGT& reader_;
  TIniGT* writer_;  // nullptr while loading
  std::string section_;
};

void Walk(SectionWalk& w, TDialogPosRec& r) {
  w.Key("Top", r.Top);
  w.Key("Left", r.Left);
}

void Walk(SectionWalk& w, TOptionDialogRec& r) {
  Walk(w, r.Pos);
  w.Key("ActivePage", r.ActivePage);
  w.Key("FontItemIndex", r.FontItemIndex);
}

void Walk(SectionWalk& w, TQuickDialogRec& r) {
  Walk(w, r.Pos);
  w.Key("UseProx", r.UseProx);
  w.Key("UsePasv", r.UsePasv);
  w.Choice("AfterQueue", r.AfterQueue, 0, 4);
  w.Choice("TlsMode", r.TlsMode, 0, 3);
}

void Walk(SectionWalk& w, TCodeDialogRec& r) {
  Walk(w, r.Pos);
  w.Key("SCode", r.SCode);
  w.Key("OCode", r.OCode);
  // These strings are the stored key names; changing one changes both reading and writing and
  // leaves values already stored under the old name unread.
  w.Key("LineConde", r.LineConde);
  w.Key("OutName", r.OutName);
  w.Key("OutLct", r.OutLct);
  w.Key("AutoOpen", r.AutoOpen);
  w.Key("Viewer", r.Viewer);
  w.OnLoad([&] {
    // Example: a stored Viewer that is empty or names a deleted file is replaced at load by
    // DefaultTextEditor(), and that replacement is what the next save writes.
    if (r.Viewer.empty() || !FileExists(r.Viewer)) r.Viewer = DefaultTextEditor();
  });
}

void Walk(SectionWalk& w, TSubWindowRec& r) {
  Walk(w, r.Pos);
  w.Key("Width", r.Width);
  w.Key("Height", r.Height);
  w.Key("ssLvSubLogSubSplitY", r.ssLvSubLogSubSplitY);
  w.Keys("lvSubColumn", r.lvSubColumn);
  w.Key("OpenByDblClick", r.OpenByDblClick);
  w.Key("Visible", r.Visible);
}

// rec holds the defaults on entry.
template <typename Rec>
Rec Load(const TIniGT& ini, const std::string& section, Rec rec = {}) {
  // rec is a copy of the caller's defaults; keys present in the file overwrite it and the copy is
  // returned.
  SectionWalk w = SectionWalk::Reading(ini, section);
  Walk(w, rec);
  return rec;
}

template <typename Rec>
void Save(TIniGT& ini, const std::string& section, Rec rec) {
  SectionWalk w = SectionWalk::Writing(ini, section);
  Walk(w, rec);
}

}  // namespace

TDialogPosRec LoadDialogPos(const TIniGT& ini, const std::string& section, TDialogPosRec defaults) {
  // defaults lets a dialog start somewhere other than Top 100, centred horizontally, when its
  // section is absent.
  return Load(ini, section, defaults);
}

void SaveDialogPos(TIniGT& ini, const std::string& section, const TDialogPosRec& pos) {
  Save(ini, section, pos);
}

TOptionDialogRec LoadOptionDialog(const TIniGT& ini) {
  return Load<TOptionDialogRec>(ini, "Option");
}

void SaveOptionDialog(TIniGT& ini, const TOptionDialogRec& r) {
  Save(ini, "Option", r);
}

TQuickDialogRec LoadQuickDialog(const TIniGT& ini) {
  return Load<TQuickDialogRec>(ini, "Quick");
}

void SaveQuickDialog(TIniGT& ini, const TQuickDialogRec& r) {
  Save(ini, "Quick", r);
}

TCodeDialogRec LoadCodeDialog(const TIniGT& ini, TCodeDialogRec defaults) {
  return Load<TCodeDialogRec>(ini, "Code", std::move(defaults));
}

void SaveCodeDialog(TIniGT& ini, const TCodeDialogRec& r) {
  Save(ini, "Code", r);
}

TSubWindowRec LoadSubWindow(const TIniGT& ini) {
  return Load<TSubWindowRec>(ini, "Sub");
}

void SaveSubWindow(TIniGT& ini, const TSubWindowRec& r) {
  Save(ini, "Sub", r);
}

void SaveSubVisible(TIniGT& ini, bool visible) {
  // Only the Visible key is written, so the window's other stored Sub values stay as they are.
  ini.WriteBool("Sub", "Visible", visible);
}

}  // namespace kaminex
