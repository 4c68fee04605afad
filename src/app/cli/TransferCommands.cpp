// kaminex-cli get, put, ls, mkdir, rm and quote: one session, driven end to end by the same
// session and executor as the program.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli/CliCommand.h"
#include "app/cli/TransferSession.h"
#include "platform/FileSystem.h"
#include "textconv/RemotePath.h"
#include "textconv/TNameCodec.h"

namespace kaminex::cli {
namespace {

// The session's code for a download it refused because of the local name.
constexpr int kNameNotAllowed = 553;

struct TRemoteTarget {
  std::string dir;   // in the server's name code
  std::string name;  // "" when the path names a directory
};

// Splits the address's path; a path ending in "/" (or none) names a directory.
std::optional<TRemoteTarget> RemoteTarget(const TCliTransfer& t, const std::string& path) {
  const std::optional<std::string> remote = t.ToRemote(path);
  if (!remote) return std::nullopt;
  if (remote->empty() || remote->back() == '/')
    return TRemoteTarget{NormalizeRemotePath(*remote), ""};
  const std::string normal = NormalizeRemotePath(*remote);
  std::string dir = RemoteDirPart(normal);
  if (dir.empty()) dir = ".";  // a name without a folder: where the login left us
  return TRemoteTarget{dir, RemoteNamePart(normal)};
}

struct TLocalTarget {
  std::string dir;  // the file system's bytes
  std::string name;
};

std::optional<TLocalTarget> LocalTarget(std::string path) {
  if (path.empty()) return std::nullopt;
  if (path.back() == '/' || DirectoryExists(path)) {
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    return TLocalTarget{path, ""};
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return TLocalTarget{".", path};
  return TLocalTarget{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Reads the options; exactly `count` words must remain.
std::optional<int> Prepare(const std::string& command, bool recursive,
                           const std::vector<std::string>& args, std::size_t count,
                           TTransferOptions& options, std::vector<std::string>& words,
                           const char* usage) {
  if (auto status = ReadTransferOptions(command, recursive, args, options, words)) {
    std::fprintf(stderr, "usage: kaminex-cli %s\n%s\n", usage, kTransferOptionsUsage);
    return status;
  }
  if (words.size() != count) {
    std::fprintf(stderr, "kaminex-cli %s: expected %zu arguments\nusage: kaminex-cli %s\n%s\n",
                 command.c_str(), count, usage, kTransferOptionsUsage);
    return 2;
  }
  return std::nullopt;
}

std::optional<TFtpUrl> Url(const std::string& command, const std::string& text) {
  std::string why;
  auto url = ParseFtpUrl(text, why);
  if (!url) std::fprintf(stderr, "kaminex-cli %s: %s\n", command.c_str(), why.c_str());
  return url;
}

// ---- get ----

constexpr const char* kGetUsage = "get [OPTIONS] URL LOCALPATH   download one file";

int RunGet(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("get", false, args, 2, options, words, kGetUsage)) return *status;
  const auto url = Url("get", words[0]);
  if (!url) return 2;
  TCliTransfer t("get", options, *url);
  const auto remote = RemoteTarget(t, url->Path);
  if (!remote || remote->name.empty()) return t.Fail("the address names no file: " + words[0]);
  auto local = LocalTarget(words[1]);
  if (!local) return t.Fail("no local path given");
  // Into a folder under the remote name; the session refuses names that would leave it.
  if (local->name.empty()) local->name = t.ToLocal(remote->name);
  const std::string localPath = local->dir + "/" + local->name;
  const bool existed = FileExists(localPath);
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  int result = -1;
  s.OnDownloadDone = [&](TActFTP*, const std::string&, int error) { result = error; };
  s.RemoteDir = remote->dir == "." ? s.CurrentDir : remote->dir;
  s.RemoteName = remote->name;
  s.LocalDir = local->dir;
  s.LocalName = local->name;
  s.Binary = !options.Ascii;
  s.ActionText = "GetFile ";
  if (options.Resume && existed) {
    s.Resume = 1;
    s.LocalSize = std::to_string(FileSizeOf(localPath));
  }
  s.BuildGet();
  const bool ran = t.Run();
  const bool ok = ran && result == 0 && !s.Aborted;
  int status = 0;
  if (!ok) {
    const bool refusedHere = result == kNameNotAllowed && t.ServerReply().rfind("553", 0) != 0;
    status =
        refusedHere ? t.Fail(t.LastMessage()) : t.FailWithReply("cannot download " + url->Path);
    // A refused RETR leaves the file it created empty.
    if (!existed && FileSizeOf(localPath) == 0) DeleteFile(localPath);
  }
  t.Close();
  return status;
}

// ---- put ----

constexpr const char* kPutUsage = "put [OPTIONS] LOCALPATH URL   upload one file";

int RunPut(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("put", false, args, 2, options, words, kPutUsage)) return *status;
  const auto url = Url("put", words[1]);
  if (!url) return 2;
  TCliTransfer t("put", options, *url);
  const auto local = LocalTarget(words[0]);
  if (!local || local->name.empty() || !FileExists(local->dir + "/" + local->name))
    return t.Fail("no such local file: " + words[0]);
  auto remote = RemoteTarget(t, url->Path);
  if (!remote) return t.Fail(t.NoServerFormText(url->Path));
  if (remote->name.empty()) {
    std::string character;
    const auto name = t.ToRemote(local->name, &character);
    if (!name) return t.Fail(UnmappableNameText(local->name, character));
    remote->name = *name;
  }
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  int result = -1;
  s.OnUploadDone = [&](TActFTP*, const std::string&, int error) { result = error; };
  s.RemoteDir = remote->dir == "." ? s.CurrentDir : remote->dir;
  s.RemoteName = remote->name;
  s.LocalDir = local->dir;
  s.LocalName = local->name;
  s.LocalSize = std::to_string(FileSizeOf(local->dir + "/" + local->name));
  s.Binary = !options.Ascii;
  s.Resume = options.Resume ? 1 : 0;
  // A fresh listing of the target, so that resuming sees the file as it is now.
  s.ActionText = "PutFile RefreshNodeData ";
  s.BuildPut();
  const bool ran = t.Run();
  const int status =
      ran && result == 0 && !s.Aborted ? 0 : t.FailWithReply("cannot upload to " + url->Path);
  t.Close();
  return status;
}

// ---- ls ----

constexpr const char* kLsUsage =
    "ls [OPTIONS] URL   list a directory: Kind, Name, Size, Date, Attr, Owner, Group, Ext,\n"
    "      LinkTo, tab-separated, the name shown in the terminal's code";

int RunLs(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("ls", false, args, 1, options, words, kLsUsage)) return *status;
  const auto url = Url("ls", words[0]);
  if (!url) return 2;
  TCliTransfer t("ls", options, *url);
  const auto dir = t.ToRemote(url->Path);
  if (!dir) return t.Fail(t.NoServerFormText(url->Path));
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  bool listed = false;
  s.OnListDone = [&](TActFTP*, int error, bool) { listed = error == 0; };
  s.RemoteDir = dir->empty() ? s.CurrentDir : NormalizeRemotePath(*dir);
  s.ActionText = "RefreshNodeData";
  s.BuildList(true);
  if (!t.Run() || !listed) {
    const int status = t.FailWithReply("cannot list " + s.RemoteDir);
    t.Close();
    return status;
  }
  std::string out;
  for (const TremoteFileData& e : s.Listing) {
    out += std::to_string(e.Kind) + "\t" + t.ToDisplay(std::string(e.Name()));
    for (std::string_view field :
         {e.Size(), e.Date(), e.Attr(), e.Owner(), e.Group(), e.Ext(), e.LinkTo()}) {
      out += '\t';
      out += field;
    }
    out += '\n';
  }
  t.Close();
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return t.Fail("cannot write the output");
  return 0;
}

// ---- mkdir ----

constexpr const char* kMkdirUsage = "mkdir [OPTIONS] URL   make a remote directory";

int RunMkdir(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("mkdir", false, args, 1, options, words, kMkdirUsage)) return *status;
  const auto url = Url("mkdir", words[0]);
  if (!url) return 2;
  TCliTransfer t("mkdir", options, *url);
  const auto path = t.ToRemote(url->Path);
  if (!path) return t.Fail(t.NoServerFormText(url->Path));
  if (NormalizeRemotePath(*path) == "/")
    return t.Fail("the address names no directory to make: " + words[0]);
  const std::string full = NormalizeRemotePath(*path);
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  int code = -1;
  s.OnMkdDone = [&](TActFTP*, int c) { code = c; };
  s.RemoteDir = RemoteDirPart(full).empty() ? s.CurrentDir : RemoteDirPart(full);
  s.RemoteName = RemoteNamePart(full);
  s.ActionText = "";
  s.BuildMkd();
  bool ok = t.Run() && code == 0;
  // The session takes a refusal as "there already"; here it must really be there.
  if (ok && s.Engine().ReplyCode() != 257) {
    int changed = -1;
    s.OnDirChanged = [&](TActFTP*, int error) { changed = error; };
    s.RemoteDir = full[0] == '/' ? full : s.CurrentDir + "/" + full;
    s.BuildCwd(true);
    ok = t.Run() && changed == 0;
  }
  const int status = ok ? 0 : t.FailWithReply("cannot make " + url->Path);
  t.Close();
  return status;
}

// ---- rm ----

constexpr const char* kRmUsage =
    "rm [OPTIONS] [-r] URL   delete a remote file, or with -r a directory and all below it";

int RunRm(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("rm", true, args, 1, options, words, kRmUsage)) return *status;
  const auto url = Url("rm", words[0]);
  if (!url) return 2;
  TCliTransfer t("rm", options, *url);
  const auto path = t.ToRemote(url->Path);
  if (!path) return t.Fail(t.NoServerFormText(url->Path));
  if (NormalizeRemotePath(*path) == "/")
    return t.Fail("the address names nothing to delete: " + words[0]);
  const std::string full = NormalizeRemotePath(*path);
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  const std::string parent = RemoteDirPart(full).empty() ? s.CurrentDir : RemoteDirPart(full);
  const std::string name = RemoteNamePart(full);
  int failures = 0;
  bool targetGone = false;
  s.OnDeleteDone = [&](TActFTP* sender, int error) {
    if (error != 0) {
      ++failures;
      t.FailWithReply("cannot delete " + t.ToDisplay(sender->RemoteName));
    } else if (sender->RemoteName == name &&
               NormalizeRemotePath(sender->RemoteDir) == NormalizeRemotePath(parent)) {
      targetGone = true;
    }
  };
  if (options.Recursive) {
    s.RemoteDir = full[0] == '/' ? full : parent + "/" + full;
    s.ActionText = "DeleDir";
  } else {
    s.RemoteDir = parent;
    s.RemoteName = name;
    s.ActionText = "DeleFile";
  }
  s.BuildDelete();
  const bool ran = t.Run();
  int status = 0;
  if (!ran || failures > 0 || !targetGone)
    status = failures > 0 ? 1 : t.FailWithReply("cannot delete " + url->Path);
  t.Close();
  return status;
}

