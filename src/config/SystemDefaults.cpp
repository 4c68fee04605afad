/*
 * Looks for a text editor and a temporary folder on a freedesktop-style system. DefaultTextEditor
 * tries three sources in turn and takes the first program found. The sources are the text/plain
 * defaults of mimeapps.list and mimeinfo.cache (through the desktop entries they name), then
 * $VISUAL and $EDITOR, then a fixed list of editors searched on PATH. Each candidate must resolve
 * to one executable regular file; an empty string means none was found.
 */
#include "config/SystemDefaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace kaminex {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Empty fields are dropped: "a::b:" gives a and b, and an empty text gives no field.
std::vector<std::string> SplitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (from <= s.size()) {
    std::size_t to = s.find(sep, from);
    if (to == std::string::npos) to = s.size();
    if (to > from) out.push_back(s.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

// The variable when set, else the folder under $HOME, else empty, which callers skip.
std::string HomeBased(const char* var, const char* underHome) {
  const std::string v = Env(var);
  if (!v.empty()) return v;
  const std::string home = Env("HOME");
  return home.empty() ? std::string() : home + underHome;
}

std::vector<std::string> DataDirs() {
  std::vector<std::string> dirs;
  const std::string home = HomeBased("XDG_DATA_HOME", "/.local/share");
  if (!home.empty()) dirs.push_back(home);
  std::string sys = Env("XDG_DATA_DIRS");
  // The XDG base directory default for an unset or empty variable; the user's data folder comes
  // before all of these.
  if (sys.empty()) sys = "/usr/local/share:/usr/share";
  for (auto& d : SplitList(sys, ':'))
    dirs.push_back(d);
  return dirs;
}

// In lookup order: user config, system config folders, then each data folder's applications;
// FromDesktopDefaults tries ids from earlier files first.
std::vector<std::string> MimeListFiles() {
  std::vector<std::string> files;
  const std::string config = HomeBased("XDG_CONFIG_HOME", "/.config");
  if (!config.empty()) files.push_back(config + "/mimeapps.list");
  std::string configDirs = Env("XDG_CONFIG_DIRS");
  if (configDirs.empty()) configDirs = "/etc/xdg";
  for (auto& d : SplitList(configDirs, ':'))
    files.push_back(d + "/mimeapps.list");
  for (auto& d : DataDirs())
    files.push_back(d + "/applications/mimeapps.list");
  return files;
}

std::string_view Trim(std::string_view s) {
  // Also strips carriage returns, so files with CRLF line ends read the same.
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The value of key in [group] of a desktop-style key file, if any.
std::optional<std::string> KeyFileValue(const std::string& path, std::string_view group,
                                        std::string_view key) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    const std::string_view l = Trim(line);
    if (l.empty() || l.front() == '#') continue;
    if (l.front() == '[') {
      // Each header line switches the group, so a key counts in every section with the group's
      // name, and the first match in the file wins.
      inGroup = l == "[" + std::string(group) + "]";
      continue;
    }
    if (!inGroup) continue;
    const std::size_t eq = l.find('=');
    // The whole trimmed key is compared, so localised keys such as Exec[de] never match Exec.
    if (eq != std::string_view::npos && Trim(l.substr(0, eq)) == key)
      return std::string(Trim(l.substr(eq + 1)));
  }
  return std::nullopt;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // Directories fail even with an execute bit; access checks with the process's real user and
  // group IDs.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  // A name with a slash is taken as a path, a relative one from the current folder; empty PATH
  // entries are dropped, so the current folder is never searched.
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  for (const auto& dir : SplitList(Env("PATH"), ':')) {
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// Words of an Exec line, double quotes grouping; field codes (%f, %U, ...) dropped.
std::vector<std::string> ExecWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '"') {
      // Quotes mark a word as present, so "" yields an empty word.
      quoted = !quoted;
      any = true;
    } else if (c == '\\' && quoted && i + 1 < exec.size()) {
      word.push_back(exec[++i]);
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word.push_back(c);
      any = true;
    }
  }
  if (any) words.push_back(word);
  std::vector<std::string> kept;
  for (auto& w : words)
    if (!(w.size() == 2 && w[0] == '%')) kept.push_back(w);
  return kept;
}

// The program of a desktop entry that takes the file as its only argument and needs no
// terminal; entries that need more arguments (flatpak wrappers and the like) are passed over.
std::string ProgramOfDesktopEntry(const std::string& desktopId) {
  for (const auto& dir : DataDirs()) {
    const std::string path = dir + "/applications/" + desktopId;
    const auto exec = KeyFileValue(path, "Desktop Entry", "Exec");
    if (!exec) continue;
    // The first data folder whose entry has an Exec key decides; a terminal entry or a multi-word
    // command ends the search with no program.
    if (KeyFileValue(path, "Desktop Entry", "Terminal").value_or("false") == "true") return {};
    const auto words = ExecWords(*exec);
    if (words.size() != 1) return {};
    return FindProgram(words.front());
  }
  return {};
}

std::string FromDesktopDefaults() {
  std::vector<std::string> ids;
  for (const auto& file : MimeListFiles()) {
    const auto v = KeyFileValue(file, "Default Applications", "text/plain");
    if (v)
      for (auto& id : SplitList(*v, ';'))
        ids.push_back(id);
  }
  for (const auto& dir : DataDirs()) {
    const auto v = KeyFileValue(dir + "/applications/mimeinfo.cache", "MIME Cache", "text/plain");
    if (v)
      for (auto& id : SplitList(*v, ';'))
        ids.push_back(id);
  }
  for (const auto& id : ids) {
    const std::string program = ProgramOfDesktopEntry(id);
    if (!program.empty()) return program;
  }
  return {};
}

std::string FromEnvironment() {
  for (const char* var : {"VISUAL", "EDITOR"}) {
    // A value with arguments such as "vim -f" gives two words and is skipped.
    const auto words = ExecWords(Env(var));
    if (words.size() != 1) continue;
    const std::string program = FindProgram(words.front());
    if (!program.empty()) return program;
  }
  return {};
}

std::string FromCommonEditors() {
  for (const char* name : {"gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma",
                           "xed", "featherpad", "geany", "leafpad"}) {
    const std::string program = FindProgram(name);
    if (!program.empty()) return program;
  }
  return {};
}

}  // namespace

std::string DefaultTextEditor() {
  for (auto find : {FromDesktopDefaults, FromEnvironment, FromCommonEditors}) {
    const std::string program = find();
    if (!program.empty()) return program;
  }
  return {};
}

std::string SystemTempDir() {
  std::string dir = Env("TMPDIR");
  struct stat st;
  // A TMPDIR that is unset, missing or not a folder falls back to /tmp.
  if (dir.empty() || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  // Trailing slashes go, except the root itself: "/var/tmp//" gives /var/tmp, and "/" stays.
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

}  // namespace kaminex
