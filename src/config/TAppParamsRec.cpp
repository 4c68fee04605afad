/*
 * Fills TAppParamsRec from the program directory and the command line, and answers the switches
 * that are read before any window opens. SetProgramDir must run before ParseCommandLine, because
 * until the temporary bases are set, the deletion of numbered temporary files that
 * ParseCommandLine does before each argument is skipped. ChooseIniPath reads both ProgramDir and
 * IniFile, so it comes after both.
 */
#include "config/TAppParamsRec.h"

#include "platform/FileSystem.h"
#include "platform/ProgramDir.h"
#include "textconv/MbString.h"
#include "textconv/SjisUnicode.h"

namespace kaminex {
namespace {

constexpr int kNumberedTempFiles = 100;
const char* const kIniFileIs = "iniファイル： ";

// "-c\"name\"": the quotes the shell left around the value go.
std::string Unquoted(std::string value) {
  // Only a value that ends in a quote is changed, and then its first and last bytes go: "\"name\""
  // gives "name", and a lone "\"" gives an empty value, which the callers ignore.
  if (!value.empty() && value.back() == '"') {
    value = value.size() >= 2 ? value.substr(1, value.size() - 2) : std::string();
  }
  return value;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

void SetProgramDir(TAppParamsRec& p, const std::string& programDir) {
  p.ProgramDir = programDir;
  // Trailing slashes go but a lone "/" stays, so "/opt/kx//" becomes "/opt/kx".
  while (p.ProgramDir.size() > 1 && p.ProgramDir.back() == '/')
    p.ProgramDir.pop_back();
  if (p.CacheDir.empty()) p.CacheDir = p.ProgramDir;
  if (p.StateDir.empty()) p.StateDir = p.ProgramDir;
  // For the root the base is empty, so the names become "/tmpflist" rather than "//tmpflist".
  const std::string base = p.ProgramDir == "/" ? std::string() : p.ProgramDir;
  p.TmpFileList = base + "/tmpflist";
  p.TmpCode = base + "/tmpcode";
  p.TmpCoded = base + "/tmpcoded";
  p.TmpUp = base + "/tmpup";
  p.TmpGet = base + "/tmpget";
}

bool HasNoSplashSwitch(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a == "-is") return true;
  return false;
}

TEarlySwitch EarlySwitchOf(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    // The arguments are examined in order and the first help or version switch decides, so
    // {"--version", "-h"} gives Version.
    if (a == "--help" || a == "-h") return TEarlySwitch::Help;
    if (a == "--version") return TEarlySwitch::Version;
  }
  return TEarlySwitch::None;
}

std::string CommandLineUsage() {
  return "Usage: kaminex [-cNAME] [-iFILE] [-md | -mu] [-is] [ftp://[user@]host[:port]/path] "
         "[FOLDER]\n"
         "\n"
         "  -cNAME      connect to the host registered as NAME (\"/group/host\" for a path)\n"
         "  -iFILE      use FILE as the settings (INI) file\n"
         "  -md         once connected, make FOLDER (else the host's local start folder) a copy\n"
         "              of the host's start directory\n"
         "  -mu         once connected, make the host's start directory a copy of FOLDER (else\n"
         "              the host's local start folder)\n"
         "  -is         no splash window\n"
         "  ftp://...   open quick connect with this address\n"
         "  FOLDER      the local folder to show (and to mirror with -md or -mu)\n"
         "  --help      this text\n"
         "  --version   the version\n"
         "\n"
         "Without a display, set QT_QPA_PLATFORM=offscreen (for example for a mirror run by "
         "cron).\n";
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args, TAppParamsRec& p) {
  TCommandLine result;
  std::string startDir;
  for (const auto& arg : args) {
    if (!p.TmpCode.empty()) DeleteNumberedTempFiles(p);
    if (arg.empty()) continue;
    // "-is" must be matched before the "-i" prefix, or it would set IniFile to "s".
    if (arg == "-is") {
      result.NoSplash = true;
    } else if (LowerAscii(arg.substr(0, 6)) == "ftp://") {
      p.Url = arg.substr(6);
    } else if (StartsWith(arg, "-c")) {
      const std::string name = Unquoted(arg.substr(2));
      if (!name.empty()) p.ConnectName = name;
    } else if (StartsWith(arg, "-i")) {
      const std::string file = Unquoted(arg.substr(2));
      if (!file.empty()) p.IniFile = file;
    } else if (arg == "-mu") {
      p.MirrorUp = true;
    } else if (arg == "-md") {
      p.MirrorDown = true;
    } else if (arg[0] != '-') {
      startDir = arg;
    }
  }
  // An address wins over a registered host, and the mirroring switches only ever belong to
  // the registered host: they never run against a connection the user did not name with -c.
  if (!p.Url.empty()) p.ConnectName.clear();
  if (p.ConnectName.empty()) p.MirrorUp = p.MirrorDown = false;
  // Only the last plain argument is checked, so an existing folder followed by a missing one
  // leaves LocalStartDir empty.
  if (!startDir.empty() && DirectoryExists(startDir)) result.LocalStartDir = startDir;
  return result;
}

void DeleteNumberedTempFiles(const TAppParamsRec& p) {
  // Four bases with 100 suffixes each make 400 deletion attempts; TmpFileList is not among them,
  // and an unset base is skipped.
  for (const std::string* base : {&p.TmpCode, &p.TmpCoded, &p.TmpUp, &p.TmpGet}) {
    if (base->empty()) continue;
    for (int i = 0; i < kNumberedTempFiles; ++i)
      DeleteFile(*base + std::to_string(i));
  }
}

std::string ChooseIniPath(const TAppParamsRec& p, std::string& logLine) {
  const TIniChoice choice = ChooseIniFile(p.ProgramDir, p.IniFile);
  // The line is filled only when the choice came from "-i", and it is cleared otherwise, so a
  // caller can log it whenever it is non-empty.
  logLine = choice.fromSwitch ? kIniFileIs + DisplayText(choice.path) : std::string();
  return choice.path;
}

}  // namespace kaminex
