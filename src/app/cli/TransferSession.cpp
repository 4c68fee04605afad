/*
 * Runs one FTP session for the command-line tool. TCliTransfer owns an event loop, a session hub
 * and a reservation queue. It logs in through Connect and carries out plans or reservations by
 * pumping the loop in WaitUntil until the session is idle, disconnected, refused, or silent past
 * --timeout. Main-session events feed the progress bar and, with --verbose, the protocol log on
 * stderr, while password prompts and certificate questions are answered from the terminal. A
 * per-process temporary folder holds session files and is removed at destruction and from
 * fatal-signal handlers. The shared transfer options, their checks and URL reading also live here.
 */
#include "app/cli/TransferSession.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>

#include <CLI/CLI.hpp>

#include "app/cli/CliCommand.h"
#include "app/cli/Netrc.h"
#include "engine/WinsockError.h"
#include "platform/ProgramDir.h"
#include "platform/SteadyClock.h"
#include "textconv/FingerprintText.h"
#include "textconv/SjisUnicode.h"
#include "transfer/SessionSettings.h"

namespace kaminex::cli {
namespace {

// "auto" is not among NameCodeWords(). It is appended to the allowed --name-code values and maps
// to kNameCodeAuto.
constexpr const char* kAutoNameCode = "auto";

// ---- the private temporary folder, removed also when a signal ends the process ----

char g_tempDir[4096];  // set once; read by the signal handler

// Async-signal-safe: raw directory reads and unlinkat, no allocation.
void RemoveTempDirNow() {
  // An empty first byte means no folder exists or it was already removed. A signal arriving after
  // the destructor's call then does nothing.
  if (g_tempDir[0] == '\0') return;
  const int fd = ::open(g_tempDir, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    alignas(8) char buffer[4096];
    for (;;) {
      // getdents64 is called directly because opendir and readdir may allocate, which a signal
      // handler must not do.
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        struct Entry {
          ino64_t ino;
          off64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        const auto* e = reinterpret_cast<const Entry*>(buffer + at);
        // "." and ".." are skipped; every other entry is unlinked.
        const bool dot =
            e->name[0] == '.' && (e->name[1] == '\0' || (e->name[1] == '.' && e->name[2] == '\0'));
        // Flags 0 remove non-directories only; the folder is expected to hold plain files.
        if (!dot) ::unlinkat(fd, e->name, 0);
        at += e->reclen;
      }
    }
    ::close(fd);
  }
  ::rmdir(g_tempDir);
  // Cleared so any later call returns at once.
  g_tempDir[0] = '\0';
}

// Restores the default action and raises the signal again, so the process still ends with that
// signal's status once the folder is gone.
void OnFatalSignal(int signal) {
  RemoveTempDirNow();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

constexpr std::string_view kTempPrefix = "kaminex-cli-";

// Folders "kaminex-cli-<pid>-XXXXXX" of this user whose process is gone (killed before it could
// clean up) are removed with the files in them.
void RemoveStaleTempDirs(const std::string& base) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), &::closedir);
  if (!dir) return;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(kTempPrefix)) continue;
    const std::string rest(name.substr(kTempPrefix.size()));
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    // The name must be the prefix, then a positive decimal pid, then '-'. For example,
    // "kaminex-cli-4321-aB3xYz" gives pid 4321.
    if (pid <= 0 || end == rest.c_str() || *end != '-') continue;
    // kill with signal 0 only probes. A folder is stale only when the pid does not exist (ESRCH).
    // A live process, or any other error such as EPERM for another user's process, keeps it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = base + "/" + std::string(name);
    struct stat st;
    // lstat does not follow a symbolic link. Only real directories owned by the current user are
    // emptied and removed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    std::unique_ptr<DIR, int (*)(DIR*)> inner(::opendir(path.c_str()), &::closedir);
    if (inner) {
      while (const dirent* f = ::readdir(inner.get())) {
        const std::string_view file = f->d_name;
        if (file != "." && file != "..") ::unlinkat(::dirfd(inner.get()), f->d_name, 0);
      }
    }
    ::rmdir(path.c_str());
  }
}

