// The headless owner of one session for kaminex-cli's transfer commands: address and option
// parsing, the log on stderr, the login and the wait for queued actions.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TLogs.h"
#include "platform/PollEventLoop.h"
#include "session/TActFTP.h"
#include "textconv/TNameCodec.h"

namespace kaminex::cli {

// ftp://[user[:password]@]host[:port][/path], with %XX escapes in user, password and path.
struct TFtpUrl {
  std::string User;
  std::string Password;
  std::string Host;
  std::string Port = "21";
  std::string Path;  // "" when the address has none
  bool HasUser = false;
  bool HasPassword = false;
};
std::optional<TFtpUrl> ParseFtpUrl(const std::string& url, std::string& why);

struct TTransferOptions {
  bool Passive = true;
  bool Resume = false;
  bool Ascii = false;
  bool Recursive = false;
  int FirewallType = 0;
  std::string FirewallHost;
  std::string FirewallPort = "21";
  std::string FirewallUser;
  std::string FirewallPass;
  int NameCode = 0;  // the host setting's index: 0 none, 1 EUC, 2 JIS, 3 SAMBA, 4 UTF-8
  bool UseList = false;
  std::string ListOption = "-alL";
  bool NotFullPath = false;
  int RetryInterval = 20;
  int Attempts = 1;
  int Timeout = 300;  // seconds without a line or progress before giving up
  bool Verbose = false;
  bool Trace = false;
};

// The options every transfer command takes, for its usage text.
extern const char* const kTransferOptionsUsage;

// Takes the options out of args and leaves the other words; an exit status on a usage error.
std::optional<int> ReadTransferOptions(const std::string& command, bool allowRecursive,
                                       const std::vector<std::string>& args,
                                       TTransferOptions& options, std::vector<std::string>& words);

class TCliTransfer : public TSessionOwner {
 public:
  TCliTransfer(std::string command, const TTransferOptions& options, const TFtpUrl& url);
  ~TCliTransfer() override;

  TActFTP& Session() { return *session_; }
  const TTransferOptions& Options() const { return options_; }

  // Logs in; false (the reason printed) when that fails.
  bool Connect();
  // Commits what the builders made, runs it and waits until the session is idle again;
  // false when the connection was lost or could not be made.
  bool Run();
  // QUIT and close.
  void Close();

  // A command-line text (UTF-8) as a remote path in the host's name code; nullopt when a
  // character has no form there (that character goes to *unmappable).
  std::optional<std::string> ToRemote(const std::string& text,
                                      std::string* unmappable = nullptr) const;
  // Why text has no form in the server's code.
  std::string NoServerFormText(const std::string& text) const;
  // A remote name as a local name (bytes invalid in the server's code kept).
  std::string ToLocal(const std::string& remote) const;
  // A remote name as text for the terminal.
  std::string ToDisplay(const std::string& remote) const;

  // Prints "kaminex-cli COMMAND: message" and returns 1.
  int Fail(const std::string& message) const;
  // Fails with the server's last reply.
  int FailWithReply(const std::string& what) const;
  std::string ServerReply() const;
  // The last line for the message log, such as a transfer the session refused.
  const std::string& LastMessage() const { return lastMessage_; }

  // TSessionOwner
  void SessionMessage(TActFTP* session, int message) override;
  std::string InputBox(const std::string& caption, const std::string& prompt) override;
  std::string PasswordBox(const std::string& caption, const std::string& prompt) override;

 private:
  void BindEvents();
  void Log(const std::string& line);
  void Active();
  bool WaitIdle();
  std::string Ask(const std::string& prompt, bool secret);

  std::string command_;
  TTransferOptions options_;
  TAppOptionsRec appOptions_;
  TAppFlagsRec appFlags_;
  TLogs logs_{appOptions_, appFlags_};
  PollEventLoop loop_;
  TNameCodec names_;
  std::unique_ptr<TActFTP> session_;
  int opens_ = 0;
  bool loginFailed_ = false;
  std::string failReason_;
  std::string lastMessage_;
  std::int64_t lastActivity_ = 0;  // steady clock, ms
  bool timedOut_ = false;          // reported already
};

}  // namespace kaminex::cli
