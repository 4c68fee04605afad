// kaminex-cli get, put, ls, mkdir, rm and quote: one session, driven end to end by the same
// session and executor as the program.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "app/cli/TransferSession.h"
#include "platform/FileSystem.h"
#include "textconv/DateText.h"
#include "textconv/RemotePath.h"

namespace kaminex::cli {
namespace {

// The session's code for a download it refused because of the local name.
constexpr int kNameNotAllowed = 553;

// A remote path of an address split into folder and name; dir "" is the login directory.
struct TRemoteTarget {
  std::string dir;   // in the server's name code, relative to the login directory or from "/"
  std::string name;  // "" when the path names a directory
};

// Splits at the last slash. "pub/a.txt" gives {"pub", "a.txt"}. "/a.txt" gives {"/", "a.txt"},
// which keeps the root. "a.txt" gives {"", "a.txt"}, meaning the login directory. An empty path,
// or one ending in '/', is kept whole as the folder with an empty name.
TRemoteTarget SplitRemote(std::string path) {
  if (path.empty() || path.back() == '/') return {path, ""};
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

struct TLocalTarget {
  std::string dir;  // the file system's bytes
  std::string name;
};

// Returns nullopt only for an empty path. A path ending in '/' or naming an existing directory
// becomes a folder with an empty name. Otherwise it splits at the last slash as SplitRemote does,
// except that a bare name gets the folder ".": "x.bin" gives {".", "x.bin"}.
std::optional<TLocalTarget> LocalTarget(std::string path) {
  if (path.empty()) return std::nullopt;
  if (path.back() == '/' || DirectoryExists(path)) {
    // Trailing slashes are stripped but never the last character, so "out//" becomes "out" and "/"
    // stays "/".
    while (path.size() > 1 && path.back() == '/')
      path.pop_back();
    return TLocalTarget{path, ""};
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return TLocalTarget{".", path};
  return TLocalTarget{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// ";type=a" and ";type=i" choose the mode as --ascii does; ";type=d" names a listing.
std::optional<int> TakeTypeCode(const std::string& command, const TFtpAddress& address,
                                TTransferOptions& options) {
  // Only 'a' and 'i' change the mode, so either one overrides --ascii. Any other letter leaves the
  // option as the command line set it.
  if (address.Type == 'a') options.Ascii = true;
  if (address.Type == 'i') options.Ascii = false;
  // ls accepts ";type=d" and changes nothing. Every other command refuses it with the usage status
  // before any connection is made.
  if (address.Type == 'd' && command != "ls")
    return UsageError(command, ";type=d names a listing: " + address.Masked());
  return std::nullopt;
}

// Loops until every byte is out, moving the pointer past each short write and retrying a write
// that a signal interrupted. It returns false on an error or a zero-byte write, and leaves errno
// as that call set it for the caller's message.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Hands a file that is still being written on to standard output, as far as it has come.
class TStdoutFeed {
 public:
  explicit TStdoutFeed(std::string path) : path_(std::move(path)) {}
  ~TStdoutFeed() {
    if (fd_ >= 0) ::close(fd_);
  }
  int Error() const { return error_; }
  // False when standard output refused the data (the reason in Error()).
  bool Pump() {
    // The file is opened on the first Pump that finds it, because the download creates it only
    // once data starts. The descriptor then stays open, so each later Pump continues from the
    // offset where the previous one stopped.
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return true;  // nothing has arrived yet
    char buffer[65536];
    for (;;) {
      // Reading to end of file only reaches the end of what has been written so far. The next Pump
      // picks up more as the download grows the file.
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return true;
      if (!WriteAll(STDOUT_FILENO, buffer, static_cast<std::size_t>(n))) {
        // This is the errno left by the failed write inside WriteAll; the caller turns it into the
        // message.
        error_ = errno;
        return false;
      }
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
};

// Copies all of standard input into a new file created with mode 0600. O_EXCL makes the open fail
// if the name already exists. A read error still falls through to close. The result is true only
// if the whole copy and the close both succeeded, and the caller reports errno on false.
bool CopyStdinTo(const std::string& path) {
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
      ok = false;
      break;
    }
  }
  return ::close(out) == 0 && ok;
}

// ---- get ----

struct TGetArgs {
  TTransferOptions options;
  std::string url, local;
};

// Options and address are checked before connecting. After the log-in, the typed path is converted
// into the server's name code and split, and one get reservation is queued and waited for. With
// LOCAL "-", the file goes to "stdout" in the private temporary folder and is streamed to standard
// output as it grows. Returns 0 on success, otherwise the usage status or 1.
int RunGet(TGetArgs& a) {
  if (auto status = CheckTransferOptions("get", a.options)) return *status;
  const auto address = ReadAddress("get", a.url);
  if (!address) return kUsageStatus;
  if (auto status = TakeTypeCode("get", *address, a.options)) return *status;
  if (address->NamesDirectory())
    return UsageError("get", "the address names no file: " + address->Masked());
  // There is no local file whose size could be sent as the restart offset, so --resume cannot
  // combine with "-".
  const bool toStdout = a.local == "-";
  if (toStdout && a.options.Resume)
    return UsageError("get", "--resume needs a local file, not standard output");

  TCliTransfer t("get", a.options, *address);
  // Logged in first: "auto" learns the server's name code there.
  if (!t.Connect()) return 1;
  const auto remotePath = t.AddressToRemote(address->LoginPath());
  if (!remotePath) return t.Fail(t.NoServerFormText(address->LoginPath()));
  const TRemoteTarget remote = SplitRemote(*remotePath);
  std::optional<TLocalTarget> local;
  if (toStdout) {
    // An empty TempDir means creating the temporary folder failed when the transfer object was
    // built.
    if (t.TempDir().empty()) return t.Fail("cannot make a temporary folder");
    local = TLocalTarget{t.TempDir(), "stdout"};
  } else {
    local = LocalTarget(a.local);
  }
  if (!local) return t.Fail("no local path given");
  // Into a folder under the remote name; the session refuses names that would leave it.
  if (local->name.empty()) local->name = t.ToLocal(remote.name);
  const std::string localPath = local->dir + "/" + local->name;
  // Taken before the transfer, so a failure below deletes only a file this run created, and
  // --resume restarts only when a partial file is there.
  const bool existed = FileExists(localPath);

  TActFTP& s = t.Session();
  // Stays -1 unless a DownloadDone event arrives, and -1 counts as failure in the success test
  // below.
  int result = -1;
  TSubscription done = t.Sessions().Subscribe([&](const TSessionEvent& e) {
    if (e.Kind == TSessionEventKind::DownloadDone) result = e.Error;
  });
  TActParams p;
  // A relative remote folder is joined to the login directory by FromLogin before normalizing, so
  // the plan gets a full path where the login directory is known.
  p.RemoteDir = NormalizeRemotePath(t.FromLogin(remote.dir));
  p.RemoteName = remote.name;
  p.LocalDir = local->dir;
  p.LocalName = local->name;
  p.Binary = !a.options.Ascii;
  p.ActionText = "GetFile ";
  // LocalSize carries the existing file's byte count as text. For example, a 4096-byte partial
  // file asks the server to continue from offset 4096.
  if (a.options.Resume && existed) {
    p.Resume = 1;
    p.LocalSize = std::to_string(FileSizeOf(localPath));
  }
  TNewReservation reservation;
  reservation.Kind = bkGetFile;
  reservation.Records = PlanGet(p, s.PlanContext());
  reservation.Description = p.Binary ? "バイナリ " : "テキスト ";
  reservation.Columns.Caption = local->name;
  TStdoutFeed feed(localPath);
  bool stdoutFailed = false;
  // Runs on every progress event. Once a pump fails, stdoutFailed stays true, and the ||
  // short-circuit skips all later pumps.
  if (toStdout) t.OnProgress = [&](std::int64_t) { stdoutFailed = stdoutFailed || !feed.Pump(); };
  // Total -1 marks the size as unknown. A "150 … (N bytes)" reply seen in StatusLine may fill it
  // in later.
  t.Progress().Start(t.ToDisplay(remote.name), -1);
  const bool ran = t.RunReservation(std::move(reservation));
  // Success needs three things: the queue ran, DownloadDone reported error 0, and the session was
  // not aborted.
  const bool ok = ran && result == 0 && !s.Aborted;
  // A last pump sends whatever arrived after the final progress event, including the whole file
  // when no progress event came.
  if (toStdout) stdoutFailed = stdoutFailed || !feed.Pump();
  int status = 0;
  if (!ok) {
    // A 553 result whose server reply does not begin with "553" was raised by the session over the
    // local name. Its own logged message is then more precise than the server's last reply.
    const bool refusedHere = result == kNameNotAllowed && t.ServerReply().rfind("553", 0) != 0;
    status = refusedHere ? t.Fail(t.LastMessage())
                         : t.FailWithReply("cannot download " + address->Masked());
    // A refused RETR leaves the file it created empty.
    if (!existed && FileSizeOf(localPath) == 0) DeleteFile(localPath);
  } else if (stdoutFailed) {
    // The download itself succeeded, but streaming it to standard output did not. The status is 1
    // with the write error's text.
    status = t.Fail(std::string("cannot write to standard output: ") + std::strerror(feed.Error()));
  } else {
    t.Progress().Finish();
  }
  t.Close();
  return status;
}

// The arguments live in a shared_ptr that the returned runner captures. The values CLI11 writes
// while parsing are therefore still alive when the runner is called later.
CliRunner SetupGet(CLI::App& app) {
  auto a = std::make_shared<TGetArgs>();
  AddTransferOptions(app, a->options);
  app.add_flag("--resume", a->options.Resume, "continue a partial local file (REST)");
  app.add_option("URL", a->url, "the file to download")->required();
  app.add_option("LOCAL", a->local, "local file or folder; - writes to standard output")
      ->required();
  return [a] { return RunGet(*a); };
}

// ---- put ----

struct TPutArgs {
  TTransferOptions options;
  std::string local, url;
};

// Unlike get, the local side is settled before connecting, so a missing file or unreadable
// standard input fails without a log-in. When the address names a folder, the remote name is the
// local name converted into the server's name code.
int RunPut(TPutArgs& a) {
  if (auto status = CheckTransferOptions("put", a.options)) return *status;
  const auto address = ReadAddress("put", a.url);
  if (!address) return kUsageStatus;
  if (auto status = TakeTypeCode("put", *address, a.options)) return *status;
  const bool fromStdin = a.local == "-";
  // Standard input has no name of its own, so the address must end in a file name.
  if (fromStdin && address->NamesDirectory())
    return UsageError("put", "standard input needs a file name in the address");
  if (fromStdin && a.options.Resume)
    return UsageError("put", "--resume needs a local file, not standard input");

  TCliTransfer t("put", a.options, *address);
  std::optional<TLocalTarget> local;
  if (fromStdin) {
    if (t.TempDir().empty()) return t.Fail("cannot make a temporary folder");
    local = TLocalTarget{t.TempDir(), "stdin"};
    // Standard input is read completely into a file first, so its size is known for LocalSize and
    // for the progress total.
    if (!CopyStdinTo(local->dir + "/" + local->name))
      return t.Fail(std::string("cannot read standard input: ") + std::strerror(errno));
  } else {
    local = LocalTarget(a.local);
    // Refused when the path is empty, names a directory (empty name), or names something
    // FileExists does not find.
    if (!local || local->name.empty() || !FileExists(local->dir + "/" + local->name))
      return t.Fail("no such local file: " + a.local);
  }
  if (!t.Connect()) return 1;
  const auto remotePath = t.AddressToRemote(address->LoginPath());
  if (!remotePath) return t.Fail(t.NoServerFormText(address->LoginPath()));
  TRemoteTarget remote = SplitRemote(*remotePath);
  if (remote.name.empty()) {
    std::string character;
    // When conversion fails, character receives the piece that has no form in the server's code,
    // and the message names it.
    const auto name = t.ToRemote(local->name, &character);
    if (!name) return t.Fail(UnmappableNameText(local->name, character));
    remote.name = *name;
  }

  TActFTP& s = t.Session();
  int result = -1;
  TSubscription done = t.Sessions().Subscribe([&](const TSessionEvent& e) {
    if (e.Kind == TSessionEventKind::UploadDone) result = e.Error;
  });
  // The same byte count goes into LocalSize and into the progress bar's total, so put's bar shows
  // a percentage from the start.
  const std::int64_t size = FileSizeOf(local->dir + "/" + local->name);
  TActParams p;
  p.RemoteDir = NormalizeRemotePath(t.FromLogin(remote.dir));
  p.RemoteName = remote.name;
  p.LocalDir = local->dir;
  p.LocalName = local->name;
  p.LocalSize = std::to_string(size);
  p.Binary = !a.options.Ascii;
  p.Resume = a.options.Resume ? 1 : 0;
  // A fresh listing of the target, so that resuming sees the file as it is now.
  p.ActionText = "PutFile RefreshNodeData ";
  TNewReservation reservation;
  reservation.Kind = bkPutFile;
  reservation.Records = PlanPut(p, s.PlanContext());
  reservation.Description = p.Binary ? "バイナリ " : "テキスト ";
  reservation.Columns.Caption = local->name;
  // With standard input the local name is only "stdin", so the bar shows the remote name instead.
  t.Progress().Start(fromStdin ? t.ToDisplay(remote.name) : local->name, size);
  const bool ran = t.RunReservation(std::move(reservation));
  int status = 0;
  // Success uses the same three conditions as get. No local cleanup is needed on failure because
  // nothing local was written except the standard-input copy.
  if (ran && result == 0 && !s.Aborted)
    t.Progress().Finish();
  else
    status = t.FailWithReply("cannot upload to " + address->Masked());
  t.Close();
  return status;
}

CliRunner SetupPut(CLI::App& app) {
  auto a = std::make_shared<TPutArgs>();
  AddTransferOptions(app, a->options);
  app.add_flag("--resume", a->options.Resume, "append the rest of a partial remote file (APPE)");
  app.add_option("LOCAL", a->local, "local file; - reads standard input")->required();
  app.add_option("URL", a->url, "remote file, or folder ending in / to keep the local name")
      ->required();
  return [a] { return RunPut(*a); };
}

// ---- ls ----

struct TLsArgs {
  TTransferOptions options;
  std::string url;
  bool tsv = false;
};

// Any kind other than directory or link shows as '-'.
char KindLetter(std::int32_t kind) {
  return kind == rkDirectory ? 'd' : kind == rkLink ? 'l' : '-';
}

// "2026/12/12 13:23" -> "2026-12-12 13:23"; a date without a time of day has none.
std::string IsoDate(std::string_view text) {
  // Returns "" when the text cannot be read as a date. Only the text's own ':' decides whether a
  // time of day is printed, so "2026/12/12" never gains "00:00". Seconds are always dropped.
  const TDateRead read = ReadDateText(text);
  if (read.notRead) return "";
  int year, month, day, hour, minute, second;
  DecodeDateTime(read.value, year, month, day, hour, minute, second);
  char out[32];
  if (text.find(':') == std::string_view::npos)
    std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
  else
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
  return out;
}

// One line per entry: type letter, size, date, name (and a link's target), in columns.
std::string ReadableListing(const TCliTransfer& t, const TremoteFileList& entries) {
  // The width is the longest raw size text, with an unknown size counting as the single character
  // "?". Sizes "5" and "12345" give width 5.
  std::size_t sizeWidth = 1;
  for (const TremoteFileData& e : entries)
    sizeWidth = std::max(sizeWidth, e.Size() == UnknownSize ? 1 : e.Size().size());
  std::string out;
  for (const TremoteFileData& e : entries) {
    const std::string size = e.Size() == UnknownSize ? "?" : t.ToDisplay(std::string(e.Size()));
    std::string date = IsoDate(e.Date());
    // Padded or cut to 16 characters, the length of "YYYY-MM-DD hh:mm". Names start in the same
    // column whether the date is empty, a day only, or a day and time.
    date.resize(16, ' ');
    out += KindLetter(e.Kind);
    out += ' ';
    // Right-aligns the size. The guard keeps the unsigned subtraction from wrapping when the shown
    // size is wider than the computed width.
    out += std::string(sizeWidth > size.size() ? sizeWidth - size.size() : 0, ' ') + size;
    out += ' ' + date + ' ' + t.ToDisplay(std::string(e.Name()));
    if (e.Kind == rkLink && !e.LinkTo().empty())
      out += " -> " + t.ToDisplay(std::string(e.LinkTo()));
    out += '\n';
  }
  return out;
}

// The old form for scripts: Kind, Name, Size, Date, Attr, Owner, Group, Ext, LinkTo.
std::string TsvListing(const TCliTransfer& t, const TremoteFileList& entries) {
  std::string out;
  for (const TremoteFileData& e : entries) {
    // Kind is printed as its number. All eight text fields pass through ToDisplay, so each row has
    // exactly nine tab-separated columns even when a field is empty.
    out += std::to_string(e.Kind);
    for (std::string_view field :
         {e.Name(), e.Size(), e.Date(), e.Attr(), e.Owner(), e.Group(), e.Ext(), e.LinkTo()}) {
      out += '\t';
      out += t.ToDisplay(std::string(field));  // a tab in a name shows as \x09
    }
    out += '\n';
  }
  return out;
}

// Lists through a single RefreshNodeData plan. listed becomes true only when OnListDone reports
// error 0, so a run that ends without a listing still fails. The connection is closed before
// printing, and a short fwrite or failed flush gives status 1.
int RunLs(TLsArgs& a) {
  if (auto status = CheckTransferOptions("ls", a.options)) return *status;
  const auto address = ReadAddress("ls", a.url);
  if (!address) return kUsageStatus;
  if (auto status = TakeTypeCode("ls", *address, a.options)) return *status;
  TCliTransfer t("ls", a.options, *address);
  if (!t.Connect()) return 1;
  const auto dir = t.AddressToRemote(address->LoginPath());
  if (!dir) return t.Fail(t.NoServerFormText(address->LoginPath()));
  TActFTP& s = t.Session();
  bool listed = false;
  // The last listing reported wins. The plan asks for one, so this is the listing of the target
  // folder.
  s.OnListDone = [&](TActFTP*, int error, bool) { listed = error == 0; };
  TActParams p;
  p.RemoteDir = NormalizeRemotePath(t.FromLogin(*dir));
  p.ActionText = "RefreshNodeData";
  if (!t.Run(PlanList(p, true, s.PlanContext())) || !listed) {
    const int status = t.FailWithReply("cannot list " + t.ToDisplay(p.RemoteDir));
    t.Close();
    return status;
  }
  // The listing is read from the session after the run and formatted before Close.
  const std::string out = a.tsv ? TsvListing(t, s.Listing) : ReadableListing(t, s.Listing);
  t.Close();
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
    return t.Fail(std::string("cannot write the output: ") + std::strerror(errno));
  return 0;
}

CliRunner SetupLs(CLI::App& app) {
  auto a = std::make_shared<TLsArgs>();
  AddTransferOptions(app, a->options);
  app.add_flag("--tsv", a->tsv,
               "tab-separated for scripts: Kind (0 file, 1 folder, 2 link), Name, Size, Date, "
               "Attr, Owner, Group, Ext, LinkTo");
  app.add_option("URL", a->url, "the folder to list")->required();
  return [a] { return RunLs(*a); };
}

// ---- mkdir ----

struct TOneUrlArgs {
  TTransferOptions options;
  std::string url;
};

// The typed path is checked before connecting: after normalization, a path that SplitRemote leaves
// with no final name is refused. After the run, any MKD reply code other than 257 is verified by
// changing into the new directory.
int RunMkdir(TOneUrlArgs& a) {
  if (auto status = CheckTransferOptions("mkdir", a.options)) return *status;
  const auto address = ReadAddress("mkdir", a.url);
  if (!address) return kUsageStatus;
  const std::string typed = address->LoginPath();
  if (typed.empty() || SplitRemote(NormalizeRemotePath(typed)).name.empty())
    return UsageError("mkdir", "the address names no directory to make: " + address->Masked());
  TCliTransfer t("mkdir", a.options, *address);
  if (!t.Connect()) return 1;
  const auto path = t.AddressToRemote(typed);
  if (!path) return t.Fail(t.NoServerFormText(typed));
  const TRemoteTarget target = SplitRemote(NormalizeRemotePath(*path));
  TActFTP& s = t.Session();
  int code = -1;
  int mkdReplyCode = 0;
  std::string mkdReply;
  // Copies the reply code and text when MKD ends, before any later command can replace the
  // engine's last reply.
  s.OnMkdDone = [&](TActFTP* sender, int c) {
    code = c;
    mkdReplyCode = sender->Engine().ReplyCode();
    mkdReply = sender->Engine().LastReply();
  };
  std::string step;  // a failed change into the parent is named as such
  // Set before every action. A CWD records its target, and any other action clears it. If the run
  // stops at changing into the parent, step names that folder.
  s.OnBeforeAction = [&](TActFTP*, TActRec& rec, bool&) {
    step = rec.Kind == akCwd || rec.Kind == akCwdStep
               ? ": cannot change to " +
                     t.ToDisplay(rec.TargetDir.empty() ? rec.RemoteDir : rec.TargetDir)
               : "";
  };
  const std::string what = "cannot make " + address->Masked();
  const std::string parent = NormalizeRemotePath(t.FromLogin(target.dir));
  TActParams p;
  p.RemoteDir = parent;
  p.RemoteName = target.name;
  bool ok = t.Run(PlanMkd(p, s.PlanContext())) && code == 0;
  int status = 0;
  if (!ok) {
    // The step is added only when MKD produced no reply. Otherwise FailWithReply adds the server's
    // reply, which already explains the refusal.
    status = t.FailWithReply(what + (mkdReply.empty() ? step : ""));
  } else if (mkdReplyCode != 257) {
    // The session takes a refusal as "there already"; here it must really be there, and
    // when it is not, the refusal of MKD is the reason, not the failed check.
    int changed = -1;
    // Removed so the verifying CWD does not rewrite step after MKD has been recorded.
    s.OnBeforeAction = nullptr;
    s.OnDirChanged = [&](TActFTP*, int error) { changed = error; };
    // Joins with exactly one slash: parent "/" and "x" give "/x", and parent "/pub" and "x" give
    // "/pub/x".
    p.RemoteDir = parent + (parent.back() == '/' ? "" : "/") + target.name;
    // The directory counts as made only when the CWD plan runs and OnDirChanged reports 0.
    // Otherwise MKD's own reply text becomes the message.
    if (!t.Run(PlanCwd(p, true, s.PlanContext())) || changed != 0)
      status = t.Fail(what + ": " + t.ToDisplay(mkdReply));
  }
  t.Close();
  return status;
}

CliRunner SetupMkdir(CLI::App& app) {
  auto a = std::make_shared<TOneUrlArgs>();
  AddTransferOptions(app, a->options);
  app.add_option("URL", a->url, "the directory to make (its parent must exist)")->required();
  return [a] { return RunMkdir(*a); };
}

// ---- rm ----

struct TRmArgs {
  TTransferOptions options;
  std::string url;
};

// Deletes one file, or with --recursive a directory through a DeleDir plan. Failures are reported
// as they happen in OnDeleteDone and OnListDone, so a recursive run names every item it could not
// delete. If nothing failed but the target itself was never reported deleted, one final message is
// printed.
int RunRm(TRmArgs& a) {
  if (auto status = CheckTransferOptions("rm", a.options)) return *status;
  const auto address = ReadAddress("rm", a.url);
  if (!address) return kUsageStatus;
  const std::string typed = address->LoginPath();
  if (typed.empty() || SplitRemote(NormalizeRemotePath(typed)).name.empty())
    return UsageError("rm", "the address names nothing to delete: " + address->Masked());
  TCliTransfer t("rm", a.options, *address);
  if (!t.Connect()) return 1;
  const auto path = t.AddressToRemote(typed);
  if (!path) return t.Fail(t.NoServerFormText(typed));
  const TRemoteTarget target = SplitRemote(NormalizeRemotePath(*path));
  TActFTP& s = t.Session();
  const std::string parent = NormalizeRemotePath(t.FromLogin(target.dir));
  // The full target path, joined with exactly one slash, is what a recursive delete starts from.
  const std::string full = parent + (parent.back() == '/' ? "" : "/") + target.name;
  // What the session works on now, so that a failure names the file or folder it hit.
  std::string step;
  // A snapshot of MessageCount taken before each action. A higher count in OnDeleteDone shows the
  // session logged its own message during that deletion.
  int messagesBefore = 0;
  s.OnBeforeAction = [&](TActFTP*, TActRec& rec, bool&) {
    messagesBefore = t.MessageCount();
    const std::string where = rec.RemoteDir + (rec.RemoteDir.ends_with('/') ? "" : "/");
    if (rec.Kind == akDele)
      step = "cannot delete " + t.ToDisplay(where + rec.RemoteName);
    else if (rec.Kind == akRmd)
      step = "cannot remove the directory " + t.ToDisplay(where + rec.RemoteName);
    else if (rec.Kind == akCwd || rec.Kind == akCwdStep)
      step =
          "cannot change to " + t.ToDisplay(rec.TargetDir.empty() ? rec.RemoteDir : rec.TargetDir);
    else if (rec.Kind == akListFetch)
      step = "cannot list " + t.ToDisplay(rec.RemoteDir);
  };
  int failures = 0;
  bool targetGone = false;
  // Counts and reports each failing deletion. targetGone is set only for a successful deletion of
  // the target itself, matched on its name and its normalized parent folder, not for files deleted
  // below it.
  s.OnDeleteDone = [&](TActFTP* sender, int error) {
    if (error != 0) {
      ++failures;
      // The session's own message when it stopped the deletion (a link loop, too deep).
      if (t.MessageCount() > messagesBefore)
        t.Fail(t.LastMessage());
      else
        t.FailWithReply(step);
    } else if (sender->LastAction().RemoteName == target.name &&
               NormalizeRemotePath(sender->LastAction().RemoteDir) == parent) {
      targetGone = true;
    }
  };
  bool listFailed = false;
  s.OnListDone = [&](TActFTP*, int error, bool) {
    // Only the first listing failure is printed; later ones still leave the status at 1.
    if (error != 0 && !listFailed) {
      listFailed = true;
      t.FailWithReply(step.empty() ? "cannot list " + address->Masked() : step);
    }
  };
  TActParams p;
  // A recursive delete is given the directory's full path. A single file is given its parent
  // folder and name.
  if (a.options.Recursive) {
    p.RemoteDir = full;
    p.ActionText = "DeleDir";
  } else {
    p.RemoteDir = parent;
    p.RemoteName = target.name;
    p.ActionText = "DeleFile";
  }
  const bool ran = t.Run(PlanDelete(p, s.PlanContext()));
  int status = 0;
  // The handlers already printed every failure, so only the status is set here and no second
  // message appears.
  if (failures > 0 || listFailed)
    status = 1;
  else if (!ran || !targetGone)
    status = t.FailWithReply(step.empty() ? "cannot delete " + address->Masked() : step);
  t.Close();
  return status;
}

CliRunner SetupRm(CLI::App& app) {
  auto a = std::make_shared<TRmArgs>();
  AddTransferOptions(app, a->options);
  app.add_flag("-r,--recursive", a->options.Recursive,
               "delete a directory and everything below it (links as links)");
  app.add_option("URL", a->url, "the file (or with -r the directory) to delete")->required();
  return [a] { return RunRm(*a); };
}

// ---- quote ----

struct TQuoteArgs {
  TTransferOptions options;
  std::string url, command;
};

// The address path and the command are converted after Connect, because the "auto" name code is
// settled at log-in. The command is sent by a Quote plan, with a CWD first when the address has a
// path. Every line of its reply is captured by chaining onto the engine's OnCommand and OnResponse
// handlers.
int RunQuote(TQuoteArgs& a) {
  if (auto status = CheckTransferOptions("quote", a.options)) return *status;
  const auto address = ReadAddress("quote", a.url);
  if (!address) return kUsageStatus;
  TCliTransfer t("quote", a.options, *address);
  if (!t.Connect()) return 1;
  const auto dir = t.AddressToRemote(address->LoginPath());
  const auto line = t.ToRemote(a.command);
  if (!dir) return t.Fail(t.NoServerFormText(address->LoginPath()));
  if (!line) return t.Fail(t.NoServerFormText(a.command));
  TActFTP& s = t.Session();
  int result = -1;
  s.OnQuoteDone = [&](TActFTP*, int error) { result = error; };
  // The engine shows only the last line of a reply; every line goes to the user here. The
  // engine may outlive this function, so its handlers share what they collect.
  struct TReply {
    bool collecting = false;
    std::vector<std::string> lines;
  };
  const auto reply = std::make_shared<TReply>();
  TFtpClient& engine = s.Engine();
  // Calls the previous handler first, then starts collecting only when the outgoing command equals
  // the quoted line. Any other command, such as the CWD, turns collecting off and clears the
  // lines, so only the quoted command's reply remains.
  engine.OnCommand = [reply, line = *line, before = engine.OnCommand](TCustomFtpCli* sender,
                                                                      std::string& command) {
    if (before) before(sender, command);
    reply->collecting = command == line;
    reply->lines.clear();
  };
  // Appends each reply line while collecting, then hands the response on to the previous handler.
  engine.OnResponse = [reply, before = engine.OnResponse](TCustomFtpCli* sender) {
    if (reply->collecting) reply->lines.push_back(sender->LastReply());
    if (before) before(sender);
  };
  TActParams p;
  p.LocalName = *line;
  // An empty path means the login directory, where the session already is, so no CWD is planned.
  const bool withCwd = !dir->empty();
  if (withCwd) p.RemoteDir = NormalizeRemotePath(t.FromLogin(*dir));
  const bool ran = t.Run(PlanQuote(p, withCwd, s.PlanContext()));
  int status = 0;
  // The lines are copied and collecting is stopped here, because the handlers stay installed on an
  // engine that outlives this call.
  const std::vector<std::string> lines = reply->lines;
  reply->collecting = false;
  // The reply goes to standard output only on success. On failure, every line except the last goes
  // to stderr, and FailWithReply then adds the server's reply itself.
  if (ran && result == 0 && !lines.empty()) {
    std::string out;
    for (const std::string& l : lines)
      out += t.ToDisplay(l) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
  } else {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      std::fprintf(stderr, "%s\n", t.ToDisplay(lines[i]).c_str());
    status = t.FailWithReply("command failed");
  }
  t.Close();
  return status;
}

CliRunner SetupQuote(CLI::App& app) {
  auto a = std::make_shared<TQuoteArgs>();
  AddTransferOptions(app, a->options);
  app.add_option("URL", a->url, "the server, with a path: the directory to send it in")->required();
  app.add_option("COMMAND", a->command, "the raw command; every line of the reply is printed")
      ->required();
  return [a] { return RunQuote(*a); };
}

// Runs during static initialization. The && chain stops registering at the first
// RegisterCliCommand that returns false.
const bool registered =
    RegisterCliCommand({"get", "download one file", &SetupGet}) &&
    RegisterCliCommand({"put", "upload one file", &SetupPut}) &&
    RegisterCliCommand({"ls", "list a remote directory", &SetupLs}) &&
    RegisterCliCommand({"mkdir", "make a remote directory", &SetupMkdir}) &&
    RegisterCliCommand({"rm", "delete a remote file, or with -r a directory tree", &SetupRm}) &&
    RegisterCliCommand({"quote", "send one raw command and print the server's reply", &SetupQuote});

}  // namespace
}  // namespace kaminex::cli