// Uses $TMPDIR when set and non-empty, else /tmp, and sweeps stale folders first. The pid in the
// name lets a later run recognize this folder if the process dies without cleaning up. Returns ""
// if mkdtemp fails or the path with its terminating zero would not fit g_tempDir; in that case no
// signal handlers are installed.
std::string MakeTempDir() {
  const char* env = std::getenv("TMPDIR");
  const std::string base = env && *env ? env : "/tmp";
  RemoveStaleTempDirs(base);
  std::string pattern =
      base + "/" + std::string(kTempPrefix) + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data()) || pattern.size() >= sizeof g_tempDir) return "";
  std::memcpy(g_tempDir, pattern.c_str(), pattern.size() + 1);
  // Installed only after g_tempDir holds the full path, so a handler never sees a half-copied
  // name.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
    std::signal(s, OnFatalSignal);
  return pattern;
}

bool IsAnonymous(const std::string& user) {
  return user == "anonymous" || user == "ftp";
}

std::optional<std::string> ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "150 Opening BINARY mode data connection for f (300000 bytes)." -> 300000.
std::int64_t AnnouncedSize(const std::string& line) {
  // Takes the last " bytes)" and the nearest '(' before it, and only digits may lie between them.
  // Empty parentheses, any other character, or a value that could overflow int64 give -1. "(12
  // bytes)" accumulates 1, then 12.
  const std::size_t end = line.rfind(" bytes)");
  if (end == std::string::npos) return -1;
  const std::size_t open = line.rfind('(', end);
  if (open == std::string::npos || open + 1 == end) return -1;
  std::int64_t size = 0;
  for (std::size_t i = open + 1; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9' || size > (INT64_MAX - 9) / 10) return -1;
    size = size * 10 + (line[i] - '0');
  }
  return size;
}

// A connection that failed, in the words Linux tools use for it (strerror's and getaddrinfo's);
// "" for failures the server explained itself.
std::string ConnectErrorText(int error) {
  // Only connection-level failures get text. Every other code returns "", so Attempt falls back to
  // the server's reply.
  switch (error) {
    case WSAECONNREFUSED:
      return "Connection refused";
    case WSAETIMEDOUT:
      return "Connection timed out";
    case WSAEHOSTUNREACH:
      return "No route to host";
    case WSAENETUNREACH:
      return "Network is unreachable";
    case WSAHOST_NOT_FOUND:
    case WSANO_DATA:
      return "Name or service not known";
    case WSATRY_AGAIN:
      return "Temporary failure in name resolution";
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return "Connection reset by peer";
    default:
      return "";
  }
}

}  // namespace

// ---- options ----

int TTransferOptions::NameCode() const {
  // Any word other than "auto" goes through NameCodeOfWord. A word it does not know becomes
  // TNameCode::None.
  if (NameCodeWord == kAutoNameCode) return kNameCodeAuto;
  return static_cast<int>(NameCodeOfWord(NameCodeWord).value_or(TNameCode::None));
}

TSessionSettings TTransferOptions::SessionSettings(const TFtpAddress& address) const {
  TSessionSettings s;
  s.HostAddress = address.Host;
  s.HostPort = std::to_string(address.Port);
  s.UseFirewall = FirewallType != 0;
  s.FireType = FirewallType;
  s.FireHost = FirewallHost;
  s.FirePort = std::to_string(FirewallPort);
  s.FireID = FirewallUser;
  s.FirePass = FirewallPass;
  s.Pasv = Passive;
  s.NameCode = NameCode();
  s.UseList = !UseNlst;
  s.UseMlsd = UseMlsd;
  s.ListOption = ListOption;
  s.NotFullPath = NotFullPath;
  s.TlsMode = TlsMode >= 0   ? TlsMode
              : address.Ftps ? static_cast<int>(TFtpTlsMode::Implicit)
                             : static_cast<int>(TFtpTlsMode::None);
  s.TrustedFingerprint = TrustFingerprint;
  return s;
}

