#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/TReceiveTarget.h"
#include "engine/TWSocket.h"
#include "platform/EventLoop.h"

namespace kaminex {

class TLocalFile;

enum TFtpState : std::uint8_t {
  fsNotConnected = 0,
  fsReady = 1,
  fsStepReady = 2,
  fsResolving = 3,
  fsConnected = 4,
  fsAborting = 5,
  fsAwaitingGreeting = 7,
  fsAwaitingReply = 8,
};

enum TFtpRequest : std::uint8_t {
  rqNone = 0,
  rqOpen = 1,
  rqUser = 2,
  rqPass = 3,
  rqCwd = 4,
  rqList = 7,
  rqNlst = 8,
  rqPort = 9,
  rqRetr = 10,
  rqQuit = 15,
  rqStor = 17,
  rqAppe = 18,
  rqMkd = 21,
  rqRmd = 22,
  rqDele = 24,
  rqRename = 25,
  rqRnto = 26,
  rqRnfr = 27,
  rqPwd = 31,
  rqQuote = 32,
  rqCdup = 33,
  rqType = 36,
  rqRest = 37,
  rqRestRetr = 38,
  // The abort of a running download or listing (StartAbort), which ends in its place.
  rqAbort = 39,
  // FEAT, whose reply lines the engine reads into Features().
  rqFeat = 40,
  // A machine listing (steps Port, Mlsd).
  rqMlsd = 41,
};

// What a running request waits for. The state above says whether the engine is busy; the
// phase says for what, and each change of it is shown as "! <request>: <old> -> <new>", so a
// trace reads like the protocol.
enum class TFtpPhase : std::uint8_t {
  Idle,                 // no request runs
  Resolving,            // the server's name is being looked up
  Connecting,           // the control connection (through any SOCKS proxy) is being made
  AwaitingGreeting,     // connected; the server's 220 is awaited
  AwaitingReply,        // a one-command request's final reply
  AwaitingPortReply,    // PASV or PORT of a transfer
  AwaitingSizeReply,    // SIZE before a resumed download
  AwaitingRestReply,    // REST before a resumed download
  AwaitingRnfrReply,    // RNFR of a rename
  AwaitingRntoReply,    // RNTO of a rename
  AwaitingDataReply,    // LIST, NLST or RETR sent; 125 or 150 awaited
  Receiving,            // data arriving; the server's end reply and the close awaited
  AwaitingTransferEnd,  // a receive's end reply or its close has come; the other is awaited
  ConnectingData,       // a passive store's data connection, made before STOR or APPE
  AwaitingStoreReply,   // STOR or APPE sent; 125 or 150 awaited
  Sending,              // the local file going out
  AwaitingStoreEnd,     // a store's end reply or its close has come; the other is awaited
  AwaitingAborReplies,  // ABOR sent; the replies the server still owes are awaited
  AwaitingAuthReply,    // AUTH TLS of an explicit TLS log-in
  TlsHandshake,         // the control connection's TLS handshake
  AwaitingCertificate,  // the owner decides on a certificate the system does not vouch for
  AwaitingPbszReply,    // PBSZ 0
  AwaitingProtReply,    // PROT P
  AwaitingFeatReply,    // FEAT: its lines are the server's features
};

// What FEAT told of the server: one entry per feature line, the name in upper case ("UTF8",
// "MLST", "EPSV") and what followed it ("type*;size*;modify*;" for MLST).
struct TFtpFeatures {
  bool Known = false;  // FEAT was answered with 211
  std::vector<std::pair<std::string, std::string>> Lines;
  bool Has(const std::string& name) const;
  std::string Argument(const std::string& name) const;
};

// How the control and data connections are protected: not at all; with TLS when the server
// takes AUTH TLS, else in the clear; AUTH TLS required; TLS from the first byte (port 990).
// The values are stored with the host.
enum class TFtpTlsMode : std::uint8_t { None = 0, IfAvailable = 1, Explicit = 2, Implicit = 3 };

// "rqRetr", "Receiving": the names the trace shows.
const char* RequestName(TFtpRequest rq);
const char* PhaseName(TFtpPhase phase);

enum TFtpShareMode : std::uint8_t {
  ftpShareCompat,
  ftpShareExclusive,
  ftpShareDenyWrite,
  ftpShareDenyRead,
  ftpShareDenyNone,
};

// Options as a bit set of TFtpOption values.
enum TFtpOption : std::uint8_t { ftpAcceptLF = 1, ftpNoAutoResumeAt = 2 };
using TFtpOptions = std::uint8_t;

// Steps of a multi-step request; the value is the bit number in the pending set.
enum TFtpStep : std::uint8_t {
  stepNone = 0,
  stepRnfr = 8,
  stepRnto = 9,
  stepRetr = 10,
  stepList = 11,
  stepStor = 17,
  stepRest = 19,
  stepSize = 20,
  stepNlst = 21,
  stepAppe = 22,
  stepPort = 23,
  stepMlsd = 24,
};

// Raised for a refused request when no OnRequestError handler is assigned.
class FtpException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The FTP protocol engine: a control connection and a data connection, driven by the event
// loop. A caller starts a request; its end comes later through OnRequestDone.
class TCustomFtpCli {
 public:
  using TFtpDisplay = std::function<void(TCustomFtpCli* sender, std::string& msg)>;
  using TFtpCommand = std::function<void(TCustomFtpCli* sender, std::string& cmd)>;
  using TNotifyEvent = std::function<void(TCustomFtpCli* sender)>;
  using TSessionEvent = std::function<void(TCustomFtpCli* sender, int error)>;
  using TFtpRequestDone = std::function<void(TCustomFtpCli* sender, TFtpRequest rq, int error)>;
  using TFtpProgress = std::function<void(TCustomFtpCli* sender, std::int64_t count, bool& abort)>;
  using TBgExceptionEvent =
      std::function<void(TCustomFtpCli* sender, const std::exception& e, bool& canClose)>;
  // A certificate the system CA store does not vouch for (or that names another host): the
  // handler answers through decide, at once or later, from anywhere; the log-in waits.
  using TCertificateDecision = std::function<void(bool accept)>;
  using TFtpCertificateCheck = std::function<void(TCustomFtpCli* sender, const TTlsPeerInfo& peer,
                                                  TCertificateDecision decide)>;

