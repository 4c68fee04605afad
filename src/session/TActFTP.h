#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/TFtpClient.h"
#include "listing/TremoteFileData.h"
#include "platform/EventLoop.h"
#include "session/TActParams.h"
#include "session/TActPlan.h"
#include "session/TActRec.h"
#include "session/TCertificateTrust.h"
#include "session/TIds.h"
#include "session/TJobIds.h"
#include "session/TSessionOwner.h"
#include "session/TSessionSettings.h"
#include "session/TTransferCheck.h"

namespace kaminex {

// Values of TActFTP::SessionState().
enum TSessionState : int {
  ssDisconnected = 3,
  ssLoggingIn = 4,
  ssBusy = 5,
  ssIdle = 6,
};

enum class TSessionPhase : std::uint8_t { Offline = 0, LoggingIn = 1, LoggedIn = 2 };

// The attempt numbers of OnConnectAttempt beside the count of a retry: an open about to start,
// and a login step that failed (the retry timer brings the next attempt). A server that refuses
// USER or PASS (5xx) is not tried again on its own: the session asks for the name or password
// again, and false for kAttemptRefused ends the attempt without asking.
inline constexpr int kAttemptOpening = -2;
inline constexpr int kAttemptFailed = -3;
inline constexpr int kAttemptRefused = -4;

// The host name code "自動": UTF-8 when the server's FEAT lists UTF8, else Shift_JIS.
inline constexpr int kNameCodeAuto = 5;
inline constexpr int kNameCodeUtf8 = 4;

// ExpectedSize of a transfer whose size is not known.
inline constexpr std::int64_t kUnknownTransferSize = 2147483647;

// One FTP connection as the rest of the program sees it: it owns one engine, logs in by the
// chosen firewall method, keeps a queue of action records and runs them one at a time, and
// reports to its owner through events. Everything runs on the loop thread.
class TActFTP {
 public:
  using TLineEvent = std::function<void(TActFTP* sender, std::string& line)>;
  using TErrorEvent = std::function<void(TActFTP* sender, int error)>;
  using TNotifyEvent = std::function<void(TActFTP* sender)>;
  using TListDoneEvent = std::function<void(TActFTP* sender, int error, bool notFetched)>;
  using TProgressEvent =
      std::function<void(TActFTP* sender, int percent, std::int64_t count, double bytesPerSecond,
                         std::int64_t secondsLeft, const std::string& kindText)>;
  using TBeforeActionEvent = std::function<void(TActFTP* sender, TActRec& rec, bool& skip)>;
  using TConnectAttemptEvent =
      std::function<void(TActFTP* sender, const std::string& host, int attempt, bool& proceed)>;
  using TPathDoneEvent = std::function<void(TActFTP* sender, const std::string& path, int error)>;

  // owner may be null (no prompts, no posted notices); retrySeconds is the retry interval.
  TActFTP(EventLoop& loop, TSessionOwner* owner, int retrySeconds);
  ~TActFTP();
  TActFTP(const TActFTP&) = delete;
  TActFTP& operator=(const TActFTP&) = delete;

  // Where Enqueue puts records by default.
  static constexpr int kQueueEnd = 0x7fffffff;

  TActList Queue;  // the head is the action being executed or next to run

  TSessionOwner* Owner;
  TSessionPhase Phase = TSessionPhase::Offline;
  int Attempts = 0;        // connection attempts since an established connection closed
  std::string CurrentDir;  // the server's directory as far as known; "" when unknown

  TremoteFileList Listing;  // entries of the last listing
  std::string ListingDir;   // the directory Listing belongs to
  const TremoteFileList* CachedListing = nullptr;
  std::string ListingFile;  // receives every listing; deleted with the session
  std::string TempDir;      // where ListingFile is made when it is empty ("" = system default)

  std::int64_t TransferStartTick = 0;  // steady clock, ms
  std::int64_t TransferStartBytes = 0;
  std::int64_t ExpectedSize = kUnknownTransferSize;

  TConfirmForm* ConfirmForm = nullptr;
  bool ModalShown = false;
  bool Aborted = false;  // the running transfer was aborted by the user
  bool Online = true;
  bool Blocking = false;  // run engine requests through the synchronous wait
  // The pre-transfer check; null uses TAlwaysTransfer.
  TTransferCheck* TransferCheck = nullptr;
  // Expires with the session: a check that answers later looks here before touching it.
  std::weak_ptr<bool> Lifetime() const { return alive_; }

  // ---- events ----
  TLineEvent OnStatusLine;
  TLineEvent OnLogLine;
  TErrorEvent OnHomeDir;
  TErrorEvent OnDirChanged;
  TListDoneEvent OnListDone;
  TProgressEvent OnTransferProgress;
  TNotifyEvent OnLoggedIn;
  TNotifyEvent OnDisconnected;
  TNotifyEvent OnEngineState;
  TBeforeActionEvent OnBeforeAction;
  TConnectAttemptEvent OnConnectAttempt;
  TErrorEvent OnDeleteDone;
  TErrorEvent OnMkdDone;
  TErrorEvent OnRenameDone;
  TErrorEvent OnQuoteDone;
  TNotifyEvent OnQueueIdle;
  TPathDoneEvent OnDownloadDone;
  TPathDoneEvent OnUploadDone;
  TNotifyEvent OnPasswordLearned;

