/*
 * Reads and writes settings in an INI file through the private-profile functions, one key per
 * call, in the file that fileName_ names. The constructor sets fileName_, and SetFileName or
 * SetDefaultDir may change it later. Strings are written inside "｢" and "｣" and unbracketed on
 * reading, and booleans and integers are written as decimal text. Lists and fonts are groups of
 * keys under one base name, such as Base.Count, Base.0 and Base.1. A failed write or section erase
 * throws EConfigError naming the file, and a key that is missing or does not parse reads as the
 * caller's default.
 */
#include "config/TIniGT.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "config/EConfigError.h"
#include "config/IniFileCode.h"
#include "config/IntText.h"
#include "platform/PrivateProfile.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

const std::string kOpen = "｢";
const std::string kClose = "｣";
// The brackets of a Shift_JIS file, met in a file that mixes the two codes.
const std::string kSjisOpen = "\xA2";
const std::string kSjisClose = "\xA3";
constexpr std::size_t kListCountMargin = 256;
const char* const kCannotWrite = " に書き込めません";
const char* const kKeptBytes = " 行目にShift_JISでないバイトがあります（そのまま読み込みました）";

// A valid UTF-8 character, or one byte of anything else.
std::size_t CharLength(std::string_view s) {
  // Utf8CharLength gives 0 for a byte that starts no valid character; such a byte is stepped over
  // alone, so every scan advances.
  const std::size_t n = Utf8CharLength(s);
  return n ? n : 1;
}

std::string ExecutablePath() {
  char buf[4096];
  // readlink adds no terminating zero, so the length it returns bounds the text; a failure gives
  // "", which callers treat as no directory.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A path directly under the root, such as "/kaminex", gives "/"; a bare name gives "".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string dir;
  // An unset or empty XDG_CONFIG_HOME falls back to $HOME/.config; without HOME the result is "".
  if (xdg && *xdg) {
    dir = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    dir = std::string(home) + "/.config";
  }
  return dir;
}

std::string JoinDir(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// A value is read back at most kMaxProfileValue bytes long. A longer text would come back cut
// and without its closing bracket, and gain one more bracket with every save; cut here, at a
// character boundary, it comes back as written.
std::string FitForReading(const std::string& value) {
  const std::size_t room = kMaxProfileValue - kOpen.size() - kClose.size();
  if (value.size() <= room) return value;
  std::size_t end = 0;
  while (end < room) {
    const std::size_t step = CharLength(std::string_view(value).substr(end));
    // Stops before a character that would cross room, so no multi-byte character is split.
    if (end + step > room) break;
    end += step;
  }
  return value.substr(0, end);
}

std::string Bracketed(const std::string& value) {
  return kOpen + FitForReading(value) + kClose;
}

}  // namespace

std::string UnbracketIniString(const std::string& raw) {
  // The first and the last character, and whether there are more than two.
  const std::string_view all(raw);
  // Examples: "｢abc｣" gives "abc"; two quote marks alone, or "｢｣", give ""; a lone quote mark is
  // one character that is both first and last, so it is returned unchanged. A quote closes only a
  // quote, but a bracket of either code closes a bracket of either code.
  if (all.empty()) return raw;
  const std::size_t firstLength = CharLength(all);
  std::size_t lastStart = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < all.size(); i += CharLength(all.substr(i))) {
    lastStart = i;
    ++count;
  }
  const std::string_view first = all.substr(0, firstLength);
  const std::string_view last = all.substr(lastStart);
  const bool quoted = first == "\"" && last == "\"";
  const bool bracketed =
      (first == kOpen || first == kSjisOpen) && (last == kClose || last == kSjisClose);
  if (count == 2 && (quoted || bracketed)) return {};
  if (count > 2 && (quoted || bracketed)) return raw.substr(firstLength, lastStart - firstLength);
  return raw;
}

TIniGT::TIniGT() {
  UseSjisIniReader();
  // For an executable "/opt/x/kaminex" the file is "/opt/x/kaminex.ini". A name whose only dot is
  // its first character keeps it, and without a readable executable path the result is the
  // relative "kaminex.ini".
  std::string exe = ExecutablePath();
  if (exe.empty()) exe = "kaminex";
  const std::string dir = DirOf(exe);
  std::string name = exe.substr(exe.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  fileName_ = JoinDir(dir, name + ".ini");
  // When this name contains a "/", a later SetDefaultDir leaves the file as it is; only a bare
  // name is placed by the default directory.
  givenName_ = fileName_;
}

std::string TIniGT::ReadRaw(const std::string& section, const std::string& key,
                            const std::string& def) const {
  return GetPrivateProfileString(section, key, def, fileName_);
}

void TIniGT::WriteRaw(const std::string& section, const std::string& key,
                      const std::string& value) {
  if (!WritePrivateProfileString(section, key, value, fileName_)) FailWrite();
}

void TIniGT::FailWrite() const {
  throw EConfigError(DisplayText(fileName_) + kCannotWrite);
}

std::string TIniGT::ReadingNote() const {
  const TProfileReading reading = GetPrivateProfileReading(fileName_);
  // A note comes only from a file read as Shift_JIS with lines that had to be kept byte for byte;
  // the lines are listed as "3, 7".
  if (!reading.sjis || reading.brokenLines.empty()) return {};
  std::string lines;
  for (int n : reading.brokenLines)
    lines += (lines.empty() ? "" : ", ") + IntText(n);
  return DisplayText(fileName_) + " の " + lines + kKeptBytes;
}

bool TIniGT::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniGT::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteRaw(section, key, value ? "1" : "0");
}

