#pragma once

#include <string>
#include <vector>

namespace kaminex {

// Where a file name without a directory is placed.
enum class TDefaultDir {
  ddApplication,  // the executable's folder
  ddWindows,      // the user's configuration folder ($XDG_CONFIG_HOME, ~/.config)
  ddNone,         // the name as given
};

// A font as the INI file keeps it: Windows face name, point size, colour 0x00BBGGRR and the
// style bits below.
struct TIniFont {
  enum : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
  std::string Name;
  int Size = 9;
  int Color = 0;
  int Style = 0;
  bool operator==(const TIniFont&) const = default;
};

// Typed access to the INI file, which is UTF-8. Every call goes to the file; nothing is cached
// here. Reads never fail (a missing or unreadable value gives the default); a write that the
// file cannot take throws EConfigError "<path> に書き込めません". A file written in Shift_JIS
// (by the Windows program or before IniVersion 164) reads converted to UTF-8, and the first
// write stores it as UTF-8 (see IniFileCode.h).
class TIniGT {
 public:
  // The file is the executable's name with ".ini", in the executable's folder.
  TIniGT();

  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  void WriteBool(const std::string& section, const std::string& key, bool value);
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  void WriteInteger(const std::string& section, const std::string& key, int value);
  // Written between "｢" and "｣" so that blanks and quotes at either end survive; read back
  // by the rule that also accepts hand-edited plain or double-quoted values and the brackets
  // of a Shift_JIS file (the single bytes A2 and A3).
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // keyBase.Count and keyBase.0 ... ; the current items are the defaults of the read.
  void ReadStrings(const std::string& section, const std::string& keyBase,
                   std::vector<std::string>& list) const;
  void WriteStrings(const std::string& section, const std::string& keyBase,
                    const std::vector<std::string>& list);
  // keyBase.Name/.Size/.Color/.Style; a missing value keeps the font's current one.
  void ReadFont(const std::string& section, const std::string& keyBase, TIniFont& font) const;
  void WriteFont(const std::string& section, const std::string& keyBase, const TIniFont& font);
  void EraseSection(const std::string& section);

  // For the message log: the file was read from Shift_JIS and some of its lines hold bytes
  // that are no Shift_JIS, kept as they are ("<path> の 3, 7 行目に..."). Empty otherwise.
  std::string ReadingNote() const;

  void SetFileName(const std::string& name);
  void SetDefaultDir(TDefaultDir dir);
  const std::string& FileName() const { return fileName_; }
  TDefaultDir DefaultDir() const { return defaultDir_; }

 private:
  std::string ReadRaw(const std::string& section, const std::string& key,
                      const std::string& def) const;
  void WriteRaw(const std::string& section, const std::string& key, const std::string& value);
  [[noreturn]] void FailWrite() const;
  void PlaceFileName();

  std::string givenName_;
  std::string fileName_;
  TDefaultDir defaultDir_ = TDefaultDir::ddApplication;
};

// The bracket rule of string values, on its own for callers that read raw values.
std::string UnbracketIniString(const std::string& raw);

}  // namespace kaminex