void AddTransferOptions(CLI::App& app, TTransferOptions& o) {
  // trigger_on_parse runs the callback as each flag is met, so when both --passive and --active
  // are given, the last one on the line wins.
  app.add_flag_callback(
         "--passive", [&o] { o.Passive = true; }, "passive data connections (the default)")
      ->trigger_on_parse();
  app.add_flag_callback(
         "--active", [&o] { o.Passive = false; }, "active data connections (PORT)")
      ->trigger_on_parse();
  app.add_flag("--ascii", o.Ascii, "text mode (TYPE A)");
  std::vector<std::string> words = NameCodeWords();
  words.emplace_back(kAutoNameCode);
  app.add_option("--name-code", o.NameCodeWord,
                 "the server's file-name code: auto (the default: UTF-8 where the server's FEAT "
                 "says so, else none), none (Shift_JIS), euc, jis, samba, utf8")
      ->check(CLI::IsMember(words));
  app.add_flag("--use-nlst", o.UseNlst, "list with NLST and --list-option instead of LIST");
  app.add_flag("--mlsd", o.UseMlsd,
               "list with MLSD where the server offers it (exact sizes, times to the second)");
  // Clears UseNlst, so --use-nlst and --use-list also follow the last given.
  app.add_flag_callback(
      "--use-list", [&o] { o.UseNlst = false; }, "list with LIST (the default)");
  app.add_option("--list-option", o.ListOption, "the argument of NLST (-alL)");
  app.add_flag("--step-cwd", o.NotFullPath, "change directory one folder at a time");
  app.add_option("--firewall-type", o.FirewallType,
                 "log-in through a firewall or proxy: 1-7 the FTP proxy methods, 8 SOCKS 4, "
                 "9 SOCKS 4A, 10 SOCKS 5, 11 SOCKS 5 with user and password")
      ->check(CLI::Range(0, 11));
  app.add_option("--firewall-host", o.FirewallHost, "firewall or SOCKS host");
  app.add_option("--firewall-port", o.FirewallPort, "its port")->check(CLI::Range(1, 65535));
  app.add_option("--firewall-user", o.FirewallUser, "user at the firewall");
  app.add_option("--firewall-pass", o.FirewallPass, "password at the firewall");
  app.add_option("--retry-interval", o.RetryInterval, "seconds between connection attempts")
      ->check(CLI::Range(1, 3600));
  app.add_option("--attempts", o.Attempts, "connection attempts")->check(CLI::Range(1, 1000));
  app.add_option("--timeout", o.Timeout, "seconds of silence before giving up (300)")
      ->check(CLI::Range(1, 86400));
  app.add_option("--netrc-file", o.NetrcFile, "read log-ins from this file instead of ~/.netrc");
  app.add_flag("--no-netrc", o.NoNetrc, "do not read ~/.netrc");
  app.add_flag_callback(
      "--tls", [&o] { o.TlsMode = static_cast<int>(TFtpTlsMode::Explicit); },
      "require TLS (AUTH TLS) on the control and data connections");
  app.add_flag_callback(
      "--tls-if-available", [&o] { o.TlsMode = static_cast<int>(TFtpTlsMode::IfAvailable); },
      "use TLS when the server offers it, else go on unencrypted");
  app.add_flag_callback(
      "--tls-implicit", [&o] { o.TlsMode = static_cast<int>(TFtpTlsMode::Implicit); },
      "TLS from the first byte (implicit FTPS, as ftps:// addresses; port 990 by default)");
  app.add_option("--trust-fingerprint", o.TrustFingerprint,
                 "trust the server certificate with this SHA-256 fingerprint (and no other)");
  app.add_flag("--insecure", o.Insecure,
               "accept a certificate nobody vouches for, with a warning (tests only)");
  app.add_option("--trust-file", o.TrustFile,
                 "the file of certificates trusted always (trusted-certificates.txt in the "
                 "program directory)");
  app.add_flag("-v,--verbose", o.Verbose, "the protocol log on stderr");
  app.add_flag_callback(
      "--trace", [&o] { o.Verbose = o.Trace = true; }, "the protocol log with trace lines");
  app.footer(
      "URL: ftp://[user[:password]@]host[:port][/path]. The path is relative to the login\n"
      "directory; \"//\" or \"%2F\" after the host starts at the server's root. User,\n"
      "password and path take %XX escapes (also bytes in the server's code, %C6%FC).\n"
      "Without a password in the URL it comes from ~/.netrc or is asked on the terminal.\n"
      "ftps:// is implicit TLS (port 990); --tls asks for TLS with AUTH TLS.");
}