int TIniGT::ReadInteger(const std::string& section, const std::string& key, int def) const {
  // The empty default reaches ParseIntText, and whatever it rejects, an empty text included, gives
  // def.
  return ParseIntText(ReadRaw(section, key, "")).value_or(def);
}

void TIniGT::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteRaw(section, key, IntText(value));
}

std::string TIniGT::ReadString(const std::string& section, const std::string& key,
                               const std::string& def) const {
  // The default is bracketed too, so a missing key goes through UnbracketIniString and comes back
  // as def, cut by FitForReading when it is too long.
  return UnbracketIniString(ReadRaw(section, key, Bracketed(def)));
}

void TIniGT::WriteString(const std::string& section, const std::string& key,
                         const std::string& value) {
  WriteRaw(section, key, Bracketed(value));
}

void TIniGT::ReadStrings(const std::string& section, const std::string& keyBase,
                         std::vector<std::string>& list) const {
  // The stored count defaults to the list's own size, so with no count each current item is read
  // back by its index.
  const int count = ReadInteger(section, keyBase + ".Count", static_cast<int>(list.size()));
  // Items past the stored keys read as defaults; a damaged count (say 2000000000) is held to
  // what the section and the list can give plus a margin, so that it cannot make the read, and
  // the write that follows at the end of the run, take forever.
  const std::size_t bound =
      GetPrivateProfileSectionKeys(section, fileName_).size() + list.size() + kListCountMargin;
  // Example: a section of 10 keys and a list of 3 give a bound of 269, so a stored count of
  // 2000000000 reads 269 items; a negative count empties the list.
  const std::size_t limit = count < 0 ? 0 : std::min(static_cast<std::size_t>(count), bound);
  std::vector<std::string> items;
  items.reserve(limit);
  for (std::size_t i = 0; i < limit; ++i) {
    const std::string def = i < list.size() ? list[i] : std::string();
    items.push_back(ReadString(section, keyBase + "." + IntText(static_cast<long long>(i)), def));
  }
  list = std::move(items);
}

void TIniGT::WriteStrings(const std::string& section, const std::string& keyBase,
                          const std::vector<std::string>& list) {
  // Keys left from an earlier, longer list stay in the file; the new Count makes ReadStrings stop
  // before them.
  WriteInteger(section, keyBase + ".Count", static_cast<int>(list.size()));
  for (std::size_t i = 0; i < list.size(); ++i)
    WriteString(section, keyBase + "." + IntText(static_cast<long long>(i)), list[i]);
}

void TIniGT::ReadFont(const std::string& section, const std::string& keyBase,
                      TIniFont& font) const {
  font.Name = ReadString(section, keyBase + ".Name", font.Name);
  font.Size = ReadInteger(section, keyBase + ".Size", font.Size);
  font.Color = ReadInteger(section, keyBase + ".Color", font.Color);
  font.Style = ReadInteger(section, keyBase + ".Style", font.Style);
}

void TIniGT::WriteFont(const std::string& section, const std::string& keyBase,
                       const TIniFont& font) {
  WriteString(section, keyBase + ".Name", font.Name);
  WriteInteger(section, keyBase + ".Size", font.Size);
  WriteInteger(section, keyBase + ".Color", font.Color);
  WriteInteger(section, keyBase + ".Style", font.Style);
}

void TIniGT::EraseSection(const std::string& section) {
  if (!ErasePrivateProfileSection(section, fileName_)) FailWrite();
}

void TIniGT::SetFileName(const std::string& name) {
  givenName_ = name;
  PlaceFileName();
}

void TIniGT::SetDefaultDir(TDefaultDir dir) {
  defaultDir_ = dir;
  PlaceFileName();
}

void TIniGT::PlaceFileName() {
  // Any "/" makes the name a path that is used as given, relative or not.
  if (givenName_.find('/') != std::string::npos) {
    fileName_ = givenName_;
    return;
  }
  switch (defaultDir_) {
    case TDefaultDir::ddApplication:
      fileName_ = JoinDir(DirOf(ExecutablePath()), givenName_);
      break;
    case TDefaultDir::ddWindows:
      // With no user config directory found, JoinDir leaves the bare name, which is then relative
      // to the working directory.
      fileName_ = JoinDir(UserConfigDir(), givenName_);
      break;
    case TDefaultDir::ddNone:
      fileName_ = givenName_;
      break;
  }
}

}  // namespace kaminex