  explicit TCustomFtpCli(EventLoop& loop);
  virtual ~TCustomFtpCli();
  TCustomFtpCli(const TCustomFtpCli&) = delete;
  TCustomFtpCli& operator=(const TCustomFtpCli&) = delete;

  // ---- properties ----
  const std::string& HostName() const { return hostName_; }
  void SetHostName(const std::string& v) { hostName_ = v; }
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& v) { port_ = v; }
  const std::string& UserName() const { return userName_; }
  void SetUserName(const std::string& v) { userName_ = v; }
  const std::string& PassWord() const { return passWord_; }
  void SetPassWord(const std::string& v) { passWord_ = v; }
  const std::string& HostDirName() const { return hostDirName_; }
  void SetHostDirName(const std::string& v) { hostDirName_ = v; }
  const std::string& HostFileName() const { return hostFileName_; }
  void SetHostFileName(const std::string& v) { hostFileName_ = v; }
  const std::string& LocalFileName() const { return localFileName_; }
  void SetLocalFileName(const std::string& v) { localFileName_ = v; }
  bool Binary() const { return typeLetter_ == 'I'; }
  void SetBinary(bool v) { typeLetter_ = v ? 'I' : 'A'; }
  char TypeLetter() const { return typeLetter_; }
  const std::string& ErrorMessage() const { return errorMessage_; }
  TFtpShareMode ShareMode() const;
  void SetShareMode(TFtpShareMode mode);
  std::uint16_t ShareFlags() const { return shareFlags_; }
  TFtpOptions Options() const { return options_; }
  void SetOptions(TFtpOptions v) { options_ = v; }
  bool Passive() const { return passive_; }
  void SetPassive(bool v) { passive_ = v; }
  std::int64_t ResumeAt() const { return resumeAt_; }
  void SetResumeAt(std::int64_t v) { resumeAt_ = v; }
  std::int64_t ByteCount() const { return byteCount_; }
  bool StopSending() const { return stopSending_; }
  void SetStopSending(bool v) { stopSending_ = v; }
  // The remote file's whole size when the caller knows it (from a listing), -1 otherwise. A
  // resumed download is checked against it (or against SIZE, asked when it is unknown), so a
  // server that ignores REST and sends the whole file again cannot corrupt the local file.
  std::int64_t ExpectedSize() const { return expectedSize_; }
  void SetExpectedSize(std::int64_t v) { expectedSize_ = v; }
  // Passive mode connects to the control connection's server, whatever address the PASV reply
  // names, unless this is set (for the rare set-ups whose data comes from another machine).
  bool FollowPasvAddress() const { return followPasvAddress_; }
  void SetFollowPasvAddress(bool v) { followPasvAddress_ = v; }
  // Passive mode asks EPSV first and turns to PASV for the rest of the connection once a
  // server refuses it; off, PASV only. Over IPv6 EPSV is the only way.
  bool ExtendedPassive() const { return extendedPassive_; }
  void SetExtendedPassive(bool v) { extendedPassive_ = v; }
  // TLS of the next open.
  TFtpTlsMode TlsMode() const { return tlsMode_; }
  void SetTlsMode(TFtpTlsMode mode) { tlsMode_ = mode; }
  // The control connection runs over TLS / data connections do too (PROT P was accepted).
  bool ControlSecure() const { return controlSocket_->Tls() != nullptr; }
  bool DataProtected() const { return protP_; }
  // The server's certificate as the control connection's handshake showed it.
  const TTlsPeerInfo& PeerCertificate() const { return peer_; }
  // The features of the last FEAT of this connection.
  const TFtpFeatures& Features() const { return features_; }