// Checks only the combinations CLI11's per-option checks cannot see: a firewall type given without
// a host, and a fingerprint that NormalFingerprint cannot normalize.
std::optional<int> CheckTransferOptions(const std::string& command, const TTransferOptions& o) {
  if (o.FirewallType != 0 && o.FirewallHost.empty())
    return UsageError(command, "--firewall-type needs --firewall-host");
  if (!o.TrustFingerprint.empty() && NormalFingerprint(o.TrustFingerprint).empty())
    return UsageError(command, "--trust-fingerprint needs a SHA-256 fingerprint (64 hex digits)");
  return std::nullopt;
}

std::optional<TFtpAddress> ReadAddress(const std::string& command, const std::string& text) {
  std::string why;
  auto address = ParseFtpAddress(text, &why);
  // The parser's reason goes through DisplayText before printing. The caller turns the empty
  // result into the usage status.
  if (!address) UsageError(command, DisplayText(why));
  return address;
}

// ---- the session's owner ----

TCliTransfer::TCliTransfer(std::string command, const TTransferOptions& options,
                           const TFtpAddress& address)
    : command_(std::move(command)),
      options_(options),
      address_(address),
      names_(NameCodeOfIndex(options.NameCode())),
      progress_(!options.NoProgress && ::isatty(STDERR_FILENO)) {
  appFlags_.Trace = options.Trace;
  // Made before the hub, so the session-setup hook in BindEvents can hand the folder to every
  // session.
  tempDir_ = MakeTempDir();
  std::string trustFile = options.TrustFile;
  // Without --trust-file, the trust file is looked for in the program directory. When neither is
  // known, no store is loaded and trust_ stays null.
  if (trustFile.empty()) {
    const TProgramDirs dirs = ResolveProgramDirsForThisProcess();
    if (!dirs.programDir.empty()) trustFile = dirs.programDir + "/" + kTrustFileName;
  }
  if (!trustFile.empty()) {
    trustStore_ = std::make_unique<TCertTrustStore>(trustFile);
    std::vector<std::string> problems;
    trustStore_->Load(problems);
    for (const std::string& problem : problems)
      std::fprintf(stderr, "kaminex-cli %s: %s\n", command_.c_str(), problem.c_str());
    trust_ = std::make_unique<TStoredCertificateTrust>(*trustStore_);
  }
  hub_ = std::make_unique<TSessionHub>(loop_, appOptions_, options.RetryInterval);
  // One session: the sub-connection is the program's, for a window to browse beside it.
  layout_.UseSubConnect = false;
  queue_ = std::make_unique<TBookQueue>(
      TBookQueueContext{appOptions_, appFlags_, layout_, logs_, status_, *hub_},
      TBookQueueServices{});
  BindEvents();
}

TCliTransfer::~TCliTransfer() {
  // The order matters. Unsubscribing first keeps events away from a half-destroyed object. The
  // queue goes before the hub it was built on, and the folder is removed last.
  progress_.Clear();
  events_.Reset();
  queue_.reset();
  hub_.reset();  // its sessions' listing files lie in the folder
  RemoveTempDirNow();
}

void TCliTransfer::BindEvents() {
  TSessionHub& hub = *hub_;
  hub.SetCertificateTrust(trust_.get());
  // Every session the hub sets up writes its temporary files into this process's private folder.
  hub.SetSessionSetup([this](TSessionRole, TActFTP& s) { s.TempDir = tempDir_; });
  hub.SetAttemptPolicy([this](TSessionRole, int attempt) { return Attempt(attempt); });
  // The terminal is read at once: a command-line tool has nothing else to do meanwhile.
  hub.SetPromptHandler([this](TSessionRole, const std::string&, const std::string& prompt,
                              bool secret, TSessionOwner::TTextAnswer answer) {
    // The bar is cleared first so the prompt does not land in the middle of the progress line.
    progress_.Clear();
    answer(AskOnTerminal(prompt, secret));
  });
  hub.SetCertificateHandler([this](TSessionRole, const std::string& hostPort,
                                   const TTlsPeerInfo& peer,
                                   TSessionOwner::TCertificateAnswerFn answer) {
    AskCertificate(hostPort, peer, std::move(answer));
  });
  events_ = hub.Subscribe([this](const TSessionEvent& e) { SessionEvent(e); });
}

