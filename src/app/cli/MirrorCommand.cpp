// kaminex-cli mirror: the program's mirror run (comparison, planners, queue and runner) on one
// session, unattended, with a registered host of the INI file or an address.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "app/cli/TransferSession.h"
#include "config/HostConnect.h"
#include "config/HostStorage.h"
#include "config/OptionsStore.h"
#include "config/TAppParamsRec.h"
#include "config/THostPasswords.h"
#include "config/TIniGT.h"
#include "platform/FileSystem.h"
#include "platform/ProgramDir.h"
#include "platform/TDesktopKeyring.h"
#include "session/TActPlan.h"
#include "textconv/LocalPath.h"
#include "textconv/RemotePath.h"
#include "textconv/SjisUnicode.h"
#include "textconv/TCodeConv.h"
#include "transfer/TMirror.h"
#include "transfer/TTransferPlanner.h"

namespace kaminex::cli {
namespace {

// This word is the prefix of every message the mirror command prints.
constexpr const char* kCommand = "mirror";

// positional holds the ADDRESS and the FOLDER, or only the FOLDER with -c. RunMirror checks the
// count.
struct TMirrorArgs {
  TTransferOptions options;
  bool down = false;
  bool up = false;
  bool dryRun = false;
  bool noDelete = false;
  std::string connectName;
  std::string iniFile;
  std::vector<std::string> positional;  // [ADDRESS] FOLDER
};

// The program's settings for "-c NAME": the INI file's options, layout and host.
struct TRegistered {
  TAppOptionsRec Options;
  TAppFlagsRec Flags;
  TMainLayoutRec Layout;
  ThostData Host;
};

// This reads the INI file the way the program does: its options, its layout and its host tree. It
// then loads the password of the named host alone and fills ThostData from it. On failure it
// returns nullopt and puts the reason in why.
std::optional<TRegistered> LoadRegistered(const TMirrorArgs& a, std::string& why) {
  TAppParamsRec params;
  SetProgramDir(params, ResolveProgramDirsForThisProcess().programDir);
  params.IniFile = a.iniFile;
  // An INI file named with -i must exist. Without -i, ChooseIniPath makes the choice.
  if (!a.iniFile.empty() && !FileExists(a.iniFile)) {
    why = "no INI file " + a.iniFile;
    return std::nullopt;
  }
  std::string note;
  TIniGT ini;
  ini.SetFileName(ChooseIniPath(params, note));
  TRegistered r;
  LoadOptions(ini, r.Options, r.Flags, r.Layout, {});
  // Problems reading the INI file are printed as warnings. Loading goes on.
  if (const std::string problem = ini.ReadingNote(); !problem.empty())
    std::fprintf(stderr, "kaminex-cli %s: %s\n", kCommand, DisplayText(problem).c_str());
  THostTree hosts;
  TDialogPosRec pos;
  LoadHostManager(ini, hosts, pos);
  const THostNode* node = FindHostByName(hosts, a.connectName);
  if (node == nullptr) {
    why = "no registered host \"" + a.connectName + "\" in " + ini.FileName();
    return std::nullopt;
  }
  // Only this host's password is fetched from the keyring: each item is one D-Bus call.
  THostTree one;
  // The host is copied into a one-node tree, so THostPasswords loads only its password.
  THostNode* chosen = one.AppendHost(node->Host, nullptr);
  std::unique_ptr<TSecretStore> keyring;
  // The keyring is opened only when the host has a keyring entry. Otherwise a null store is
  // passed.
  if (!chosen->Host.KeyringEntry.empty()) keyring = OpenDesktopKeyringService();
  std::vector<std::string> notes;
  THostPasswords(keyring.get(), ini.FileName()).Load(one, notes);
  for (const std::string& line : notes)
    std::fprintf(stderr, "kaminex-cli %s: %s\n", kCommand, DisplayText(line).c_str());
  FillHostData(r.Host, chosen->Host, r.Options.MailAddress);
  return r;
}

// One planned reservation as a line of --dry-run.
std::string PlannedLine(const TBookListItemData& item) {
  // Folder and caption are joined with a slash added only when missing. For example, Remote
  // "/pub/" and Caption "a.txt" give "/pub/a.txt". Other kinds give "", which the caller skips.
  const TBookColumns& c = item.Columns;
  const std::string remote = c.Remote + (c.Remote.ends_with('/') ? "" : "/") + c.Caption;
  const std::string local = c.Local + (c.Local.ends_with('/') ? "" : "/") + c.Caption;
  switch (item.Kind) {
    case bkMirrorGetFile:
    case bkGetFile:
      return "download     " + remote + " -> " + local;
    case bkMirrorPutFile:
    case bkPutFile:
      return "upload       " + local + " -> " + remote;
    case bkMakeDir:
      return "make dir     " + remote;
    case bkPutDir:
      // A directory upload names the two folders alone, without the caption.
      return "upload dir   " + c.Local + " -> " + c.Remote;
    case bkDeleteFile:
    case bkDeleteDir:
      return "delete       " + remote;
    case bkLocalDelete:
      return "delete local " + local;
    default:
      return "";
  }
}

int RunMirror(TMirrorArgs& a) {
  if (auto status = CheckTransferOptions(kCommand, a.options)) return *status;
  // This one test refuses both --down and --up, and neither of them.
  if (a.down == a.up) return UsageError(kCommand, "give one of --down and --up");
  const bool registered = !a.connectName.empty();
  // With -c only the folder is positional. Otherwise the address comes first and the folder last.
  const std::size_t wanted = registered ? 1 : 2;
  if (a.positional.size() != wanted)
    return UsageError(kCommand, registered ? "give the local folder after -c NAME"
                                           : "give an address and a local folder");
  // The folder is the one named here, never a default: the mirror deletes what else it holds.
  std::string localDir = TrimTrailingSlashes(a.positional.back());
  if (localDir.empty()) return UsageError(kCommand, "no local folder given");
  // An upload needs the folder to exist. A download makes it, except in a dry run, which must
  // change nothing.
  if (a.up && !DirectoryExists(localDir))
    return UsageError(kCommand, "no local folder " + a.positional.back());
  if (a.down && !a.dryRun && !ForceDirectories(localDir))
    return UsageError(kCommand, "cannot make the local folder " + a.positional.back());
  // The resolved path replaces the given one only when resolution succeeds.
  if (const std::string real = ResolvedPath(localDir); !real.empty()) localDir = real;

  std::optional<TFtpAddress> address;
  std::optional<TRegistered> host;
  if (registered) {
    std::string why;
    host = LoadRegistered(a, why);
    if (!host) return UsageError(kCommand, why);
    // With a registered host this address stays empty. The host's own data reaches the session
    // through UseRegisteredHost.
    address = TFtpAddress{};
  } else {
    address = ReadAddress(kCommand, a.positional.front());
    if (!address) return kUsageStatus;
  }
  TCliTransfer t(kCommand, a.options, *address);
  if (host) {
    t.UseRegisteredHost(host->Host, host->Options);
    t.Layout() = host->Layout;
  } else {
    // An address mirrors bytes as they are, or in text mode with --ascii.
    t.Layout().tlAutoTextBinary = a.options.Ascii ? 1 : 2;
    t.Layout().tlDownSjisDown = false;
  }
  // The whole mirror runs on the single session that Connect opens.
  t.Layout().UseSubConnect = false;
  // Failing to make a temporary folder ends the run. The planner's SendTemp is pointed at it.
  if (t.TempDir().empty()) return t.Fail("cannot make a temporary folder");
  t.AppOptions().SendTemp = t.TempDir();

  // The planner reaches the converter through the lambda by reference. converter is declared
  // first, so it outlives the planner and the mirror.
  TCodeConv converter;
  TTransferPlanner planner(
      TTransferPlannerContext{t.AppOptions(), t.AppFlags(), t.Layout(), t.Logs(), t.Sessions(),
                              t.Queue(), [&converter]() -> TCodeConv& { return converter; }});
  TMirror mirror(TMirrorContext{t.AppOptions(), t.Logs(), t.Sessions(), t.Queue(), planner});
  bool failedLine = false;
  // A red line marks the run as failed even when it is not printed. The progress line is cleared
  // first so the message starts on a clean line.
  t.OnMessage = [&](const TLogLine& line) {
    if (line.Color == clLogRed) failedLine = true;
    if (a.options.Verbose || line.Color == clLogRed) {
      // The message log's closing full-width blank is for the window only.
      std::string text = line.Text;
      // The full-width blank is several bytes in UTF-8. Its whole byte length is cut.
      if (text.ends_with("　")) text.resize(text.size() - std::string_view("　").size());
      t.Progress().Clear();
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  };
  if (!t.Connect()) return 1;

  // The remote folder comes from the host's HostDir or from the address's login path. Either way
  // it is made absolute by FromLogin and then normalised.
  std::string remoteDir;
  if (host) {
    planner.SetUpToolbarFromFileCode(host->Host.FileCode);
    mirror.SetFromHost(host->Host);
    remoteDir = t.FromLogin(host->Host.HostDir);
  } else {
    const auto path = t.AddressToRemote(address->LoginPath());
    if (!path) return t.Fail(t.NoServerFormText(address->LoginPath()));
    remoteDir = t.FromLogin(*path);
  }
  remoteDir = NormalizeRemotePath(remoteDir);
  // As any mirroring tool: an upload makes its target directory when the server has none (a
  // refusal because it exists says nothing the listing will not).
  if (a.up && !a.dryRun && remoteDir != "/") {
    TActParams p;
    p.RemoteDir = RemoteDirPart(remoteDir);
    p.RemoteName = RemoteNamePart(remoteDir);
    p.ActionText = "Mkd";
    if (!t.Run(PlanMkd(p, t.Session().PlanContext()))) return t.FailWithReply("connection lost");
  }
  // A dry run plans without transferring. The planned reservations stay in the queue to be printed
  // below.
  mirror.Confirm = a.dryRun;
  mirror.DryRun = a.dryRun;
  mirror.NoDelete = a.noDelete;
  bool finished = false;
  bool aborted = false;
  // OnFinished fires when the comparison ends. The queue may still be running after that, so it
  // alone does not end the wait.
  mirror.OnFinished = [&](TMirrorDirection, TMirrorEnd end) {
    finished = true;
    aborted = end == TMirrorEnd::Aborted;
  };
  const TMirrorDirection direction = a.down ? TMirrorDirection::Down : TMirrorDirection::Up;
  // A start that fails closes the session and exits with status 1.
  if (!mirror.Start(direction, remoteDir, localDir)) {
    t.Close();
    return 1;
  }
  // A progress line on a terminal: reservations done of those planned.
  TBookQueue& queue = t.Queue();
  // The count is drawn only after the comparison has finished, and never in a dry run. For
  // example, 3 done, 2 queued and 1 unprocessed print "mirror: 3/6".
  auto progressLine = [&] {
    if (!t.Progress().Enabled() || !finished || a.dryRun) return;
    const int done = queue.Count(TBookListKind::Done);
    const int all =
        done + queue.Count(TBookListKind::Queue) + queue.Count(TBookListKind::Unprocessed);
    std::fprintf(stderr, "\r\033[Kmirror: %d/%d", done, all);
  };
  // The wait ends when the comparison has finished and the queue is empty. A dry run ends as soon
  // as the comparison has finished. A false result, for example a lost connection, exits with
  // status 1.
  const bool ran = t.WaitUntil([&] {
    progressLine();
    return finished && (a.dryRun || queue.Count(TBookListKind::Queue) == 0);
  });
  if (t.Progress().Enabled() && !a.dryRun) std::fprintf(stderr, "\r\033[K");
  // In a dry run, each queued reservation is printed as one line on standard output.
  if (a.dryRun)
    for (int i = 0; i < queue.Count(TBookListKind::Queue); ++i)
      if (const std::string line = PlannedLine(queue.Item(TBookListKind::Queue, i)); !line.empty())
        std::printf("%s\n", DisplayText(line).c_str());
  t.Close();
  // This count is read after Close. What is left unprocessed counts as failed transfers.
  const int unfinished = queue.Count(TBookListKind::Unprocessed);
  // The exit reasons are checked in a fixed order: the wait, an abort, folders that could not be
  // compared, failed transfers, then any red log line. Only the first one that applies is
  // reported.
  if (!ran) return 1;
  if (aborted) return t.Fail("stopped");
  if (mirror.Problems() > 0)
    return t.Fail(std::to_string(mirror.Problems()) + " folder(s) could not be compared");
  if (unfinished > 0) return t.Fail(std::to_string(unfinished) + " transfer(s) failed");
  if (failedLine && !a.dryRun) return 1;
  return 0;
}

CliRunner SetupMirror(CLI::App& app) {
  auto a = std::make_shared<TMirrorArgs>();
  AddTransferOptions(app, a->options);
  app.add_flag("--down", a->down, "make the local folder a copy of the server's directory");
  app.add_flag("--up", a->up, "make the server's directory a copy of the local folder");
  app.add_flag("--dry-run", a->dryRun,
               "print the planned transfers and deletions without running them");
  app.add_flag("--no-delete", a->noDelete, "transfer only; delete nothing on either side");
  app.add_option("-c", a->connectName, "a host registered in the program (its caption or path)");
  app.add_option("-i", a->iniFile, "the program's INI file to read the host from");
  // This takes one or two words. RunMirror checks which count fits the presence of -c.
  app.add_option("ADDRESS_AND_FOLDER", a->positional,
                 "ftp://[user[:password]@]host[:port]/dir and the local folder; only the "
                 "folder with -c")
      ->required()
      ->expected(1, 2);
  return [a] { return RunMirror(*a); };
}

const bool registered = RegisterCliCommand(
    {"mirror", "make a local folder a copy of a server directory (--down) or the reverse (--up)",
     &SetupMirror});

}  // namespace
}  // namespace kaminex::cli
