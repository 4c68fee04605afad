// The headless owner of one session for kaminex-cli's transfer commands: the options every
// transfer command takes, the log-in (address, ~/.netrc, a prompt on the terminal), the log
// on stderr, a private folder for temporary files, and the wait for queued actions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/cli/TProgressBar.h"
#include "config/TAppFlagsRec.h"
#include "config/TAppOptionsRec.h"
#include "config/TCertTrustStore.h"
#include "config/TFtpAddress.h"
#include "config/TLogs.h"
#include "platform/PollEventLoop.h"
#include "session/TActFTP.h"
#include "textconv/TNameCodec.h"
#include "transfer/TBookQueue.h"
#include "transfer/TSessionHub.h"
#include "transfer/TStoredCertificateTrust.h"

namespace CLI {
class App;
}

namespace kaminex::cli {

struct TTransferOptions {
  bool Passive = true;
  bool Resume = false;
  bool Ascii = false;
  bool Recursive = false;
  int FirewallType = 0;
  std::string FirewallHost;
  int FirewallPort = 21;
  std::string FirewallUser;
  std::string FirewallPass;
  std::string NameCodeWord = "auto";
  bool UseNlst = false;  // LIST unless asked: a name-only reply to NLST loses kinds and sizes
  bool UseMlsd = false;  // MLSD where offered: exact sizes and times, but few link targets
  std::string ListOption = "-alL";
  bool NotFullPath = false;
  int RetryInterval = 20;
  int Attempts = 1;
  int Timeout = 300;  // seconds without a line or progress before giving up
  bool Verbose = false;
  bool Trace = false;
  bool NoNetrc = false;
  std::string NetrcFile;  // "" = ~/.netrc
  bool NoProgress = false;
  int TlsMode = -1;  // TFtpTlsMode; -1 = by the address (ftps:// implicit, else plain)
  std::string TrustFingerprint;
  bool Insecure = false;
  std::string TrustFile;  // "" = trusted-certificates.txt in the program directory

  int NameCode() const;
  // The connection settings of address under these options (no user or password yet).
  TSessionSettings SessionSettings(const TFtpAddress& address) const;
};

// Declares the options every transfer command takes on its subcommand.
void AddTransferOptions(CLI::App& command, TTransferOptions& options);
// The checks CLI11 cannot express; a usage error's exit status, or nullopt.
std::optional<int> CheckTransferOptions(const std::string& command,
                                        const TTransferOptions& options);
// The address argument; a usage error (reported) gives nullopt.
std::optional<TFtpAddress> ReadAddress(const std::string& command, const std::string& text);

// The headless owner of kaminex-cli's transfer commands: the same session hub as the program,
// its main role only, driven from the terminal.
class TCliTransfer {
 public:
  TCliTransfer(std::string command, const TTransferOptions& options, const TFtpAddress& address);
  ~TCliTransfer();
  TCliTransfer(const TCliTransfer&) = delete;
  TCliTransfer& operator=(const TCliTransfer&) = delete;

  // The main session; Connect replaces it, so fetch it after.
  TActFTP& Session() { return hub_->Session(TSessionRole::Main); }
  TSessionHub& Sessions() { return *hub_; }
  const TTransferOptions& Options() const { return options_; }
  const TFtpAddress& Address() const { return address_; }

  // Chooses user and password (address, netrc, prompt) and logs in; false (the reason
  // printed) when that fails.
  bool Connect();
  // A host registered in the program's INI file instead of the address: its settings, the
  // INI file's options (which the hub reads at every connection), and its user and password.
  void UseRegisteredHost(const ThostData& host, const TAppOptionsRec& options);
  // Runs the loop until the session is idle and done() says so (nullptr: idle is enough);
  // false when the connection was lost or could not be made, or nothing happened within the
  // time-out.
  bool WaitUntil(const std::function<bool()>& done);
  // Queues what the planners made, runs it and waits until the session is idle again;
  // false when the connection was lost or could not be made.
  bool Run(const TActList& records);
  // A transfer as the program makes it: one reservation through the queue and its runner,
  // waited for as Run does.
  bool RunReservation(TNewReservation planned);
  TBookQueue& Queue() { return *queue_; }
  // What the program's peers read beside the hub and the queue.
  TAppOptionsRec& AppOptions() { return appOptions_; }
  TAppFlagsRec& AppFlags() { return appFlags_; }
  TMainLayoutRec& Layout() { return layout_; }
  TLogs& Logs() { return logs_; }
  // Called for each message-log line of the program's peers (the planner's, the queue's).
  std::function<void(const TLogLine& line)> OnMessage;
  // QUIT and close.
  void Close();