void TCliTransfer::SessionEvent(const TSessionEvent& e) {
  // Only the main session's events are handled.
  if (e.Role != TSessionRole::Main) return;
  switch (e.Kind) {
    case TSessionEventKind::StatusLine:
      return StatusLine(e.Text);
    case TSessionEventKind::LogLine:
      return LogLine(e.Text);
    case TSessionEventKind::Progress:
      // Progress counts as activity, so a slow but moving transfer never hits --timeout.
      Active();
      progress_.Update(e.Count);
      if (OnProgress) OnProgress(e.Count);
      return;
    default:
      return;
  }
}

void TCliTransfer::StatusLine(const std::string& line) {
  Active();
  // The 150 reply's size is read even without --verbose: "< 150 … (300000 bytes)." sets the bar's
  // total to 300000, so a get of known size shows a percentage.
  if (progress_.Enabled() && line.rfind("< 150", 0) == 0) {
    if (const std::int64_t size = AnnouncedSize(line); size >= 0) progress_.SetTotal(size);
  }
  if (!options_.Verbose) return;
  // The line is formatted through the status pane, printed line by line, and cleared, so the pane
  // never accumulates.
  logs_.AddProtocolLine(line, clLogBlack, &logs_.reStatus);
  for (const TLogLine& l : logs_.reStatus.Lines())
    Log(l.Text);
  logs_.reStatus.Clear();
}

void TCliTransfer::LogLine(const std::string& line) {
  // Kept for every line, whatever the verbosity. get shows the last message for a name the session
  // refused, and rm uses the count to spot the session's own messages.
  lastMessage_ = line;
  ++messageCount_;
  // A certificate that changed is shown whatever the verbosity.
  if (!options_.Verbose && line.rfind("警告", 0) == 0) Log(line);
  if (!options_.Verbose) return;
  logs_.MainMessage(line);
  for (const TLogLine& l : logs_.reLog.Lines())
    Log(l.Text);
  logs_.reLog.Clear();
}

// Asked inside the session's call: the attempts the options allow, then no more.
bool TCliTransfer::Attempt(int attempt) {
  if (attempt == kAttemptOpening) {
    // Each opening counts towards --attempts. With --attempts 3, the third opening makes opens_ 3,
    // and the next failure ends the tries.
    ++opens_;
    return true;
  }
  // The server said no to the account: asking the terminal again or retrying would only fail
  // again (and count towards a lock-out).
  if (attempt == kAttemptRefused) {
    loginFailed_ = true;
    failReason_ = ServerReply();
    return false;
  }
  // While attempts remain, any failure lets the session try again. Once they are used up,
  // loginFailed_ stops WaitUntil. A failed connection keeps its reason, from ConnectErrorText or
  // else the server's reply. Any other outcome is treated as a wait that ran out, and the session
  // is disconnected.
  if (opens_ < options_.Attempts) return true;
  loginFailed_ = true;
  if (attempt == kAttemptFailed) {
    failReason_ = ConnectErrorText(Session().FailureError());
    if (failReason_.empty()) failReason_ = ServerReply();
    return true;
  }
  failReason_ = "no answer within " + std::to_string(options_.RetryInterval) + " s";
  Session().Disconnect();
  return false;
}

// The URL comes first, then the netrc file for whatever the URL lacks, then anonymous defaults,
// then the terminal. netrc is read only when the URL lacks a user or a password. An unreadable
// --netrc-file is an error, while a missing default file is passed over. Returns false only for
// that read error.
bool TCliTransfer::ChooseLogin(TSessionSettings& s) {
  const TFtpAddress& a = address_;
  std::optional<TNetrcLogin> netrc;
  if (!options_.NoNetrc) {
    const std::string path = options_.NetrcFile.empty() ? DefaultNetrcPath() : options_.NetrcFile;
    const std::optional<std::string> text = path.empty() ? std::nullopt : ReadFileText(path);
    if (!text && !options_.NetrcFile.empty()) {
      Fail("cannot read " + options_.NetrcFile + ": " + std::strerror(errno));
      return false;
    }
    if (text && !(a.HasUser && a.HasPassword))
      netrc = FindNetrcLogin(*text, a.Host, a.HasUser ? &a.User : nullptr);
  }
  if (!a.HasUser && !netrc) {
    s.UserName = "anonymous";
    s.Password = "kaminex@";
    return true;
  }
  s.UserName = a.HasUser ? a.User : netrc->Login;
  if (a.HasPassword) {
    s.Password = a.Password;
  } else if (netrc && netrc->HasPassword) {
    s.Password = netrc->Password;
  } else if (IsAnonymous(s.UserName)) {
    s.Password = "kaminex@";
  } else {
    progress_.Clear();
    // AskOnTerminal gives "" when there is no terminal, so a script without a password logs in
    // with an empty one.
    s.Password = AskOnTerminal("Password for " + s.UserName + "@" + HostText(), true);
  }
  return true;
}

