#include "engine/TCustomFtpCli.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/WinsockError.h"
#include "platform/LocalFile.h"
#include "platform/SteadyClock.h"

namespace kaminex {

namespace {

std::string WinsockReply(int error) {
  return "500 " + ErrorText(error) + " (Winsock error #" + std::to_string(error) + ")";
}

// The fixed order in which the sequencer takes pending steps.
constexpr TFtpStep kStepOrder[] = {stepPort, stepSize, stepRest, stepRetr, stepStor, stepAppe,
                                   stepList, stepNlst, stepMlsd, stepRnfr, stepRnto};

constexpr std::uint32_t Bit(TFtpStep s) {
  return 1u << s;
}

bool IsTransfer(TFtpRequest rq) {
  return rq == rqList || rq == rqNlst || rq == rqRetr || rq == rqRestRetr || rq == rqStor ||
         rq == rqAppe || rq == rqAbort || rq == rqMlsd;
}

// How long an abort waits for the replies ABOR is owed before the request ends anyway.
constexpr int kAborRepliesMs = 3000;

}  // namespace

const char* RequestName(TFtpRequest rq) {
  static constexpr std::pair<TFtpRequest, const char*> kNames[] = {
      {rqNone, "rqNone"},   {rqOpen, "rqOpen"}, {rqUser, "rqUser"}, {rqPass, "rqPass"},
      {rqCwd, "rqCwd"},     {rqList, "rqList"}, {rqNlst, "rqNlst"}, {rqPort, "rqPort"},
      {rqRetr, "rqRetr"},   {rqQuit, "rqQuit"}, {rqStor, "rqStor"}, {rqAppe, "rqAppe"},
      {rqMkd, "rqMkd"},     {rqRmd, "rqRmd"},   {rqDele, "rqDele"}, {rqRename, "rqRename"},
      {rqRnto, "rqRnto"},   {rqRnfr, "rqRnfr"}, {rqPwd, "rqPwd"},   {rqQuote, "rqQuote"},
      {rqCdup, "rqCdup"},   {rqType, "rqType"}, {rqRest, "rqRest"}, {rqRestRetr, "rqRestRetr"},
      {rqAbort, "rqAbort"}, {rqFeat, "rqFeat"}};
  for (const auto& [code, name] : kNames) {
    if (code == rq) return name;
  }
  return "rq?";
}

const char* PhaseName(TFtpPhase phase) {
  // In the order of TFtpPhase.
  static constexpr const char* kNames[] = {"Idle",
                                           "Resolving",
                                           "Connecting",
                                           "AwaitingGreeting",
                                           "AwaitingReply",
                                           "AwaitingPortReply",
                                           "AwaitingSizeReply",
                                           "AwaitingRestReply",
                                           "AwaitingRnfrReply",
                                           "AwaitingRntoReply",
                                           "AwaitingDataReply",
                                           "Receiving",
                                           "AwaitingTransferEnd",
                                           "ConnectingData",
                                           "AwaitingStoreReply",
                                           "Sending",
                                           "AwaitingStoreEnd",
                                           "AwaitingAborReplies",
                                           "AwaitingAuthReply",
                                           "TlsHandshake",
                                           "AwaitingCertificate",
                                           "AwaitingPbszReply",
                                           "AwaitingProtReply",
                                           "AwaitingFeatReply"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(TFtpPhase::AwaitingFeatReply) + 1);
  const auto index = static_cast<std::size_t>(phase);
  return index < std::size(kNames) ? kNames[index] : "?";
}

TCustomFtpCli::TCustomFtpCli(EventLoop& loop)
    : loop_(loop),
      alive_(std::make_shared<bool>(true)),
      controlSocket_(std::make_unique<TWSocket>(loop)),
      dataSocket_(std::make_unique<TWSocket>(loop)) {
  controlSocket_->OnDnsLookupDone = [this](TWSocket*, int error) { ControlDnsDone(error); };
  controlSocket_->OnSessionConnected = [this](TWSocket*, int error) { ControlConnected(error); };
  controlSocket_->OnDataAvailable = [this](TWSocket*, int) { ControlDataAvailable(); };
  controlSocket_->OnSessionClosed = [this](TWSocket*, int error) { ControlClosed(error); };
}

TCustomFtpCli::~TCustomFtpCli() {
  alive_.reset();
  if (aborTimer_ != 0) loop_.RemoveTimer(aborTimer_);
  localStream_.reset();
}

bool TCustomFtpCli::IsReceive(TFtpRequest rq) {
  return rq == rqRetr || rq == rqRestRetr || rq == rqList || rq == rqNlst || rq == rqMlsd;
}

TFtpShareMode TCustomFtpCli::ShareMode() const {
  switch (shareFlags_) {
    case 0x00:
      return ftpShareCompat;
    case 0x20:
      return ftpShareDenyWrite;
    case 0x30:
      return ftpShareDenyRead;
    case 0x40:
      return ftpShareDenyNone;
    default:
      return ftpShareExclusive;
  }
}

void TCustomFtpCli::SetShareMode(TFtpShareMode mode) {
  static constexpr std::uint16_t kFlags[] = {0x00, 0x10, 0x20, 0x30, 0x40};
  shareFlags_ = mode <= ftpShareDenyNone ? kFlags[mode] : 0x10;
}

// The one place the protocol state changes.
void TCustomFtpCli::SetState(TFtpState s) {
  if (s == state_) return;
  TFtpState old = state_;
  state_ = s;
  if (TraceStates) ShowLine("! State " + std::to_string(old) + " -> " + std::to_string(s));
  if (OnStateChange) OnStateChange(this);
}

// The one place the phase changes, so that the trace shows every step of every request.
void TCustomFtpCli::SetPhase(TFtpPhase phase) {
  if (phase == phase_) return;
  const TFtpPhase old = phase_;
  phase_ = phase;
  ShowLine(std::string("! ") + RequestName(rqType_) + ": " + PhaseName(old) + " -> " +
           PhaseName(phase));
}

void TCustomFtpCli::ShowLine(const std::string& msg) {
  if (!OnDisplay) return;
  std::string copy = msg;
  OnDisplay(this, copy);
}

void TCustomFtpCli::ReportError(const std::string& msg) {
  refusedDuringStart_ = true;
  if (!OnRequestError) throw FtpException(msg);
  std::string copy = msg;
  OnRequestError(this, copy);
}

// A refusal by a step of a running sequence leaves no sequence behind: its request can never
// end, and a stale continuation would run after the caller's next request.
void TCustomFtpCli::Refuse(const std::string& msg) {
  // What the caller reports as the reason, rather than the last (successful) reply.
  errorMessage_ = msg;
  if (inSequence_ && Ready()) {
    inSequence_ = false;
    stepContinuation_ = nullptr;
    pendingSteps_ = 0;
    FreeLocalFile();
    receiveTarget_.Discard(byteCount_);
    // Nor a data connection: an active port step may already be listening.
    ClearDataHandlers();
    dataSocket_->Close();
    SetState(fsReady);
    SetPhase(TFtpPhase::Idle);
  }
  ReportError(msg);
}

bool TCustomFtpCli::RefusedAsUnsafe(const std::string& text) {
  // A command line must not smuggle a second command onto the control connection, nor be cut
  // at a NUL byte.
  if (text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) return false;
  Refuse("Command contains a line break or NUL byte");
  return true;
}

void TCustomFtpCli::TakeErrorMessage() {
  if (errorMessage_.empty()) errorMessage_ = lastReply_;
}

void TCustomFtpCli::HandleBgException(const std::exception& e) {
  bool canClose = true;
  if (OnBgException) OnBgException(this, e, canClose);
}

void TCustomFtpCli::PostGuarded(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  loop_.Post([this, alive, fn = std::move(fn)] {
    if (alive.expired()) return;
    try {
      fn();
    } catch (const std::exception& e) {
      HandleBgException(e);
    }
  });
}

// ---- commands ----

void TCustomFtpCli::WriteCommand(const std::string& cmd) {
  SendCommand(cmd, "");
}

void TCustomFtpCli::SendCommand(const std::string& cmd, const std::string& lead) {
  std::string line = cmd;
  if (OnCommand) OnCommand(this, line);
  ShowLine("> " + line);
  if (controlSocket_->State() == wsConnected) controlSocket_->SendStr(lead + line + "\r\n");
}

void TCustomFtpCli::ExecCommand(TFtpRequest rq, const std::string& line, Handler afterReply,
                                std::initializer_list<int> accepted, TFtpPhase phase) {
  if (!Ready()) return Refuse("FTP component not ready");
  if (!connected_) return Refuse("FTP component not connected");
  if (RefusedAsUnsafe(line)) return;
  if (!inSequence_) {
    rqType_ = rq;
    stepContinuation_ = nullptr;
    errorMessage_.clear();
    requestResult_ = 0;
  }
  acceptedCodes_.fill(0);
  std::size_t n = 0;
  for (int code : accepted) {
    if (n == 15) break;
    acceptedCodes_[n++] = code;
  }
  doneSignalled_ = false;
  afterReply_ = afterReply;
  SetState(fsAwaitingReply);
  SetPhase(phase);
  WriteCommand(line);
}

void TCustomFtpCli::FinishRequest(int error) {
  if (doneSignalled_) return;
  doneSignalled_ = true;
  if (error == 0 && stepContinuation_ != nullptr) {
    if (state_ != fsAborting) SetState(fsStepReady);
    (this->*stepContinuation_)();
    return;
  }
  if (receiveTarget_.Pending()) error = EndReceiveFile(error);
  if (error != 0)
    requestResult_ = error;  // so the synchronous wait never reads a failure as success
  stepContinuation_ = nullptr;
  pendingSteps_ = 0;
  // A failed transfer must not leave its offset to the next store, which would start there.
  if (IsTransfer(rqType_)) resumeAt_ = 0;
  aborRepliesOwed_ = 0;
  if (aborTimer_ != 0) loop_.EnableTimer(aborTimer_, false);
  SetState(fsReady);
  SetPhase(TFtpPhase::Idle);
  if (dataSocket_->State() != wsClosed) {
    ClearDataHandlers();
    dataSocket_->Close();
  }
  FreeLocalFile();
  inSequence_ = false;
  TFtpRequest rq = rqType_;
  PostGuarded([this, rq, error] { DeliverRequestDone(rq, error); });
}

void TCustomFtpCli::DeliverRequestDone(TFtpRequest rq, int error) {
  if (OnRequestDone) OnRequestDone(this, rq, error);
}

// ---- multi-step requests ----

void TCustomFtpCli::StartSequence(TFtpRequest rq, std::uint32_t steps) {
  if (!Ready()) return Refuse("FTP component not ready");
  rqType_ = rq;
  requestResult_ = 0;
  pendingSteps_ = steps;
  currentStep_ = previousStep_ = stepNone;
  sequenceError_ = 0;
  inSequence_ = true;
  lastReply_.clear();
  errorMessage_.clear();
  RunSequencer();
}

void TCustomFtpCli::RunSequencer() {
  if (state_ == fsAborting) {
    pendingSteps_ = 0;
    sequenceError_ = 426;
    errorMessage_ = kAbortedMessage;
  }
  stepContinuation_ = &TCustomFtpCli::RunSequencer;
  for (TFtpStep step : kStepOrder) {
    if ((pendingSteps_ & Bit(step)) == 0) continue;
    pendingSteps_ &= ~Bit(step);
    previousStep_ = currentStep_;
    currentStep_ = step;
    StartStep(step);
    return;
  }
  pendingSteps_ = 0;
  stepContinuation_ = nullptr;
  doneSignalled_ = false;
  FinishRequest(sequenceError_);
}

void TCustomFtpCli::StartStep(TFtpStep step) {
  switch (step) {
    case stepPort:
      return StepPort();
    case stepSize:
      return StepSize();
    case stepRest:
      return StepRest();
    case stepRetr:
      return StepRetr();
    case stepStor:
      return StepStor();
    case stepAppe:
      return StepAppe();
    case stepList:
      return StepList();
    case stepNlst:
      return StepNlst();
    case stepMlsd:
      return StepMlsd();
    case stepRnfr:
      return StartRnfr();
    case stepRnto:
      return StartRnto();
    case stepNone:
      return;
  }
}

// ---- opening the connection ----

void TCustomFtpCli::StartOpen() {
  if (!Ready()) return Refuse("FTP component not ready");
  if (connected_) return Refuse("FTP component already connected");
  if (!inSequence_) rqType_ = rqOpen;
  doneSignalled_ = false;
  receiveCount_ = 0;
  skippingOverlong_ = false;
  multiLineCode_ = 0;
  requestResult_ = 0;
  dnsResultCopy_.clear();
  errorMessage_.clear();
  stepContinuation_ = nullptr;
  protP_ = greeted_ = epsvRefused_ = false;
  peer_ = TTlsPeerInfo{};
  SetState(fsResolving);
  SetPhase(TFtpPhase::Resolving);
  ShowLine("! FControlSocket.DnsLookup");
  if (ProxyResolvesName()) {
    dnsResultCopy_ = hostName_;
    ConnectControl();
    return;
  }
  controlSocket_->DnsLookup(hostName_);
}

// SOCKS 5 and 4A servers take the destination as a name, so the local resolver need not know it.
bool TCustomFtpCli::ProxyResolvesName() const {
  return !SocksServer.empty() && (SocksLevel == "5" || SocksLevel == "4A" || SocksLevel == "4a");
}

void TCustomFtpCli::ControlDnsDone(int error) {
  ShowLine("! FControlSocket.DnsLookupDone " + controlSocket_->DnsResult());
  if (error == 0) {
    dnsResultCopy_ = controlSocket_->DnsResult();
  } else if (ProxyResolvesName()) {
    dnsResultCopy_ = hostName_;
  } else {
    lastReply_ = WinsockReply(error);
    replyCode_ = requestResult_ = 500;
    TakeErrorMessage();
    FinishRequest(error);
    return;
  }
  ConnectControl();
}

void TCustomFtpCli::ConnectControl() {
  try {
    controlSocket_->SetProto("tcp");
    controlSocket_->SetPort(port_);
    controlSocket_->SetAddr(dnsResultCopy_);
    // Always copied, so that clearing the SOCKS server also takes effect on a reused socket.
    controlSocket_->SetSocksServer(SocksServer);
    controlSocket_->SetSocksPort(SocksPort);
    controlSocket_->SetSocksLevel(SocksLevel);
    controlSocket_->SetSocksUsercode(SocksUsercode);
    controlSocket_->SetSocksPassword(SocksPassword);
    controlSocket_->SetSocksAuthentication(SocksAuthentication);
    SetState(fsAwaitingGreeting);
    SetPhase(TFtpPhase::Connecting);
    ShowLine("! FControlSocket.Connect");
    controlSocket_->Connect();
  } catch (const ESocketException& e) {
    ShowLine("! FControlSocket.ConnectError");
    lastReply_ = std::string("500 ") + ESocketException::ClassName() + ": " + e.what();
    replyCode_ = requestResult_ = 500;
    TakeErrorMessage();
    FinishRequest(500);
  }
}

void TCustomFtpCli::ControlConnected(int error) {
  if (error != 0) {
    lastReply_ = WinsockReply(error);
    replyCode_ = requestResult_ = 500;
    TakeErrorMessage();
    stepContinuation_ = nullptr;
    FinishRequest(error);
    controlSocket_->Close();
    SetState(fsReady);
    return;
  }
  connected_ = true;
  if (tlsMode_ == TFtpTlsMode::Implicit) return StartControlTls();
  SetPhase(TFtpPhase::AwaitingGreeting);
}

void TCustomFtpCli::ControlClosed(int error) {
  if (connected_) {
    connected_ = false;
    if (state_ != fsAborting) SetState(fsNotConnected);
    if (OnSessionClosed) OnSessionClosed(this, error);
  }
  if (state_ != fsAborting) SetState(fsStepReady);
  // A request the loss interrupts has failed, whatever its last reply said; only QUIT is
  // meant to end this way.
  if (!doneSignalled_ && requestResult_ == 0 && rqType_ != rqQuit) {
    requestResult_ = error != 0 ? error : 421;
    if (errorMessage_.empty()) errorMessage_ = "421 Connection closed by server";
  }
  FinishRequest(requestResult_);
}

void TCustomFtpCli::CloseControlAfterReply() {
  controlSocket_->Close();
}

// ---- reply assembly ----

void TCustomFtpCli::ControlDataAvailable() {
  // Nothing the server says counts before its certificate is accepted; it waits in the socket.
  if (phase_ == TFtpPhase::TlsHandshake || phase_ == TFtpPhase::AwaitingCertificate) return;
  if (readingControl_) {
    // Re-entered from a handler that pumps the loop: finish the outer round first.
    PostGuarded([this] { ControlDataAvailable(); });
    return;
  }
  std::int64_t n = controlSocket_->Receive(receiveBuffer_.data() + receiveCount_,
                                           kReceiveBufferSize - receiveCount_);
  if (n <= 0) return;
  receiveCount_ += static_cast<std::size_t>(n);
  std::weak_ptr<bool> alive = alive_;
  readingControl_ = true;
  try {
    TakeLines();
  } catch (...) {
    if (!alive.expired()) readingControl_ = false;
    throw;
  }
  if (!alive.expired()) readingControl_ = false;
}

void TCustomFtpCli::TakeLines() {
  std::weak_ptr<bool> alive = alive_;
  while (receiveCount_ > 0) {
    char* begin = receiveBuffer_.data();
    char* lf = static_cast<char*>(std::memchr(begin, '\n', receiveCount_));
    if (skippingOverlong_) {
      if (lf == nullptr) {
        receiveCount_ = 0;
        return;
      }
      skippingOverlong_ = false;
      std::size_t used = static_cast<std::size_t>(lf - begin) + 1;
      std::memmove(begin, begin + used, receiveCount_ - used);
      receiveCount_ -= used;
      continue;
    }
    if (lf == nullptr) {
      if (receiveCount_ < kReceiveBufferSize) return;
      HandleOverlongLine();
      if (alive.expired()) return;
      continue;
    }
    std::size_t used = static_cast<std::size_t>(lf - begin) + 1;
    std::string line(begin, static_cast<std::size_t>(lf - begin));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
      line.pop_back();
    lastReply_ = line;
    if (OnResponse) {
      OnResponse(this);
      if (alive.expired()) return;
    }
    std::memmove(begin, begin + used, receiveCount_ - used);
    receiveCount_ -= used;
    HandleLine();
    if (alive.expired()) return;
  }
}

// A line longer than the buffer is cut and the rest of it skipped; the request waiting for it
// ends with an error instead of waiting for a line end that does not fit.
void TCustomFtpCli::HandleOverlongLine() {
  std::string line(receiveBuffer_.data(), receiveCount_);
  while (!line.empty() && line.back() == '\r')
    line.pop_back();
  receiveCount_ = 0;
  skippingOverlong_ = true;
  lastReply_ = line;
  if (OnResponse) OnResponse(this);
  ShowLine("< " + line);
  if (state_ != fsAwaitingReply && state_ != fsAwaitingGreeting) return;
  lastReply_ =
      "500 Reply line too long (more than " + std::to_string(kReceiveBufferSize) + " bytes)";
  replyCode_ = requestResult_ = 500;
  TakeErrorMessage();
  if (state_ == fsAwaitingGreeting) {
    controlSocket_->Close();
    return;
  }
  FinishRequest(500);
}

int TCustomFtpCli::ParseCode(const std::string& line, bool& continuation) {
  std::size_t i = 0;
  while (i < line.size() &&
         (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n'))
    ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  long code = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    if (code < 100000000) code = code * 10 + (line[i] - '0');
    ++i;
  }
  continuation = i < line.size() && line[i] == '-';
  return static_cast<int>(negative ? -code : code);
}

// Decides whether a control line ends a reply. A multi-line reply ends only on a line with its
// own code and no hyphen, so text lines that happen to start with digits are not taken for it.
bool TCustomFtpCli::IsFinalLine(const std::string& line) {
  if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) return false;
  bool continuation = false;
  int code = ParseCode(line, continuation);
  if (multiLineCode_ != 0) {
    if (code != multiLineCode_ || continuation) return false;
    multiLineCode_ = 0;
  } else if (continuation) {
    multiLineCode_ = code;
    return false;
  }
  replyCode_ = code;
  return true;
}

void TCustomFtpCli::HandleLine() {
  switch (state_) {
    case fsAwaitingGreeting:
      return HandleGreetingLine();
    case fsAwaitingReply:
      if (IsFinalLine(lastReply_)) return DispatchReply();
      if (phase_ == TFtpPhase::AwaitingFeatReply) featLines_.push_back(lastReply_);
      return;
    default:
      IsFinalLine(lastReply_);  // keeps track of multi-line replies outside a request
      ShowLine("< " + lastReply_);
      return;
  }
}

void TCustomFtpCli::DispatchReply() {
  switch (phase_) {
    case TFtpPhase::AwaitingReply:
    case TFtpPhase::AwaitingPortReply:
    case TFtpPhase::AwaitingSizeReply:
    case TFtpPhase::AwaitingRestReply:
    case TFtpPhase::AwaitingRnfrReply:
    case TFtpPhase::AwaitingRntoReply:
    case TFtpPhase::AwaitingAuthReply:
    case TFtpPhase::AwaitingPbszReply:
    case TFtpPhase::AwaitingProtReply:
    case TFtpPhase::AwaitingFeatReply:
      return StandardReply();
    case TFtpPhase::AwaitingDataReply:
      return ReceiveReply();
    case TFtpPhase::Receiving:
    case TFtpPhase::AwaitingTransferEnd:
      return TransferReply();
    case TFtpPhase::ConnectingData:
    case TFtpPhase::AwaitingStoreReply:
      return StoreReply();
    case TFtpPhase::Sending:
    case TFtpPhase::AwaitingStoreEnd:
      return StoreEndReply();
    case TFtpPhase::AwaitingAborReplies:
      return AborReply();
    case TFtpPhase::Idle:
    case TFtpPhase::Resolving:
    case TFtpPhase::Connecting:
    case TFtpPhase::AwaitingGreeting:
    case TFtpPhase::TlsHandshake:
    case TFtpPhase::AwaitingCertificate:
      break;
  }
  ReportError("Program error: FNext is nil");
}

void TCustomFtpCli::HandleGreetingLine() {
  ShowLine("< " + lastReply_);
  if (!IsFinalLine(lastReply_)) return;
  if (replyCode_ != 220) {
    TakeErrorMessage();
    requestResult_ = replyCode_;
    controlSocket_->Close();  // the close ends the request
    return;
  }
  greeted_ = true;
  ContinueOpen();
}

// ---- TLS of the control connection ----

// After the greeting: AUTH TLS (explicit), the handshake and its certificate, PBSZ and PROT;
// the open request ends when the connection is as protected as the host asks.
void TCustomFtpCli::ContinueOpen() {
  const bool secure = ControlSecure();
  if (!secure && (tlsMode_ == TFtpTlsMode::IfAvailable || tlsMode_ == TFtpTlsMode::Explicit))
    return OpenStep("AUTH TLS", &TCustomFtpCli::AfterAuthTls, TFtpPhase::AwaitingAuthReply);
  if (secure) return OpenStep("PBSZ 0", &TCustomFtpCli::AfterPbsz, TFtpPhase::AwaitingPbszReply);
  EndOpen();
}

void TCustomFtpCli::EndOpen() {
  inSequence_ = false;
  SetState(fsConnected);
  if (OnSessionConnected) OnSessionConnected(this, 0);
  FinishRequest(0);
}

void TCustomFtpCli::OpenStep(const char* command, Handler afterReply, TFtpPhase phase) {
  // A step of the open request: the request keeps its name.
  inSequence_ = true;
  SetState(fsStepReady);
  ExecCommand(rqOpen, command, afterReply, {200, 234}, phase);
}

void TCustomFtpCli::FailOpen(int error, const std::string& reply) {
  lastReply_ = reply;
  replyCode_ = 500;
  requestResult_ = error;
  errorMessage_ = reply;
  ShowLine("! " + reply);
  controlSocket_->Close();  // the close ends the request
}

void TCustomFtpCli::AfterAuthTls() {
  if (requestResult_ == 0 && replyCode_ == 234) return StartControlTls();
  if (tlsMode_ == TFtpTlsMode::IfAvailable) {
    ShowLine("! AUTH TLS refused: this connection stays unencrypted");
    requestResult_ = 0;
    errorMessage_.clear();
    return EndOpen();
  }
  FailOpen(requestResult_ != 0 ? requestResult_ : replyCode_,
           "500 The server refused TLS (AUTH TLS): " + lastReply_);
}

void TCustomFtpCli::StartControlTls() {
  SetPhase(TFtpPhase::TlsHandshake);
  if (!tlsContext_) tlsContext_ = std::make_unique<TTlsContext>();
  if (!tlsContext_->Ok())
    return FailOpen(kTlsHandshakeFailed, "500 TLS unavailable: " + tlsContext_->Error());
  tlsContext_->ClearSessions();
  controlSocket_->OnTlsDone = [this](TWSocket*, int error) { ControlTlsDone(error); };
  try {
    controlSocket_->StartTls(*tlsContext_, hostName_);
  } catch (const ESocketException& e) {
    FailOpen(kTlsHandshakeFailed, std::string("500 TLS handshake failed: ") + e.what());
  }
}

void TCustomFtpCli::ControlTlsDone(int error) {
  const TTlsStream* tls = controlSocket_->Tls();
  if (error != 0 || tls == nullptr) {
    return FailOpen(kTlsHandshakeFailed,
                    "500 TLS handshake failed: " + (tls ? tls->ErrorText() : std::string()));
  }
  peer_ = tls->PeerInfo();
  ShowLine("! TLS " + peer_.Protocol + " " + peer_.Cipher + ", certificate " + peer_.Subject +
           " (SHA-256 " + peer_.Fingerprint + ")");
  if (peer_.Verified) return CertificateAccepted();
  SetPhase(TFtpPhase::AwaitingCertificate);
  if (!OnCertificateCheck) {
    return FailOpen(kTlsCertificateRefused,
                    "500 Server certificate not trusted: " + peer_.VerifyText);
  }
  const std::uint64_t ask = ++certificateAsk_;
  const std::weak_ptr<bool> alive = alive_;
  EventLoop& loop = loop_;
  OnCertificateCheck(this, peer_, [this, alive, ask, &loop](bool accept) {
    loop.Post([this, alive, ask, accept] {
      if (alive.expired() || ask != certificateAsk_ || phase_ != TFtpPhase::AwaitingCertificate)
        return;
      if (accept) return CertificateAccepted();
      FailOpen(kTlsCertificateRefused, "500 Server certificate refused: " + peer_.VerifyText);
    });
  });
}

void TCustomFtpCli::CertificateAccepted() {
  // What came meanwhile (session tickets, an implicit server's greeting) was left in the
  // socket, which then stopped reading: one read takes it and lets the socket read on.
  PostGuarded([this] {
    if (phase_ != TFtpPhase::TlsHandshake && phase_ != TFtpPhase::AwaitingCertificate)
      ControlDataAvailable();
  });
  if (greeted_) return ContinueOpen();
  // Implicit TLS: the greeting comes inside TLS.
  SetState(fsAwaitingGreeting);
  SetPhase(TFtpPhase::AwaitingGreeting);
}

void TCustomFtpCli::AfterPbsz() {
  if (requestResult_ != 0 || replyCode_ != 200)
    return FailOpen(requestResult_ != 0 ? requestResult_ : replyCode_,
                    "500 The server refused PBSZ 0: " + lastReply_);
  OpenStep("PROT P", &TCustomFtpCli::AfterProt, TFtpPhase::AwaitingProtReply);
}

void TCustomFtpCli::AfterProt() {
  if (requestResult_ == 0 && replyCode_ == 200) {
    protP_ = true;
    return EndOpen();
  }
  if (tlsMode_ == TFtpTlsMode::IfAvailable) {
    ShowLine("! PROT P refused: data connections stay unencrypted");
    requestResult_ = 0;
    errorMessage_.clear();
    return EndOpen();
  }
  FailOpen(requestResult_ != 0 ? requestResult_ : replyCode_,
           "500 The server refused protected data connections (PROT P): " + lastReply_);
}

void TCustomFtpCli::StandardReply() {
  ShowLine("< " + lastReply_);
  bool continuation = false;
  int code = ParseCode(lastReply_, continuation);
  replyCode_ = code;
  bool ok;
  if (acceptedCodes_[0] != 0) {
    ok = false;
    for (int accepted : acceptedCodes_) {
      if (accepted == 0) break;
      if (accepted == code) ok = true;
    }
  } else {
    ok = code < 500;
  }
  if (ok) {
    requestResult_ = 0;
  } else {
    requestResult_ = code;
    TakeErrorMessage();
  }
  if (passive_ && (code == 227 || code == 229)) pasvReply_ = lastReply_;
  if (afterReply_ != nullptr) {
    (this->*afterReply_)();
    return;
  }
  FinishRequest(requestResult_);
}

// ---- quit and abort ----

void TCustomFtpCli::StartQuit() {
  FreeLocalFile();
  ExecCommand(rqQuit, "QUIT", &TCustomFtpCli::CloseControlAfterReply, {221});
}

void TCustomFtpCli::AbortRequest() {
  TFtpState old = state_;
  SetState(fsAborting);
  if (old == fsResolving) controlSocket_->CancelDnsLookup();
  dataSocket_->Close();
  FreeLocalFile();
  receiveTarget_.Discard(byteCount_);
  // The dropped request leaves no sequence behind: the next request would otherwise end under
  // its name or run its remaining steps.
  inSequence_ = false;
  stepContinuation_ = nullptr;
  pendingSteps_ = 0;
  aborRepliesOwed_ = 0;
  if (aborTimer_ != 0) loop_.EnableTimer(aborTimer_, false);
  SetState(fsReady);
  // Later reply lines are only shown.
  SetPhase(TFtpPhase::Idle);
}

bool TCustomFtpCli::StartAbort() {
  if (!connected_ || state_ != fsAwaitingReply) return false;
  if (rqType_ == rqStor || rqType_ == rqAppe) return AbortStore();
  if (!IsReceive(rqType_)) return false;
  rqType_ = rqAbort;
  switch (phase_) {
    case TFtpPhase::AwaitingDataReply:
    case TFtpPhase::Receiving:
    case TFtpPhase::AwaitingTransferEnd:
      SendAbor();
      return true;
    default:
      // The data command has not gone out, so there is nothing to interrupt: the reply to the
      // step in hand ends the request.
      pendingSteps_ = 0;
      sequenceError_ = 426;
      errorMessage_ = kAbortedMessage;
      stepContinuation_ = &TCustomFtpCli::RunSequencer;
      return true;
  }
}

// A store is cut off where it is: nothing more is sent and its data connection closes, so the
// server's reply ends it as a failed store (the file went out short), under its own name.
bool TCustomFtpCli::AbortStore() {
  stopSending_ = true;
  stepContinuation_ = nullptr;
  pendingSteps_ = 0;
  dataSocket_->Close();
  return true;
}

void TCustomFtpCli::SendAbor() {
  // What the server has not sent yet is not wanted: unless all of it had come, the transfer
  // has failed, whatever the server says next.
  if (!dataClosed_) FailTransfer(426, kAbortedMessage);
  ClearDataHandlers();
  dataSocket_->Close();
  dataClosed_ = true;
  FreeLocalFile();
  stepContinuation_ = nullptr;
  pendingSteps_ = 0;
  // The transfer's own end, unless it has come, and the reply to ABOR.
  aborRepliesOwed_ = serverSaidDone_ ? 1 : 2;
  SetPhase(TFtpPhase::AwaitingAborReplies);
  WriteTelnetAbort();
  if (aborTimer_ == 0) {
    aborTimer_ = loop_.AddTimer(kAborRepliesMs, [this] {
      loop_.EnableTimer(aborTimer_, false);
      if (phase_ != TFtpPhase::AwaitingAborReplies) return;
      ShowLine("! ABOR not answered");
      EndAbort();
    });
  }
  loop_.EnableTimer(aborTimer_, true);
}

// Interrupt, synch and ABOR as RFC 959 asks, so that a server busy sending reads the command:
// IAC IP IAC as urgent data (TCP marks its last byte), then DM and the command.
void TCustomFtpCli::WriteTelnetAbort() {
  TWSocket& control = *controlSocket_;
  // Inside TLS there is no urgent data, and Telnet bytes would reach the server as text.
  if (control.Tls()) return SendCommand("ABOR", "");
  control.DeleteBufferedData();
  control.SetSendFlags(wsSendUrgent);
  control.Send("\xff\xf4\xff", 3);
  control.SetSendFlags(wsSendNormal);
  SendCommand("ABOR", "\xf2");
  control.DeleteBufferedData();
}

void TCustomFtpCli::AborReply() {
  ShowLine("< " + lastReply_);
  const int code = replyCode_;
  if (code < 200) return;  // the 150 of a data command the abort overtook
  if (aborRepliesOwed_ == 2) {
    // The transfer's own end.
    if (code == 226 || code == 250)
      serverSaidDone_ = true;
    else
      FailTransfer(code, lastReply_);
  }
  if (--aborRepliesOwed_ == 0) EndAbort();
}

void TCustomFtpCli::EndAbort() {
  int error = transferError_ != 0 ? transferError_ : DataCloseFailure();
  if (error == 0 && !serverSaidDone_) {
    error = 426;
    if (errorMessage_.empty()) errorMessage_ = kAbortedMessage;
  }
  if (error == 0) error = CheckReceivedSize();
  FinishRequest(error);
}

// ---- single-command requests ----

void TCustomFtpCli::StartUser() {
  if (userName_.empty()) return Refuse("UserName emtpy");
  ExecCommand(rqUser, "USER " + userName_, nullptr, {331, 230});
}

void TCustomFtpCli::StartPass() {
  if (passWord_.empty()) return Refuse("Password emtpy");
  ExecCommand(rqPass, "PASS " + passWord_, nullptr, {230});
}

void TCustomFtpCli::StartCwd() {
  if (hostDirName_.empty()) return Refuse("HostDirName emtpy");
  ExecCommand(rqCwd, "CWD " + hostDirName_, nullptr, {200, 250, 257});
}

void TCustomFtpCli::StartType() {
  ExecCommand(rqType, std::string("TYPE ") + typeLetter_, nullptr, {200});
}

void TCustomFtpCli::StartTypeBinary() {
  SetBinary(true);
  StartType();
}

void TCustomFtpCli::StartTypeAscii() {
  SetBinary(false);
  StartType();
}

void TCustomFtpCli::StartPwd() {
  ExecCommand(rqPwd, "PWD", nullptr, {250, 251, 257});
}
void TCustomFtpCli::StartCdup() {
  ExecCommand(rqCdup, "CDUP", nullptr, {250});
}
void TCustomFtpCli::StartMkd() {
  ExecCommand(rqMkd, "MKD " + hostFileName_, nullptr, {257});
}
void TCustomFtpCli::StartRmd() {
  ExecCommand(rqRmd, "RMD " + hostFileName_, nullptr, {250, 257});
}

void TCustomFtpCli::StartDele() {
  ExecCommand(rqDele, "DELE " + hostFileName_, nullptr, {200, 250, 257});
}

void TCustomFtpCli::StartRnfr() {
  ExecCommand(rqRnfr, "RNFR " + hostFileName_, nullptr, {350}, TFtpPhase::AwaitingRnfrReply);
}

void TCustomFtpCli::StartRnto() {
  ExecCommand(rqRnto, "RNTO " + localFileName_, nullptr, {200, 250, 257},
              TFtpPhase::AwaitingRntoReply);
}

void TCustomFtpCli::StartRename() {
  StartSequence(rqRename, Bit(stepRnfr) | Bit(stepRnto));
}
void TCustomFtpCli::StartQuote() {
  ExecCommand(rqQuote, localFileName_, nullptr, {});
}

bool TFtpFeatures::Has(const std::string& name) const {
  for (const auto& [n, argument] : Lines)
    if (n == name) return true;
  return false;
}

std::string TFtpFeatures::Argument(const std::string& name) const {
  for (const auto& [n, argument] : Lines)
    if (n == name) return argument;
  return "";
}

void TCustomFtpCli::StartFeat() {
  featLines_.clear();
  features_ = TFtpFeatures{};
  ExecCommand(rqFeat, "FEAT", &TCustomFtpCli::AfterFeat, {211}, TFtpPhase::AwaitingFeatReply);
}

// RFC 2389: a feature line begins with a blank; anything else between the first and the last
// line is not the server's list and is left out, with a trace line.
void TCustomFtpCli::AfterFeat() {
  if (requestResult_ == 0) {
    features_.Known = true;
    for (const std::string& line : featLines_) {
      if (line.rfind("211-", 0) == 0) continue;  // the opening line
      if (line.empty() || line[0] != ' ' || line.find_first_not_of(' ') == std::string::npos) {
        ShowLine("! FEAT: not a feature line, ignored: " + line);
        continue;
      }
      const std::size_t begin = line.find_first_not_of(' ');
      std::size_t end = line.find(' ', begin);
      std::string name = line.substr(begin, end - begin);
      for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::string argument = end == std::string::npos ? "" : line.substr(end + 1);
      while (!argument.empty() && (argument.back() == ' ' || argument.back() == '\r'))
        argument.pop_back();
      features_.Lines.emplace_back(std::move(name), std::move(argument));
    }
    // The lines are shown like the rest of the dialogue.
    for (const std::string& line : featLines_)
      ShowLine("< " + line);
  } else {
    // No FEAT is no failure: the server just tells nothing.
    requestResult_ = 0;
    errorMessage_.clear();
  }
  featLines_.clear();
  FinishRequest(0);
}

// ---- transfer requests ----

void TCustomFtpCli::StartPortRetr() {
  StartSequence(rqRetr, Bit(stepPort) | Bit(stepRetr));
}

void TCustomFtpCli::StartPortRestRetr() {
  StartSequence(rqRestRetr, Bit(stepPort) | Bit(stepSize) | Bit(stepRest) | Bit(stepRetr));
}

void TCustomFtpCli::StartPortList() {
  StartSequence(rqList, Bit(stepPort) | Bit(stepList));
}
void TCustomFtpCli::StartPortNlst() {
  StartSequence(rqNlst, Bit(stepPort) | Bit(stepNlst));
}
void TCustomFtpCli::StartPortMlsd() {
  StartSequence(rqMlsd, Bit(stepPort) | Bit(stepMlsd));
}
void TCustomFtpCli::StartPortStor() {
  StartSequence(rqStor, Bit(stepPort) | Bit(stepStor));
}
void TCustomFtpCli::StartPortAppe() {
  StartSequence(rqAppe, Bit(stepPort) | Bit(stepAppe));
}

}  // namespace kaminex
