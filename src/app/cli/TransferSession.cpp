#include "app/cli/TransferSession.h"

#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/cli/CliCommand.h"
#include "textconv/SjisUnicode.h"

namespace kaminex::cli {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::optional<int> Number(const std::string& text, int low, int high) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low ||
      value > high)
    return std::nullopt;
  return value;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string ToTerminal(const std::string& text) {
  return DisplayText(text);
}

}  // namespace

const char* const kTransferOptionsUsage =
    "      options: --passive (default) | --active, --resume, --ascii,\n"
    "      --firewall-type N --firewall-host H --firewall-port P --firewall-user U\n"
    "      --firewall-pass W, --name-code none|euc|jis|samba|utf8, --use-list, --list-option "
    "TEXT,\n"
    "      --step-cwd, --retry-interval S, --attempts N, --timeout S (300; silence before\n"
    "      giving up), -v (protocol log on stderr),\n"
    "      --trace (with trace lines)\n"
    "      URL: ftp://[user[:password]@]host[:port][/path]";

std::optional<TFtpUrl> ParseFtpUrl(const std::string& url, std::string& why) {
  const std::string scheme = "ftp://";
  if (url.compare(0, scheme.size(), scheme) != 0) {
    why = "not an ftp:// address: " + url;
    return std::nullopt;
  }
  std::string rest = url.substr(scheme.size());
  TFtpUrl out;
  const std::size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  std::string path = slash == std::string::npos ? "" : rest.substr(slash);
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) {
    std::string userInfo = authority.substr(0, at);
    authority.erase(0, at + 1);
    const std::size_t colon = userInfo.find(':');
    auto user = PercentDecode(userInfo.substr(0, colon));
    auto password = colon == std::string::npos ? std::optional<std::string>("")
                                               : PercentDecode(userInfo.substr(colon + 1));
    if (!user || !password) {
      why = "bad %-escape in the user or password of " + url;
      return std::nullopt;
    }
    out.User = *user;
    out.Password = *password;
    out.HasUser = true;
    out.HasPassword = colon != std::string::npos;
  }
  if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
    if (!Number(authority.substr(colon + 1), 1, 65535)) {
      why = "bad port in " + url;
      return std::nullopt;
    }
    out.Port = authority.substr(colon + 1);
    authority.erase(colon);
  }
  if (authority.empty()) {
    why = "no host in " + url;
    return std::nullopt;
  }
  out.Host = authority;
  auto decodedPath = PercentDecode(path);
  if (!decodedPath) {
    why = "bad %-escape in the path of " + url;
    return std::nullopt;
  }
  out.Path = *decodedPath;
  return out;
}

std::optional<int> ReadTransferOptions(const std::string& command, bool allowRecursive,
                                       const std::vector<std::string>& args, TTransferOptions& o,
                                       std::vector<std::string>& words) {
  auto usage = [&](const std::string& why) -> std::optional<int> {
    std::fprintf(stderr, "kaminex-cli %s: %s\n", command.c_str(), why.c_str());
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    auto value = [&]() -> const std::string& { return args[++i]; };
    if (a == "--passive") {
      o.Passive = true;
    } else if (a == "--active") {
      o.Passive = false;
    } else if (a == "--resume") {
      o.Resume = true;
    } else if (a == "--ascii") {
      o.Ascii = true;
    } else if (a == "-r" && allowRecursive) {
      o.Recursive = true;
    } else if (a == "--use-list") {
      o.UseList = true;
    } else if (a == "--step-cwd") {
      o.NotFullPath = true;
    } else if (a == "-v") {
      o.Verbose = true;
    } else if (a == "--trace") {
      o.Verbose = o.Trace = true;
    } else if (a == "--firewall-type" && hasValue) {
      const auto n = Number(value(), 0, 11);
      if (!n) return usage("--firewall-type takes 0 to 11");
      o.FirewallType = *n;
    } else if (a == "--firewall-host" && hasValue) {
      o.FirewallHost = value();
    } else if (a == "--firewall-port" && hasValue) {
      if (!Number(value(), 1, 65535)) return usage("bad --firewall-port");
      o.FirewallPort = args[i];
    } else if (a == "--firewall-user" && hasValue) {
      o.FirewallUser = value();
    } else if (a == "--firewall-pass" && hasValue) {
      o.FirewallPass = value();
    } else if (a == "--name-code" && hasValue) {
      const auto code = NameCodeOfWord(value());
      if (!code) return usage("unknown name code '" + args[i] + "'");
      o.NameCode = static_cast<int>(*code);
    } else if (a == "--list-option" && hasValue) {
      o.ListOption = value();
    } else if (a == "--retry-interval" && hasValue) {
      const auto n = Number(value(), 1, 3600);
      if (!n) return usage("--retry-interval takes 1 to 3600 seconds");
      o.RetryInterval = *n;
    } else if (a == "--timeout" && hasValue) {
      const auto n = Number(value(), 1, 86400);
      if (!n) return usage("--timeout takes 1 to 86400 seconds");
      o.Timeout = *n;
    } else if (a == "--attempts" && hasValue) {
      const auto n = Number(value(), 1, 1000);
      if (!n) return usage("--attempts takes 1 to 1000");
      o.Attempts = *n;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("unknown option '" + a + "'");
    } else {
      words.push_back(a);
    }
  }
  if (o.FirewallType != 0 && o.FirewallHost.empty())
    return usage("--firewall-type needs --firewall-host");
  return std::nullopt;
}