  // SOCKS settings, copied onto the sockets at connect time.
  std::string SocksServer, SocksLevel = "5", SocksPort, SocksUsercode, SocksPassword;
  TSocksAuthentication SocksAuthentication = socksNoAuthentication;

  // When set, every change of State is shown as "! State old -> new" as well (a debugging
  // aid); changes of Phase are always shown.
  bool TraceStates = false;

  // ---- read-only state ----
  TFtpState State() const { return state_; }
  TFtpPhase Phase() const { return phase_; }
  bool Connected() const { return connected_; }
  int ReplyCode() const { return replyCode_; }
  int RequestResult() const { return requestResult_; }
  TFtpRequest RequestType() const { return rqType_; }
  const std::string& LastReply() const { return lastReply_; }
  const std::string& PasvReply() const { return pasvReply_; }
  const std::string& DataVerb() const { return dataVerb_; }
  const std::string& DnsResult() const { return dnsResultCopy_; }
  TWSocket& ControlSocket() { return *controlSocket_; }
  TWSocket& DataSocket() { return *dataSocket_; }
  bool LocalFileOpen() const { return localStream_ != nullptr; }
  EventLoop& Loop() { return loop_; }

  // ---- events ----
  TFtpDisplay OnDisplay;
  TFtpCommand OnCommand;
  TNotifyEvent OnResponse;
  TSessionEvent OnSessionConnected;
  TSessionEvent OnSessionClosed;
  TNotifyEvent OnStateChange;
  TFtpRequestDone OnRequestDone;
  TFtpProgress OnProgress;
  TBgExceptionEvent OnBgException;
  TFtpDisplay OnRequestError;
  TFtpCertificateCheck OnCertificateCheck;

  // ---- requests ----
  // Each ends with OnRequestDone, unless it is refused at once through OnRequestError.
  void StartOpen();
  void StartUser();
  void StartPass();
  void StartQuit();
  // Drops the running request without a request end and without a word to the server.
  void AbortRequest();
  // Aborts the running download or listing as RFC 959 asks: the data connection is closed and
  // the Telnet interrupt, synch and ABOR go out; once the server has sent the replies it owes
  // (the transfer's own end unless it has come, and ABOR's; at most 3 s are waited for them)
  // the request ends as rqAbort, with the transfer's error (426 unless all data had arrived).
  // Before its data command went out a transfer just ends there as rqAbort with 426. False,
  // with nothing sent and nothing to follow, when no transfer runs. A store is cut off instead:
  // it stops sending and closes its data connection, and ends under its own request as failed.
  bool StartAbort();
  // Drops the step a multi-step request would take next, so that a caller aborting it lets
  // the request end with the step it is in.
  void ClearStepContinuation() { stepContinuation_ = nullptr; }
  void StartPortRetr();
  void StartPortRestRetr();
  void StartPortStor();
  void StartPortAppe();
  void StartPortList();
  void StartPortNlst();
  void StartPortMlsd();
  void StartType();
  void StartTypeBinary();
  void StartTypeAscii();
  void StartPwd();
  void StartCwd();
  void StartCdup();
  void StartMkd();
  void StartRmd();
  void StartDele();
  void StartRnfr();
  void StartRnto();
  void StartRename();
  void StartQuote();
  // FEAT; the request succeeds also when the server has no FEAT (Features() stays unknown).
  void StartFeat();
  // The REST step of a resumed download; started on its own, the request rqRest.
  void StepRest();

  static constexpr std::size_t kReceiveBufferSize = 4096;

 protected:
  // The engine with the synchronous wait counts every progress event as a sign of life.
  virtual bool ReportProgress();
  // Virtual for harnesses that must hold the data connection of a listing where they want it.
  virtual void StepList();
  bool ParsePasvReply(std::string& address, std::string& port) const;