void TCliTransfer::Active() {
  lastActivity_ = NowMs();
}

void TCliTransfer::Log(const std::string& line) {
  progress_.Clear();
  std::fprintf(stderr, "%s\n", DisplayText(line).c_str());
}

std::string TCliTransfer::HostText() const {
  // An address that was bracketed in the URL gets its brackets back, so "[::1]:21" stays readable
  // next to the port.
  const std::string host = address_.Bracketed ? "[" + address_.Host + "]" : address_.Host;
  return host + ":" + std::to_string(address_.Port);
}

std::string TCliTransfer::ServerReply() const {
  TFtpClient& engine = hub_->Session(TSessionRole::Main).Engine();
  // The engine's own error text, when there is one, takes precedence over the last reply line.
  return engine.ErrorMessage().empty() ? engine.LastReply() : engine.ErrorMessage();
}

int TCliTransfer::Fail(const std::string& message) {
  progress_.Clear();
  std::fprintf(stderr, "kaminex-cli %s: %s\n", command_.c_str(), DisplayText(message).c_str());
  return 1;
}

int TCliTransfer::FailWithReply(const std::string& what) {
  // After a timeout, WaitUntil has already printed the reason. Only the status is returned, so no
  // stale reply is added.
  if (timedOut_) return 1;
  const std::string reply = ServerReply();
  return Fail(what + (reply.empty() ? "" : ": " + ToDisplay(reply)));
}

void TCliTransfer::DeliverPending() {
  // At most 100 rounds, each processing without waiting, so posts that keep queuing more posts
  // cannot hold up the caller forever.
  for (int i = 0; i < 100 && loop_.PostsQueued(); ++i)
    loop_.ProcessPending(0);
}

bool TCliTransfer::WaitIdle() {
  return WaitUntil(nullptr);
}

void TCliTransfer::DrainMessages() {
  TLogPane& pane = logs_.reLog;
  if (pane.Lines().empty()) return;
  if (OnMessage)
    for (const TLogLine& line : pane.Lines())
      OnMessage(line);
  // Cleared whether or not OnMessage is set, so no line is delivered twice.
  pane.Clear();
}

// Pumps the loop in 100 ms steps. Returns true once the session's queue is empty, its state is
// idle and done (if given) holds. Returns false on a failed log-in, on a disconnect with nothing
// queued, or when --timeout seconds pass with no activity. With --timeout 300, that is 300000 ms
// without a status line or progress event.
bool TCliTransfer::WaitUntil(const std::function<bool()>& done) {
  Active();
  for (;;) {
    DrainMessages();
    TActFTP& s = Session();
    const int state = s.SessionState();
    // The comma expression delivers pending posts before returning false, so handlers still see
    // the last events.
    if (loginFailed_) return DeliverPending(), false;
    // What the loop holds may start more work: done() is asked once it has run.
    if (s.Queue.empty() && state == ssIdle && (!done || (!loop_.PostsQueued() && done())))
      return DeliverPending(), DrainMessages(), true;
    // Disconnected with nothing queued means the work cannot go on, so the wait ends without
    // waiting for the timeout.
    if (s.Queue.empty() && state == ssDisconnected) return DeliverPending(), false;
    if (NowMs() - lastActivity_ > static_cast<std::int64_t>(options_.Timeout) * 1000) {
      // The engine itself never gives up on a silent server.
      Fail("no answer for " + std::to_string(options_.Timeout) + " s");
      // Set before aborting, so FailWithReply later prints nothing more than the timeout message
      // already given.
      timedOut_ = true;
      s.AbortSession();
      s.Disconnect();
      return false;
    }
    loop_.ProcessPending(100);
  }
}