  // A local name or command-line text in the server's name code; nullopt when a character
  // has no form there (that character goes to *unmappable).
  std::optional<std::string> ToRemote(const std::string& text,
                                      std::string* unmappable = nullptr) const;
  // An address's path: valid UTF-8 goes to the server's name code as above, other bytes
  // (written "%C6%FC") are already the server's own and pass unchanged.
  std::optional<std::string> AddressToRemote(const std::string& path,
                                             std::string* unmappable = nullptr) const;
  // Why text has no form in the server's code.
  std::string NoServerFormText(const std::string& text) const;
  // After the log-in: a remote path relative to the login directory from the server's root.
  std::string FromLogin(const std::string& remotePath) const;
  // A remote name as a local name (bytes invalid in the server's code kept).
  std::string ToLocal(const std::string& remote) const;
  // Server bytes (a name, a reply) as text for the terminal: control characters escaped.
  std::string ToDisplay(const std::string& remote) const;

  // Prints "kaminex-cli COMMAND: message" and returns 1.
  int Fail(const std::string& message);
  // Fails with the server's last reply.
  int FailWithReply(const std::string& what);
  std::string ServerReply() const;
  // The last line for the message log, such as a transfer the session refused.
  const std::string& LastMessage() const { return lastMessage_; }
  // How many such lines the session has written so far.
  int MessageCount() const { return messageCount_; }

  // A folder of this process only (mode 0700) for temporary files; removed with everything
  // in it at the end, also when the process is ended by a signal.
  const std::string& TempDir() const { return tempDir_; }
  TProgressBar& Progress() { return progress_; }
  // Called at each progress event of a transfer.
  std::function<void(std::int64_t count)> OnProgress;

 private:
  void BindEvents();
  void SessionEvent(const TSessionEvent& event);
  void StatusLine(const std::string& line);
  void LogLine(const std::string& line);
  bool Attempt(int attempt);
  void AskCertificate(const std::string& hostPort, const TTlsPeerInfo& peer,
                      TSessionOwner::TCertificateAnswerFn answer);
  // Hands out what the loop holds for us: every event of the work just done is heard before
  // the caller looks at the result.
  void DeliverPending();
  // User and password into the settings.
  bool ChooseLogin(TSessionSettings& settings);
  void Log(const std::string& line);
  void Active();
  bool WaitIdle();
  std::string HostText() const;
  void DrainMessages();

  std::string command_;
  TTransferOptions options_;
  TFtpAddress address_;
  TAppOptionsRec appOptions_;
  TAppFlagsRec appFlags_;
  TLogs logs_{appOptions_, appFlags_};
  PollEventLoop loop_;
  TNameCodec names_;
  std::unique_ptr<TCertTrustStore> trustStore_;
  std::unique_ptr<TStoredCertificateTrust> trust_;
  TMainLayoutRec layout_;
  TStatusBarModel status_{appFlags_};
  // Made last and freed first: its sessions' listing files lie in the temporary folder.
  std::unique_ptr<TSessionHub> hub_;
  std::unique_ptr<TBookQueue> queue_;
  TConnectionId row_;
  std::optional<ThostData> registered_;
  TSubscription events_;
  TProgressBar progress_;
  std::string tempDir_;
  int opens_ = 0;
  bool loginFailed_ = false;
  std::string failReason_;
  std::string lastMessage_;
  int messageCount_ = 0;
  std::int64_t lastActivity_ = 0;  // steady clock, ms
  bool timedOut_ = false;          // reported already
};

// Asks on the terminal (/dev/tty, so that standard input may carry data); "" without one.
std::string AskOnTerminal(const std::string& prompt, bool secret);

}  // namespace kaminex::cli
