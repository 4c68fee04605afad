#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kaminex {

// The parsed command line, one instance for the run. Texts are the arguments' bytes as the system
// gives them.
struct TAppParamsRec {
  std::string ConnectName;  // "-c": the registered host to connect
  std::string Url;          // an "ftp://" argument without "ftp://"
  std::string ProgramDir;   // without a trailing "/"
  std::string CacheDir;     // the listing caches (the program directory unless set apart)
  std::string StateDir;     // the log files (likewise)
  std::string IniFile;      // "-i"
  bool MirrorUp = false;    // "-mu"
  bool MirrorDown = false;  // "-md"
  std::string SelectFile;   // file to select after a quick connection
  // Bases of the temporary names in the program directory; the transfers append 0 to 99.
  std::string TmpFileList;
  std::string TmpCode;
  std::string TmpCoded;
  std::string TmpUp;
  std::string TmpGet;
};

// Sets ProgramDir and the five temporary bases under it; CacheDir and StateDir follow it unless
// they were set apart before.
void SetProgramDir(TAppParamsRec& params, const std::string& programDir);

// What the command line asks beyond the record.
struct TCommandLine {
  bool NoSplash = false;      // "-is"
  std::string LocalStartDir;  // the last plain argument, when it names an existing folder
};

// True when "-is" is among the arguments (examined before anything is created).
bool HasNoSplashSwitch(const std::vector<std::string>& args);

// What the program answers on the terminal before it opens any window (there may be no
// display): "--help" (also "-h"), "--version"; the first of them counts.
enum class TEarlySwitch : std::uint8_t { None, Help, Version };
TEarlySwitch EarlySwitchOf(const std::vector<std::string>& args);
// The command line, as "--help" prints it.
std::string CommandLineUsage();

// Examines the arguments after the program name (bytes, as main() gets them) in order;
// a later argument of a kind replaces an earlier one. Before each argument the numbered
// temporary files are deleted. Afterwards the mirroring switches are cleared without a host
// to connect, and an address wins over a registered host. An argument that is empty, or "-c"
// or "-i" with nothing after it, is ignored.
TCommandLine ParseCommandLine(const std::vector<std::string>& args, TAppParamsRec& params);

// Deletes TmpCode0 ... TmpCode99 and likewise for TmpCoded, TmpUp and TmpGet; missing files
// are no error, and nothing else is touched.
void DeleteNumberedTempFiles(const TAppParamsRec& params);

// The INI file to use: the "-i" file when it exists, else Kaminex.ini in the program
// directory. logLine gets "iniファイル： " and the path (invalid bytes shown as "\xNN") when the
// "-i" file is used, else "".
std::string ChooseIniPath(const TAppParamsRec& params, std::string& logLine);

}  // namespace kaminex