void TCliTransfer::UseRegisteredHost(const ThostData& host, const TAppOptionsRec& options) {
  registered_ = host;
  const bool trace = appFlags_.Trace;
  appOptions_ = options;
  appFlags_.Trace = trace;
  // The name code, host and credentials of the stored host replace those from the URL. An empty
  // stored user or password counts as absent, so ChooseLogin can still fall back to netrc or the
  // terminal.
  names_ = TNameCodec(NameCodeOfIndex(host.NameCode));
  address_.Host = host.Host;
  address_.Port = host.Port;
  address_.User = host.User;
  address_.HasUser = !host.User.empty();
  address_.Password = host.Pass;
  address_.HasPassword = !host.Pass.empty();
}

bool TCliTransfer::Connect() {
  TSessionSettings settings = registered_ ? SessionSettingsOf(*registered_, appOptions_)
                                          : options_.SessionSettings(address_);
  if (!ChooseLogin(settings)) return false;
  ThostData host = registered_ ? *registered_ : ThostData{};
  host.HostName = HostText();
  host.Host = address_.Host;
  host.Port = address_.Port;
  host.User = settings.UserName;
  // A connection row as the window makes one: the reservations belong to it.
  row_ = queue_->AddConnection(host);
  hub_->Connection(row_)->Settings = settings;
  hub_->ConnectWith(TSessionRole::Main, host, settings, row_);
  // On success, names_ is rebuilt from the name code the session settled on, so "auto" is decided
  // before any path is converted.
  if (WaitIdle()) {
    // "auto" is decided by the log-in.
    names_ = TNameCodec(NameCodeOfIndex(Session().NameCode()));
    return true;
  }
  Fail("cannot log in to " + HostText() +
       (failReason_.empty() ? "" : ": " + ToDisplay(failReason_)));
  return false;
}

bool TCliTransfer::Run(const TActList& records) {
  // Every plan starts a job: a session that lost its connection logs in again first.
  TActFTP& s = Session();
  s.Connect();
  s.Enqueue(records);
  // RunNext starts the queue, and WaitIdle runs the loop until the queued records finish.
  s.RunNext();
  return WaitIdle();
}

bool TCliTransfer::RunReservation(TNewReservation planned) {
  // The reservation is attached to the row Connect made, and the queue is told to run before the
  // loop is pumped.
  queue_->AddReservation(std::move(planned), true, -1, row_);
  queue_->SetGoing(true);
  queue_->Run();
  return WaitIdle();
}

void TCliTransfer::Close() {
  progress_.Clear();
  Session().Disconnect();
  // Delivering pending posts lets disconnect events reach their handlers before the caller
  // returns.
  DeliverPending();
}

std::optional<std::string> TCliTransfer::ToRemote(const std::string& text,
                                                  std::string* unmappable) const {
  return names_.ToServer(text, unmappable);
}

std::optional<std::string> TCliTransfer::AddressToRemote(const std::string& text,
                                                         std::string* unmappable) const {
  // Only runs of valid UTF-8 characters go through the codec. Bytes that start no UTF-8 character,
  // such as %XX escapes already in the server's code, are copied through unchanged. Returns
  // nullopt at the first run the codec cannot convert.
  std::string out;
  const std::string_view all(text);
  std::size_t i = 0;
  while (i < all.size()) {
    std::size_t j = i;
    while (j < all.size()) {
      const std::size_t len = Utf8CharLength(all.substr(j));
      if (len == 0) break;
      j += len;
    }
    if (j > i) {
      const auto part = names_.ToServer(all.substr(i, j - i), unmappable);
      if (!part) return std::nullopt;
      out += *part;
    }
    while (j < all.size() && Utf8CharLength(all.substr(j)) == 0)
      out += all[j++];
    i = j;
  }
  return out;
}