// ---- quote ----

constexpr const char* kQuoteUsage =
    "quote [OPTIONS] URL COMMAND   send one raw command (in the directory of the address's\n"
    "      path, when it has one) and print the server's reply";

int RunQuote(const std::vector<std::string>& args) {
  TTransferOptions options;
  std::vector<std::string> words;
  if (auto status = Prepare("quote", false, args, 2, options, words, kQuoteUsage)) return *status;
  const auto url = Url("quote", words[0]);
  if (!url) return 2;
  TCliTransfer t("quote", options, *url);
  const auto dir = t.ToRemote(url->Path);
  const auto line = t.ToRemote(words[1]);
  if (!dir) return t.Fail(t.NoServerFormText(url->Path));
  if (!line) return t.Fail(t.NoServerFormText(words[1]));
  if (!t.Connect()) return 1;
  TActFTP& s = t.Session();
  int result = -1;
  s.OnQuoteDone = [&](TActFTP*, int error) { result = error; };
  s.LocalName = *line;
  s.ActionText = "";
  const bool withCwd = !dir->empty();
  if (withCwd) s.RemoteDir = NormalizeRemotePath(*dir);
  s.BuildQuote(withCwd);
  const bool ran = t.Run();
  int status = 0;
  if (ran && result == 0)
    std::printf("%s\n", s.Engine().LastReply().c_str());
  else
    status = t.FailWithReply("command failed");
  t.Close();
  return status;
}

const bool registered = RegisterCliCommand({"get", kGetUsage, &RunGet}) &&
                        RegisterCliCommand({"put", kPutUsage, &RunPut}) &&
                        RegisterCliCommand({"ls", kLsUsage, &RunLs}) &&
                        RegisterCliCommand({"mkdir", kMkdirUsage, &RunMkdir}) &&
                        RegisterCliCommand({"rm", kRmUsage, &RunRm}) &&
                        RegisterCliCommand({"quote", kQuoteUsage, &RunQuote});

}  // namespace
}  // namespace kaminex::cli
