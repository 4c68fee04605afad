/*
 * Works out where the program keeps its INI file, caches and state. ResolveProgramDirs first looks
 * for Kaminex.ini beside the executable; if it is there, every directory is the executable's
 * folder (portable use). Otherwise it builds base/kaminex from the XDG config value or HOME and
 * creates it private. It then tries the cache and state subdirectories, falling back to that
 * program directory when they cannot be made. ResolveProgramDirsForThisProcess gathers the real
 * executable path and environment for this rule, and ChooseIniFile picks between the "-i" file and
 * the program directory's INI.
 */
#include "platform/ProgramDir.h"

#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/FileSystem.h"

namespace kaminex {
namespace {

// A bare name gives "", "/x" gives "/", and "a/b/c" gives "a/b".
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsRegularFile(const std::string& systemPath) {
  struct stat st;
  return ::stat(systemPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// mkdir -p with the mode the base-directory convention asks for (private to the user).
int MakePrivateDirectories(const std::string& path) {
  // Searching from index 1 keeps "/" itself from being a level: "/h/u/k" tries "/h", "/h/u", then
  // the whole path once pos is npos.
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    const std::string level = path.substr(0, pos);
    if (!level.empty() && level.back() != '/' && ::mkdir(level.c_str(), 0700) != 0 &&
        errno != EEXIST) {
      // A level that cannot be made but already is a directory (say EACCES on an existing parent)
      // still counts as success.
      const int err = errno;
      struct stat st;
      if (::stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err;
    }
    if (pos == std::string::npos) break;
  }
  struct stat st;
  // EEXIST is passed over above, so this check catches a last level that exists as a plain file.
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string TrimTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// $XDG_x_HOME, or home + underHome; a relative value is invalid by the convention and ignored.
std::string BaseDirectory(const std::string& xdgValue, const std::string& home,
                          const char* underHome) {
  // Only an absolute XDG value counts; trailing slashes go so "/a/" + "/kaminex" gives no "//".
  if (!xdgValue.empty() && xdgValue.front() == '/') return TrimTrailingSlashes(xdgValue);
  if (home.empty()) return "";
  return TrimTrailingSlashes(home) + underHome;
}

// base/kaminex made private, or "" when it cannot be.
std::string OwnSubdirectory(const std::string& base) {
  if (base.empty()) return "";
  std::string dir = base + "/kaminex";
  if (dir.front() != '/') dir = "/" + dir;
  return MakePrivateDirectories(dir) == 0 ? dir : "";
}

}  // namespace

TProgramDirs ResolveProgramDirs(const std::string& exePath, const TBaseDirEnv& env) {
  TProgramDirs dirs;
  const std::string exeDir = DirectoryOf(exePath);
  dirs.executableDir = exeDir;

  if (!exeDir.empty() && IsRegularFile(exeDir + "/" + kIniFileName)) {
    dirs.portable = true;
    dirs.programDir = dirs.cacheDir = dirs.stateDir = exeDir;
    return dirs;
  }
  const std::string base = BaseDirectory(env.configHome, env.home, "/.config");
  if (base.empty()) {
    dirs.error = ENOENT;
    return dirs;
  }
  std::string chosen = base + "/kaminex";
  // A relative HOME is taken from the root, so the program directory is always absolute.
  if (chosen.front() != '/') chosen = "/" + chosen;
  // On failure the other directories stay empty and error holds the errno.
  if ((dirs.error = MakePrivateDirectories(chosen)) != 0) return dirs;
  dirs.programDir = chosen;
  dirs.cacheDir = OwnSubdirectory(BaseDirectory(env.cacheHome, env.home, "/.cache"));
  dirs.stateDir = OwnSubdirectory(BaseDirectory(env.stateHome, env.home, "/.local/state"));
  if (dirs.cacheDir.empty()) dirs.cacheDir = chosen;
  if (dirs.stateDir.empty()) dirs.stateDir = chosen;
  return dirs;
}

TProgramDirs ResolveProgramDirs(const std::string& exePath, const std::string& xdgConfigHome,
                                const std::string& home) {
  // Cache and state homes are left empty, so they fall back under home.
  return ResolveProgramDirs(exePath, TBaseDirEnv{xdgConfigHome, "", "", home});
}

TProgramDirs ResolveProgramDirsForThisProcess() {
  std::vector<char> buf(PATH_MAX + 1);
  // readlink does not end the text with NUL, so only n bytes are taken; on failure exePath is ""
  // and the portable check is skipped.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  const std::string exePath = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : "";
  const auto env = [](const char* name) {
    const char* v = ::getenv(name);
    return std::string(v ? v : "");
  };
  std::string home = env("HOME");
  // An unset or empty HOME falls back to the user's password entry.
  if (home.empty()) {
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> pwBuf(16384);
    if (::getpwuid_r(::getuid(), &pw, pwBuf.data(), pwBuf.size(), &found) == 0 && found &&
        found->pw_dir)
      home = found->pw_dir;
  }
  return ResolveProgramDirs(exePath, TBaseDirEnv{env("XDG_CONFIG_HOME"), env("XDG_CACHE_HOME"),
                                                 env("XDG_STATE_HOME"), home});
}

TIniChoice ChooseIniFile(const std::string& programDir, const std::string& iniSwitch) {
  // A "-i" name that does not exist falls back to the default file, with fromSwitch false.
  if (!iniSwitch.empty() && FileExists(iniSwitch)) return {iniSwitch, true};
  return {programDir + "/" + kIniFileName, false};
}

}  // namespace kaminex
