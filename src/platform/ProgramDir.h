#pragma once

#include <string>

namespace kaminex {

constexpr const char* kIniFileName = "Kaminex.ini";

struct TProgramDirs {
  // Where the INI file, the logs, the listing caches and the temporary files live: the
  // executable's folder when a Kaminex.ini stands there (portable use), otherwise
  // $XDG_CONFIG_HOME/kaminex (by default ~/.config/kaminex), created when missing.
  // The file system's bytes, without a trailing "/"; empty when error is set.
  std::string programDir;
  // Where the listing caches and the logs go: $XDG_CACHE_HOME/kaminex (~/.cache/kaminex) and
  // $XDG_STATE_HOME/kaminex (~/.local/state/kaminex); the program directory itself in portable
  // use or when these cannot be made.
  std::string cacheDir;
  std::string stateDir;
  // The executable's folder (no trailing "/").
  std::string executableDir;
  bool portable = false;
  // errno when the program directory has no base to put it in (ENOENT) or cannot be created.
  int error = 0;
};

// The environment's base directories, empty when unset.
struct TBaseDirEnv {
  std::string configHome;  // $XDG_CONFIG_HOME
  std::string cacheHome;   // $XDG_CACHE_HOME
  std::string stateHome;   // $XDG_STATE_HOME
  std::string home;        // $HOME
};

// The rule itself. exePath is the path of the executable.
TProgramDirs ResolveProgramDirs(const std::string& exePath, const TBaseDirEnv& env);
TProgramDirs ResolveProgramDirs(const std::string& exePath, const std::string& xdgConfigHome,
                                const std::string& home);
// The rule for this process: /proc/self/exe, $XDG_CONFIG_HOME, $HOME (or the password entry).
TProgramDirs ResolveProgramDirsForThisProcess();

struct TIniChoice {
  std::string path;
  bool fromSwitch = false;  // the "-i" file is used (the caller logs it)
};
// The file named by "-i" (exactly as written, relative names against the working folder) when
// that file exists; otherwise Kaminex.ini in the program directory.
TIniChoice ChooseIniFile(const std::string& programDir, const std::string& iniSwitch);

}  // namespace kaminex