std::string TCliTransfer::NoServerFormText(const std::string& text) const {
  std::string character;
  // The conversion is repeated only to learn which character failed; the converted text is
  // discarded.
  AddressToRemote(text, &character);
  return UnmappableNameText(text, character);
}

std::string TCliTransfer::FromLogin(const std::string& remotePath) const {
  // An absolute path is kept. A relative one is joined to the main session's current directory:
  // home "/home/u" and "pub" give "/home/u/pub". With no directory known, the path stays relative,
  // "" becoming ".", for the server to resolve.
  if (!remotePath.empty() && remotePath.front() == '/') return remotePath;
  const std::string& home = hub_->Session(TSessionRole::Main).CurrentDir;
  if (home.empty()) return remotePath.empty() ? "." : remotePath;  // the server still knows
  if (remotePath.empty()) return home;
  return home + (home.back() == '/' ? "" : "/") + remotePath;
}

std::string TCliTransfer::ToLocal(const std::string& remote) const {
  return names_.ToLocal(remote);
}

std::string TCliTransfer::ToDisplay(const std::string& remote) const {
  return names_.ToDisplay(remote);
}

// Asked on the terminal only: without one (a script, a pipe) an unknown certificate is refused
// unless --insecure or --trust-fingerprint said otherwise.
void TCliTransfer::AskCertificate(const std::string& hostPort, const TTlsPeerInfo& peer,
                                  TSessionOwner::TCertificateAnswerFn answer) {
  progress_.Clear();
  // The server's texts, escaped one by one so that the lines stay lines.
  const std::string facts = "  subject  " + DisplayText(peer.Subject) + "\n  issuer   " +
                            DisplayText(peer.Issuer) + "\n  valid    " + peer.NotBefore + " to " +
                            peer.NotAfter + "\n  SHA-256  " + peer.Fingerprint + "\n";
  const std::string why =
      "the certificate of " + hostPort + " is not trusted (" + peer.VerifyText + ")";
  // --insecure accepts for this connection only and still prints the warning with the
  // certificate's facts.
  if (options_.Insecure) {
    std::fprintf(stderr, "kaminex-cli %s: warning: %s; accepted because of --insecure\n%s",
                 command_.c_str(), why.c_str(), facts.c_str());
    return answer(TSessionOwner::TCertificateAnswer::Once);
  }
  std::fprintf(stderr, "kaminex-cli %s: %s:\n%s", command_.c_str(), why.c_str(), facts.c_str());
  // Anything other than o, once, a or always cancels, including "" when there is no terminal. The
  // refusal message names the fingerprint to pass next time.
  const std::string reply = AskOnTerminal("Trust it [o]nce, [a]lways, or [c]ancel?", false);
  if (reply == "o" || reply == "once") return answer(TSessionOwner::TCertificateAnswer::Once);
  if (reply == "a" || reply == "always") return answer(TSessionOwner::TCertificateAnswer::Always);
  std::fprintf(stderr, "kaminex-cli %s: not trusted (--trust-fingerprint %s trusts it)\n",
               command_.c_str(), peer.Fingerprint.c_str());
  answer(TSessionOwner::TCertificateAnswer::Cancel);
}

// Reads from /dev/tty rather than standard input, so a password can be asked while standard input
// carries data, as with put -. Returns "" when there is no terminal or the prompt cannot be
// written. Echo is turned off only for secret prompts and restored afterwards.
std::string AskOnTerminal(const std::string& prompt, bool secret) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return "";
  const std::string shown = DisplayText(prompt) + ": ";
  if (::write(tty, shown.data(), shown.size()) < 0) {
    ::close(tty);
    return "";
  }
  termios saved{};
  const bool hide = secret && ::tcgetattr(tty, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(tty, TCSANOW, &quiet);
  }
  std::string line;
  char c = 0;
  // Reads one byte at a time up to a newline or end of input; a trailing carriage return from a
  // CRLF terminal is dropped below.
  while (::read(tty, &c, 1) == 1 && c != '\n')
    line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (hide) {
    ::tcsetattr(tty, TCSANOW, &saved);
    // The user's newline was not echoed while echo was off, so one is written to end the prompt's
    // line.
    [[maybe_unused]] const auto n = ::write(tty, "\n", 1);
  }
  ::close(tty);
  return line;
}

}  // namespace kaminex::cli
