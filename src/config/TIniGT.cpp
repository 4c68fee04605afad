#include "config/TIniGT.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "config/EConfigError.h"
#include "config/IntText.h"
#include "platform/PrivateProfile.h"
#include "platform/SystemText.h"
#include "textconv/MbString.h"

namespace kaminex {
namespace {

constexpr char kOpen = '\xA2';   // ｢
constexpr char kClose = '\xA3';  // ｣
constexpr std::size_t kListCountMargin = 256;
const char* const kCannotWrite = " に書き込めません";

std::string ExecutablePath() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return SystemToSjis(std::string_view(buf, static_cast<std::size_t>(n))).value_or("");
}

std::string DirOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string dir;
  if (xdg && *xdg) {
    dir = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    dir = std::string(home) + "/.config";
  }
  return SystemToSjis(dir).value_or("");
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
  const std::size_t room = kMaxProfileValue - 2;
  if (value.size() <= room) return value;
  std::size_t end = 0;
  while (end < room) {
    const std::size_t step = IsLeadByte(static_cast<unsigned char>(value[end])) ? 2 : 1;
    if (end + step > room) break;
    end += step;
  }
  return value.substr(0, end);
}

}  // namespace

std::string UnbracketIniString(const std::string& raw) {
  if (raw.size() == 2 &&
      ((raw[0] == '"' && raw[1] == '"') || (raw[0] == kOpen && raw[1] == kClose)))
    return {};
  if (raw.size() > 2 &&
      ((raw.front() == '"' && raw.back() == '"') || (raw.front() == kOpen && raw.back() == kClose)))
    return raw.substr(1, raw.size() - 2);
  return raw;
}

TIniGT::TIniGT() {
  std::string exe = ExecutablePath();
  if (exe.empty()) exe = "kaminex";
  const std::string dir = DirOf(exe);
  std::string name = exe.substr(exe.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  fileName_ = JoinDir(dir, name + ".ini");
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
  throw EConfigError(fileName_ + kCannotWrite);
}

bool TIniGT::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniGT::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteRaw(section, key, value ? "1" : "0");
}

int TIniGT::ReadInteger(const std::string& section, const std::string& key, int def) const {
  return ParseIntText(ReadRaw(section, key, "")).value_or(def);
}

void TIniGT::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteRaw(section, key, IntText(value));
}

std::string TIniGT::ReadString(const std::string& section, const std::string& key,
                               const std::string& def) const {
  return UnbracketIniString(ReadRaw(section, key, kOpen + def + kClose));
}

void TIniGT::WriteString(const std::string& section, const std::string& key,
                         const std::string& value) {
  WriteRaw(section, key, kOpen + FitForReading(value) + kClose);
}

void TIniGT::ReadStrings(const std::string& section, const std::string& keyBase,
                         std::vector<std::string>& list) const {
  const int count = ReadInteger(section, keyBase + ".Count", static_cast<int>(list.size()));
  // Items past the stored keys read as defaults; a damaged count (say 2000000000) is held to
  // what the section and the list can give plus a margin, so that it cannot make the read, and
  // the write that follows at the end of the run, take forever.
  const std::size_t bound =
      GetPrivateProfileSectionKeys(section, fileName_).size() + list.size() + kListCountMargin;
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
  if (givenName_.find('/') != std::string::npos) {
    fileName_ = givenName_;
    return;
  }
  switch (defaultDir_) {
    case TDefaultDir::ddApplication:
      fileName_ = JoinDir(DirOf(ExecutablePath()), givenName_);
      break;
    case TDefaultDir::ddWindows:
      fileName_ = JoinDir(UserConfigDir(), givenName_);
      break;
    case TDefaultDir::ddNone:
      fileName_ = givenName_;
      break;
  }
}

}  // namespace kaminex