  EventLoop& loop_;
  std::shared_ptr<bool> alive_;
  TFtpState state_ = fsReady;
  int replyCode_ = 0;
  int requestResult_ = 0;
  std::string errorMessage_;
  bool passive_ = false;
  std::string pasvReply_;
  bool refusedDuringStart_ = false;

 private:
  using Handler = void (TCustomFtpCli::*)();

  static constexpr const char* kAbortedMessage = "426 Operation aborted.";
  static bool IsReceive(TFtpRequest rq);

  // The only places State and Phase change.
  void SetState(TFtpState s);
  void SetPhase(TFtpPhase phase);
  void WriteCommand(const std::string& cmd);
  // Sends cmd behind lead (the Telnet synch of an abort); OnCommand may rewrite cmd first.
  void SendCommand(const std::string& cmd, const std::string& lead);
  void ShowLine(const std::string& msg);
  void ReportError(const std::string& msg);
  void ShowTransferStats();
  void HandleBgException(const std::exception& e);
  void Refuse(const std::string& msg);
  // Refuses a request whose command line would carry text a command must not hold.
  bool RefusedAsUnsafe(const std::string& text);
  bool Ready() const { return state_ == fsReady || state_ == fsStepReady; }
  void TakeErrorMessage();
  void ExecCommand(TFtpRequest rq, const std::string& line, Handler afterReply,
                   std::initializer_list<int> accepted, TFtpPhase phase = TFtpPhase::AwaitingReply);
  void FinishRequest(int error);
  void StartSequence(TFtpRequest rq, std::uint32_t steps);
  void RunSequencer();
  void StartStep(TFtpStep step);
  void PostGuarded(std::function<void()> fn);
  void DeliverRequestDone(TFtpRequest rq, int error);

  // Control connection.
  void ControlDnsDone(int error);
  void ControlConnected(int error);
  void ControlDataAvailable();
  void ControlClosed(int error);
  void ConnectControl();
  bool ProxyResolvesName() const;
  void TakeLines();
  bool IsFinalLine(const std::string& line);
  void HandleLine();
  // The final reply of the command in hand, to whoever the phase names.
  void DispatchReply();
  void HandleGreetingLine();
  void HandleOverlongLine();
  static int ParseCode(const std::string& line, bool& continuation);
  void StandardReply();
  void CloseControlAfterReply();

  // TLS of the control connection, inside the open request.
  void ContinueOpen();
  void EndOpen();
  // Ends the open with error: the control connection closes and its close ends the request.
  void FailOpen(int error, const std::string& reply);
  void OpenStep(const char* command, Handler afterReply, TFtpPhase phase);
  void AfterAuthTls();
  void StartControlTls();
  void ControlTlsDone(int error);
  void CertificateAccepted();
  void AfterPbsz();
  void AfterProt();
  void AfterFeat();
  void AfterPassiveReply();
  bool ControlIsIpv6() const;
  // TLS of a data connection, resuming the control connection's session.
  void StartDataTls();
  void DataTlsDone(int error);

  // Abort of a receive.
  void SendAbor();
  bool AbortStore();
  void WriteTelnetAbort();
  void AborReply();
  void EndAbort();

  // Data connection (TCustomFtpCliData.cpp).
  void StepPort();
  void StepSize();
  void StepRetr();
  void StepNlst();
  void StepMlsd();
  void StepStor();
  void StepAppe();
  void ResetDataSocket();
  void ClearDataHandlers();
  // Ends a data request: the reply (when given) becomes the error, the data socket is closed.
  void FailDataRequest(int code, std::string reply);
  void CloseDataRequest(int code);
  // The address the data connection of passive mode goes to.
  std::string PassiveDataAddress(const std::string& announced);
  // The server's address as the control connection sees it ("" when unknown or through SOCKS).
  std::string ControlPeerAddress() const;
  // Takes a waiting data connection when it comes from the server; -1 when none does.
  int AcceptServerDataConnection();
  void AfterSizeReply();
  // Ends the local side of a download with the request: keeps the complete data, drops the
  // rest. Returns the request's error, which a local failure may set.
  int EndReceiveFile(int error);
  int CheckReceivedSize();
  // The close error of the data connection, with a message saying so; 0 for a clean close.
  int DataCloseFailure();
  bool StartPassiveConnect(int failCode);
  void FreeLocalFile();
  void StartReceive(const char* verb, TFtpRequest rq);
  std::string DataCommand() const;
  bool OpenReceiveFile();
  void ReceiveConnected(int error);
  void ReceiveAccept();
  void ReceiveData();
  void ReceiveReply();
  void TransferReply();
  void CheckReceiveEnd();
  void StartStore(bool append);
  void StoreConnected(int error);
  void StoreAccept();
  void StoreDiscard();
  void StoreReply();
  void StoreEndReply();
  void CheckStoreEnd();
  // The data connection of a transfer closed with error.
  void DataClosed(int error);
  void StartSending();
  void SendChunk(int error);
  // Fails the transfer whatever its close and its end reply say: a local failure, or data the
  // user gave up.
  void FailTransfer(int code, const std::string& message);
  void ResetDataConnection();
  std::size_t ToLocalLineEnds(char* buffer, std::size_t n);
  std::size_t ToWireLineEnds(const char* in, std::size_t n, char* out);
  char* IoBuffer();