TCliTransfer::TCliTransfer(std::string command, const TTransferOptions& options, const TFtpUrl& url)
    : command_(std::move(command)), options_(options), names_(NameCodeOfIndex(options.NameCode)) {
  appFlags_.Trace = options.Trace;
  session_ = std::make_unique<TActFTP>(loop_, this, options.RetryInterval);
  TActFTP& s = *session_;
  s.HostAddress = url.Host;
  s.HostPort = url.Port;
  s.UserName = url.HasUser ? url.User : "anonymous";
  s.Password = url.HasUser ? url.Password : "kaminex@";
  s.UseFirewall = options.FirewallType != 0;
  s.FireType = options.FirewallType;
  s.FireHost = options.FirewallHost;
  s.FirePort = options.FirewallPort;
  s.FireID = options.FirewallUser;
  s.FirePass = options.FirewallPass;
  s.Pasv = options.Passive || options.FirewallType > 7;
  s.NameCode = options.NameCode;
  s.UseList = options.UseList;
  s.ListOption = options.ListOption;
  s.NotFullPath = options.NotFullPath;
  BindEvents();
}

TCliTransfer::~TCliTransfer() = default;

void TCliTransfer::BindEvents() {
  TActFTP& s = *session_;
  s.OnStatusLine = [this](TActFTP*, std::string& line) {
    Active();
    if (!options_.Verbose) return;
    logs_.AddProtocolLine(line, clLogBlack, &logs_.reStatus);
    for (const TLogLine& l : logs_.reStatus.Lines())
      Log(l.Text);
    logs_.reStatus.Clear();
  };
  s.OnLogLine = [this](TActFTP*, std::string& line) {
    lastMessage_ = line;
    if (!options_.Verbose) return;
    logs_.MainMessage(line);
    for (const TLogLine& l : logs_.reLog.Lines())
      Log(l.Text);
    logs_.reLog.Clear();
  };
  s.OnTransferProgress = [this](TActFTP*, int, std::int64_t, double, std::int64_t,
                                const std::string&) { Active(); };
  s.OnConnectAttempt = [this](TActFTP* sender, const std::string&, int attempt, bool& proceed) {
    if (attempt == -2) {
      ++opens_;
      return;
    }
    if (opens_ < options_.Attempts) return;
    if (attempt == -3) {
      failReason_ = ServerReply();
    } else {
      failReason_ = "no answer within " + std::to_string(options_.RetryInterval) + " s";
      proceed = false;
      sender->Disconnect();
    }
    loginFailed_ = true;
  };
}

void TCliTransfer::Active() {
  lastActivity_ = NowMs();
}

void TCliTransfer::Log(const std::string& line) {
  std::fprintf(stderr, "%s\n", ToTerminal(line).c_str());
}

std::string TCliTransfer::ServerReply() const {
  TFtpClient& engine = session_->Engine();
  return engine.ErrorMessage().empty() ? engine.LastReply() : engine.ErrorMessage();
}

int TCliTransfer::Fail(const std::string& message) const {
  std::fprintf(stderr, "kaminex-cli %s: %s\n", command_.c_str(), ToTerminal(message).c_str());
  return 1;
}

int TCliTransfer::FailWithReply(const std::string& what) const {
  if (timedOut_) return 1;
  const std::string reply = ServerReply();
  return Fail(what + (reply.empty() ? "" : ": " + reply));
}

bool TCliTransfer::WaitIdle() {
  TActFTP& s = *session_;
  Active();
  for (;;) {
    const int state = s.SessionState();
    if (loginFailed_) return false;
    if (s.Queue.empty() && state == ssIdle) return true;
    if (s.Queue.empty() && state == ssDisconnected) return false;
    if (NowMs() - lastActivity_ > static_cast<std::int64_t>(options_.Timeout) * 1000) {
      // The engine itself never gives up on a silent server.
      Fail("no answer for " + std::to_string(options_.Timeout) + " s");
      timedOut_ = true;
      s.AbortSession();
      s.Disconnect();
      return false;
    }
    loop_.ProcessPending(100);
  }
}

bool TCliTransfer::Connect() {
  session_->BeginJob();
  if (WaitIdle()) return true;
  Fail("cannot log in to " + session_->HostAddress + ":" + session_->HostPort +
       (failReason_.empty() ? "" : ": " + failReason_));
  return false;
}

bool TCliTransfer::Run() {
  session_->CommitStaged();
  session_->RunNext();
  return WaitIdle();
}

void TCliTransfer::Close() {
  session_->Disconnect();
  loop_.ProcessPending(0);
}

std::optional<std::string> TCliTransfer::ToRemote(const std::string& text,
                                                  std::string* unmappable) const {
  return names_.ToServer(text, unmappable);
}

std::string TCliTransfer::NoServerFormText(const std::string& text) const {
  std::string character;
  names_.ToServer(text, &character);
  return UnmappableNameText(text, character);
}

std::string TCliTransfer::ToLocal(const std::string& remote) const {
  return names_.ToLocal(remote);
}

std::string TCliTransfer::ToDisplay(const std::string& remote) const {
  return names_.ToDisplay(remote);
}

void TCliTransfer::SessionMessage(TActFTP*, int) {}

std::string TCliTransfer::Ask(const std::string& prompt, bool secret) {
  if (!::isatty(STDIN_FILENO)) return "";
  std::fprintf(stderr, "%s: ", ToTerminal(prompt).c_str());
  std::fflush(stderr);
  termios saved{};
  const bool hide = secret && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hide) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (hide) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fprintf(stderr, "\n");
  }
  return line;
}

std::string TCliTransfer::InputBox(const std::string&, const std::string& prompt) {
  return Ask(prompt, false);
}

std::string TCliTransfer::PasswordBox(const std::string&, const std::string& prompt) {
  return Ask(prompt, true);
}

}  // namespace kaminex::cli