  // Why the last login attempt failed, for the log: the host and port it went to, then the
  // reason in words or the server's refusal.
  const std::string& FailureText() const { return failure_; }
  // The error number of the last attempt that failed to connect (0 after a refused login).
  int FailureError() const { return failureError_; }

  // The engine of the current connection; a new login replaces it, so hold no reference.
  TFtpClient& Engine();
  const TFtpClient& Engine() const { return *engine_; }
  bool RetryTimerEnabled() const;

  // ---- settings ----
  // The connection settings, applied before connecting; the session holds them as one value.
  void Apply(const TSessionSettings& settings);
  // What was applied, and a password the user typed at a prompt (the next log-in uses it).
  const TSessionSettings& Settings() const { return settings_; }
  // The firewall of the options changed: the next log-in (a retry, a reconnection) goes
  // through it; the rest of the settings stay as they are.
  void ApplyFirewall(const TSessionSettings& firewall);
  // The name code in use: the host's, or for kNameCodeAuto the one the log-in decided.
  int NameCode() const { return nameCode_; }
  // Listings are fetched with LIST: the host asks so, or this server refused NLST.
  bool ListsWithList() const { return useList_; }
  // Passive data connections (asked for, or forced by a SOCKS firewall).
  bool Passive() const { return settings_.Passive(); }
  // Certificates trusted always; the owner's, may be null.
  void SetCertificateTrust(TCertificateTrust* trust) { trust_ = trust; }
  // The owner's connection row this session runs for, carried for the owner.
  TConnectionId Connection() const { return connection_; }
  void SetConnection(TConnectionId id) { connection_ = id; }

  // ---- queue and jobs ----
  // The job numbers of this session's records: its own, or one source the owner shares with
  // its planners and other sessions (it must outlive the session).
  TJobIds& JobIds() { return *jobs_; }
  void ShareJobIds(TJobIds& jobs) { jobs_ = &jobs; }
  // The planners' context for records meant for this session.
  TPlanContext PlanContext();
  // The one way into the queue: records go in at index (clamped; kQueueEnd appends) and
  // their action words are read once, here. Nothing starts; RunNext does.
  void Enqueue(const TActList& records, int index = kQueueEnd);
  void RemoveAt(int index);
  void ClearAll();
  bool DropJob(int error);
  void FinishHead();
  void RunNext();
  // Starts the log-in when the session is disconnected and may go online; else nothing. A
  // new job for a disconnected session calls it before its records are queued.
  void Connect();
  void SetRemoteDir(const std::string& text);
  // The parameters of the action that the current completion event reports (its directory,
  // action string, names and dates, its request and reservation); read them inside the event.
  const TActParams& LastAction() const { return done_; }
  void Disconnect();
  TSessionState SessionState() const;

  // ---- login ----
  void StartLogin();

  // ---- queued at once and started: planners with this session's context ----
  // A listing, unless the last queued record is the same listing already.
  void QueueList(const TActParams& p, bool newJob);
  void QueueQuote(const TActParams& p, bool withCwd);
  void QueuePwd();
  // The keep-alive: command (the "NoopCmd" option) as a raw-command action.
  void QueueKeepAlive(const std::string& command);

  // ---- executor ----
  void ExecuteHead();
  // Returns the remote directory of an aborted upload, else "".
  std::string AbortSession();

 private:
  enum class TDoneHandler : std::uint8_t {
    None,
    Login,
    Directory,
    Pwd,
    Listing,
    Type,
    Delete,
    Mkd,
    Rename,
    Quote,
    Download,
    Upload,
    Feat,
    Mfmt,
    Ignore,
  };
  enum class TListEnd : std::uint8_t { Fetched, NotFetched, Unchanged };

  // Engine binding and session object (TActFTP.cpp).
  void BindFreshEngine();
  void RetireEngine();
  void FreeRetiredEngines();
  void DetachEngine(TFtpClient& engine);
  void StatusLine(std::string& line);
  void ShowStatus(const std::string& text);
  void ProgressHandler(std::int64_t count);
  void RetryTick();
  void ConnectionLost();
  void AbortResolving();
  template <typename Fn>
  void EngineCall(Fn&& fn);
  int PositionOf(const TActRecPtr& rec) const;
  bool DropJobOf(const TActRecPtr& rec, int error);