  std::int64_t lastProgressTick_ = 0;

  std::string hostName_, port_ = "ftp", userName_, passWord_, hostDirName_, hostFileName_,
                         localFileName_;
  char typeLetter_ = 'I';
  std::uint16_t shareFlags_ = 0x10;
  bool appendMode_ = false;
  TFtpOptions options_ = ftpAcceptLF;

  std::unique_ptr<TWSocket> controlSocket_;
  std::unique_ptr<TWSocket> dataSocket_;
  std::string dnsResultCopy_;

  std::int64_t dataStartTick_ = 0;
  std::int64_t dataEndTick_ = 0;

  TFtpPhase phase_ = TFtpPhase::Idle;
  std::uint32_t pendingSteps_ = 0;
  TFtpStep currentStep_ = stepNone;
  TFtpStep previousStep_ = stepNone;
  int sequenceError_ = 0;
  bool inSequence_ = false;
  TFtpRequest rqType_ = rqNone;
  bool doneSignalled_ = false;

  std::array<char, kReceiveBufferSize> receiveBuffer_{};
  std::size_t receiveCount_ = 0;
  bool skippingOverlong_ = false;  // discarding the rest of a line that did not fit
  bool readingControl_ = false;
  int multiLineCode_ = 0;  // code of the multi-line reply being read, 0 outside one
  std::string lastReply_;

  int dataCloseError_ = 0;
  int transferError_ = 0;  // set by FailTransfer
  std::string dataVerb_;
  bool connected_ = false;
  std::int64_t byteCount_ = 0;
  std::int64_t resumeAt_ = 0;

  bool serverSaidDone_ = false;
  bool dataClosed_ = false;  // the data connection of the transfer in hand has closed
  bool storeAccepted_ = false;
  bool dataReady_ = false;
  bool storeEof_ = false;
  bool stopSending_ = false;
  bool sendingStarted_ = false;
  bool acceptPending_ = false;  // the server connected to the listener before the transfer began

  std::array<int, 16> acceptedCodes_{};
  Handler afterReply_ = nullptr;
  Handler stepContinuation_ = nullptr;

  int aborRepliesOwed_ = 0;
  EventLoop::TimerId aborTimer_ = 0;  // gives up on replies ABOR never gets

  std::unique_ptr<TLocalFile> localStream_;
  TReceiveTarget receiveTarget_;
  bool crPending_ = false;   // text download: a CR ended the last read
  bool lastSentCr_ = false;  // text upload: the last byte sent was a CR
  std::int64_t expectedSize_ = -1;
  std::int64_t sizeReplied_ = -1;    // what SIZE said before a resumed download
  std::int64_t announcedSize_ = -1;  // "(N bytes)" of the 150 reply
  std::int64_t storeExpected_ = -1;  // bytes the local file held when a store began
  bool cutBackResume_ = false;       // the server's data cannot follow the local part
  bool followPasvAddress_ = false;
  std::unique_ptr<char[]> ioBuffer_;

  TFtpTlsMode tlsMode_ = TFtpTlsMode::None;
  std::unique_ptr<TTlsContext> tlsContext_;
  TTlsPeerInfo peer_;
  bool protP_ = false;
  bool storeTlsWaiting_ = false;  // a store's data connection is there; its handshake awaits 150
  bool greeted_ = false;          // the 220 of this connection has come
  std::uint64_t certificateAsk_ = 0;  // tells a late answer from the current question
  TFtpFeatures features_;
  bool extendedPassive_ = true;
  bool epsvRefused_ = false;            // this connection's server refused EPSV
  bool epsvSent_ = false;               // the port step in hand asked EPSV
  std::vector<std::string> featLines_;  // the lines of the FEAT reply being read
};

}  // namespace kaminex