  // Running (TActFTPExecutor.cpp).
  void RunNextOnce();
  TActRecPtr Head() const;
  void FinishRecord(const TActRecPtr& rec);
  bool MayUseNetwork() const;
  void StartRequest(TFtpClient::StartOperation op);
  void Expect(TDoneHandler handler, const TActRecPtr& rec);
  void RequestDone(TFtpRequest rq, int error);
  void ExecuteAction(const TActRecPtr& rec);
  void ExecuteCwd(const TActRecPtr& rec);
  void ExecutePwdCheck(const TActRecPtr& rec);
  void ExecuteGet(const TActRecPtr& rec);
  void ExecuteType(const TActRecPtr& rec);
  void TypeStepDecided(const TActRecPtr& rec, const TTransferDecision& decision);
  void SendType(const TActRecPtr& rec);
  void ExecutePut(const TActRecPtr& rec);
  void DirectoryDone(const TActRecPtr& rec, int error);
  void PwdDone(const TActRecPtr& rec, int error);
  bool PlanDirectorySteps(const TActRecPtr& rec, const std::string& here);
  void DeleteDone(const TActRecPtr& rec, int error);
  void MkdDone(const TActRecPtr& rec, int error);
  void RenameDone(const TActRecPtr& rec, int error);
  void QuoteDone(const TActRecPtr& rec, int error);
  void DownloadDone(const TActRecPtr& rec, int error);
  void UploadDone(const TActRecPtr& rec, int error);
  bool SendMfmt(const TActRecPtr& rec);
  void MfmtDone(const TActRecPtr& rec, int error);
  // The ids of the record a completion event is about to report.
  void ReportIds(const TActRec& rec);

  // Login (TActFTPLogin.cpp).
  void ExecuteLoginAction(const TActRecPtr& rec);
  void ExecuteOpen(const TActRecPtr& rec);
  void ExecuteUser(const TActRecPtr& rec);
  void SendUser(const TActRecPtr& rec, std::string user);
  void SendPass(const TActRecPtr& rec, std::string password);
  using TPromptContinuation =
      std::function<void(TActFTP& self, const TActRecPtr& rec, std::string text)>;
  void AskOwner(const TActRecPtr& rec, const char* prompt, bool secret, TPromptContinuation then);
  void ExecutePass(const TActRecPtr& rec);
  void LoginStepDone(const TActRecPtr& rec, int error);
  bool RefusedLogin(const TActRec& rec, int error) const;
  std::string AttemptTarget() const;
  std::string FailureReason(int error) const;
  void AskAfterRefusal(const TActRecPtr& rec, std::string reply, bool mayAsk);
  void RefusalAnswered(TActKind kind, bool firewall, std::optional<std::string> text);
  // The engine's question about a certificate the system does not vouch for.
  void CheckCertificate(const TTlsPeerInfo& peer, TCustomFtpCli::TCertificateDecision decide);
  std::string TrustKey() const;
  void LogLine(std::string line);
  void AddOpenRecords(int fireType, const TPlanContext& ctx, TActList& out);
  void ExecuteFeat(const TActRecPtr& rec);
  void FeatStep(const TActRecPtr& rec, const std::string& command);
  void FeatDone(const TActRecPtr& rec, int error);
  std::string ServerAddressText() const;

  // Listings (TActFTPListing.cpp).
  void ExecuteList(const TActRecPtr& rec);
  void ExecuteListFetch(const TActRecPtr& rec);
  void ListingDone(const TActRecPtr& rec, int error, TListEnd end);
  // False (with a message, the job dropped) when the tree cannot be deleted safely.
  bool QueueTreeDeletion(const TActRecPtr& rec);
  void QueueSubdirectoryListings(const TActRec& rec);
  void InsertBehind(const TActRec& rec, const TActList& records);

  EventLoop& loop_;
  std::shared_ptr<bool> alive_;
  std::unique_ptr<TFtpClient> engine_;
  std::shared_ptr<bool> bindToken_;  // cleared to detach the engine's events
  std::vector<std::unique_ptr<TFtpClient>> retired_;
  int engineCallDepth_ = 0;
  EventLoop::TimerId retryTimer_ = 0;
  std::string failure_;
  int failureError_ = 0;
  bool attemptEnded_ = true;  // the current attempt failed (or none runs); else it may hang
  int refusalAsk_ = 0;        // a prompt after a refusal counts only while this is unchanged
  TAlwaysTransfer defaultCheck_;

  TSessionSettings settings_;
  int nameCode_ = 0;
  bool useList_ = false;
  TCertificateTrust* trust_ = nullptr;
  TConnectionId connection_;
  TJobIds ownJobs_;
  TJobIds* jobs_ = &ownJobs_;

  TActParams done_;
  TDoneHandler doneHandler_ = TDoneHandler::None;
  TActRecPtr pending_;  // the record whose request the engine is running
  TActRecPtr mfmtFor_;  // the upload whose time stamp MFMT is setting
  // The transfer type the server was last set to on this connection.
  enum class TKnownType : std::uint8_t { Unknown, Ascii, Binary };
  TKnownType knownType_ = TKnownType::Unknown;
  bool listingByMlsd_ = false;  // the listing being fetched is a machine listing
  bool mlsdRefused_ = false;    // this connection's server refused MLSD
  // RunNext re-entered from inside an action runs the next head from the outer call.
  bool inRunNext_ = false;
  bool runAgain_ = false;
  bool clearCheck_ = false;
};

// The OPTS MLST command that switches on the facts a listing needs, or "" when they are on.
std::string MlstOptions(const TFtpFeatures& features);

}  // namespace kaminex
