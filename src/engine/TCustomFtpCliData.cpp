// The data-connection half of TCustomFtpCli: port step, receiving, storing, progress.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/TCustomFtpCli.h"
#include "engine/WinsockError.h"
#include "platform/FileSystem.h"
#include "platform/LocalFile.h"
#include "platform/SteadyClock.h"

namespace kaminex {

namespace {

// Large reads and writes keep the per-event cost small against the bytes moved: a receive
// event reads until the buffer is full or the socket is empty, then writes once; a store
// event goes on sending while the socket takes whole chunks.
constexpr std::size_t kIoChunk = 1024 * 1024;
constexpr std::size_t kStoreChunk = 256 * 1024;
constexpr int kStoreChunksPerEvent = 16;

// The decimal number at text[pos], with pos moved past it; -1 when there is none or it does
// not fit.
std::int64_t ReadDecimal(const std::string& text, std::size_t& pos) {
  const std::size_t first = pos;
  std::int64_t value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    if (value > (INT64_MAX - 9) / 10) return -1;
    value = value * 10 + (text[pos++] - '0');
  }
  return pos == first ? -1 : value;
}

// "(N bytes)" in a 150 reply, as most servers announce a download; -1 without one.
std::int64_t AnnouncedSize(const std::string& reply) {
  std::size_t pos = reply.rfind('(');
  if (pos == std::string::npos) return -1;
  const std::int64_t value = ReadDecimal(reply, ++pos);
  if (value < 0 || reply.compare(pos, 7, " bytes)") != 0) return -1;
  return value;
}

// "213 N", the reply to SIZE; -1 for anything else.
std::int64_t SizeOfReply(const std::string& reply) {
  std::size_t pos = 4;
  return reply.rfind("213 ", 0) == 0 ? ReadDecimal(reply, pos) : -1;
}

// Reads up to six comma-separated numbers starting at text[pos].
bool ReadNumbers(const std::string& text, std::size_t pos, int (&out)[6]) {
  for (int i = 0; i < 6; ++i) {
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    int value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      value = value * 10 + (text[pos++] - '0');
      if (value > 255) return false;
    }
    out[i] = value;
    while (pos < text.size() && text[pos] == ' ')
      ++pos;
    if (i < 5) {
      if (pos >= text.size() || text[pos] != ',') return false;
      ++pos;
    }
  }
  return true;
}

}  // namespace

char* TCustomFtpCli::IoBuffer() {
  if (!ioBuffer_) ioBuffer_ = std::make_unique<char[]>(kIoChunk);
  return ioBuffer_.get();
}

void TCustomFtpCli::FreeLocalFile() {
  // A replacement stays open until it is synced and renamed.
  receiveTarget_.TakeBack(localStream_);
  localStream_.reset();
}

void TCustomFtpCli::FailDataRequest(int code, std::string reply) {
  lastReply_ = std::move(reply);
  replyCode_ = code;
  CloseDataRequest(code);
}

void TCustomFtpCli::CloseDataRequest(int code) {
  TakeErrorMessage();
  ClearDataHandlers();
  dataSocket_->Close();
  FinishRequest(code);
}

void TCustomFtpCli::ClearDataHandlers() {
  dataSocket_->OnSessionConnected = nullptr;
  dataSocket_->OnSessionAvailable = nullptr;
  dataSocket_->OnDataAvailable = nullptr;
  dataSocket_->OnDataSent = nullptr;
  dataSocket_->OnSessionClosed = nullptr;
}

void TCustomFtpCli::ResetDataSocket() {
  ClearDataHandlers();
  dataSocket_->Close();
  dataSocket_->SetProto("tcp");
  dataSocket_->SetAddr("0.0.0.0");
  dataSocket_->SetPort("0");
  dataSocket_->CopySocksSettings(*controlSocket_);
}

// ---- port step ----

void TCustomFtpCli::StepPort() {
  std::string command;
  Handler afterReply = nullptr;
  try {
    ResetDataSocket();
    if (passive_) {
      pasvReply_.clear();
      const bool extended = ControlIsIpv6() || (extendedPassive_ && !epsvRefused_);
      command = extended ? "EPSV" : "PASV";
      epsvSent_ = extended;
      afterReply = &TCustomFtpCli::AfterPassiveReply;
    } else {
      dataSocket_->SetLingerOnOff(wsLingerOn);
      dataSocket_->SetLingerTimeout(10);
      if (ControlIsIpv6()) dataSocket_->SetAddr("::");
      dataSocket_->Listen();
      // Some servers connect as soon as they have the PORT command, before the transfer
      // command is sent: remember it, so the transfer step accepts the waiting connection.
      acceptPending_ = false;
      dataSocket_->OnSessionAvailable = [this](TWSocket*, int) { acceptPending_ = true; };
      std::string listenAddr, localAddr, peerAddr;
      int listenPort = 0, localPort = 0, peerPort = 0;
      dataSocket_->GetSockName(listenAddr, listenPort);
      controlSocket_->GetSockName(localAddr, localPort);
      controlSocket_->GetPeerName(peerAddr, peerPort);
      std::string host = peerAddr == "127.0.0.1" ? "127.0.0.1" : localAddr;
      if (host.find(':') != std::string::npos) {
        // RFC 2428: PORT cannot name an IPv6 address.
        command = "EPRT |2|" + host + "|" + std::to_string(listenPort) + "|";
      } else {
        for (char& c : host) {
          if (c == '.') c = ',';
        }
        command = "PORT " + host + "," + std::to_string(listenPort >> 8) + "," +
                  std::to_string(listenPort & 0xff);
      }
    }
  } catch (const ESocketException& e) {
    // Active mode through a SOCKS server cannot listen: the request fails instead of hanging.
    lastReply_ = std::string("550 ") + ESocketException::ClassName() + ": " + e.what();
    replyCode_ = 550;
    TakeErrorMessage();
    doneSignalled_ = false;
    FinishRequest(550);
    return;
  }
  byteCount_ = 0;
  ExecCommand(rqPort, command, afterReply, {200, 227, 229}, TFtpPhase::AwaitingPortReply);
}

bool TCustomFtpCli::ControlIsIpv6() const {
  std::string address;
  int port = 0;
  return controlSocket_->GetPeerName(address, port) && address.find(':') != std::string::npos;
}

// A refused or unusable EPSV turns this connection to PASV (over IPv4); an unusable PASV
// fails the transfer with what the server said.
void TCustomFtpCli::AfterPassiveReply() {
  const bool extended = epsvSent_;
  std::string address, port;
  // An unusable 227 fails where the data connection is made, as it always has.
  if (requestResult_ == 0 && (!extended || ParsePasvReply(address, port))) return FinishRequest(0);
  if (requestResult_ == 0) ShowLine("! EPSV reply unusable: " + lastReply_);
  if (extended && !ControlIsIpv6()) {
    epsvRefused_ = true;
    ShowLine("! EPSV not available: PASV for the rest of this connection");
    requestResult_ = 0;
    errorMessage_.clear();
    pasvReply_.clear();
    epsvSent_ = false;
    SetState(fsStepReady);
    ExecCommand(rqPort, "PASV", &TCustomFtpCli::AfterPassiveReply, {227},
                TFtpPhase::AwaitingPortReply);
    return;
  }
  if (requestResult_ == 0) {
    requestResult_ = 500;
    errorMessage_ = "500 Unusable reply to EPSV: " + lastReply_;
  }
  FinishRequest(requestResult_);
}

// "229 Entering Extended Passive Mode (|||port|)": the delimiter is the character after "(".
static bool ParseEpsvPort(const std::string& reply, std::string& port) {
  const std::size_t open = reply.find('(');
  if (open == std::string::npos || open + 1 >= reply.size()) return false;
  const char d = reply[open + 1];
  if (d < 33 || d > 126 || std::isdigit(static_cast<unsigned char>(d))) return false;
  std::size_t pos = open + 1;
  for (int i = 0; i < 3; ++i, ++pos)
    if (pos >= reply.size() || reply[pos] != d) return false;
  const std::int64_t value = ReadDecimal(reply, pos);
  if (value <= 0 || value > 65535 || pos >= reply.size() || reply[pos] != d) return false;
  port = std::to_string(value);
  return true;
}

bool TCustomFtpCli::ParsePasvReply(std::string& address, std::string& port) const {
  const std::string& r = pasvReply_;
  if (r.rfind("229", 0) == 0) {
    address.clear();  // the control connection's server
    return ParseEpsvPort(r, port);
  }
  int n[6] = {};
  std::size_t open = r.find('(');
  bool ok = false;
  if (open != std::string::npos) {
    ok = ReadNumbers(r, open + 1, n);
  } else {
    // Some servers leave out the parentheses: take the first run of six numbers after the code.
    std::size_t pos = r.find(' ');
    while (!ok && pos != std::string::npos && pos < r.size()) {
      pos = r.find_first_of("0123456789", pos + 1);
      if (pos == std::string::npos) break;
      ok = ReadNumbers(r, pos, n);
      if (!ok) pos = r.find_first_not_of("0123456789", pos);
    }
  }
  if (!ok) return false;
  int p = n[4] * 256 + n[5];
  if (p == 0) return false;
  address = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
            std::to_string(n[3]);
  port = std::to_string(p);
  return true;
}

bool TCustomFtpCli::StartPassiveConnect(int failCode) {
  try {
    std::string address, port;
    if (!ParsePasvReply(address, port))
      throw ESocketException("invalid passive mode reply '" + pasvReply_ + "'");
    dataSocket_->SetAddr(PassiveDataAddress(address));
    dataSocket_->SetPort(port);
    dataSocket_->SetLingerOnOff(wsLingerOff);
    dataSocket_->SetLingerTimeout(0);
    dataSocket_->CopySocksSettings(*controlSocket_);
    dataSocket_->Connect();
    return true;
  } catch (const ESocketException& e) {
    FailDataRequest(
        failCode, std::to_string(failCode) + " " + ESocketException::ClassName() + ": " + e.what());
    return false;
  }
}

std::string TCustomFtpCli::ControlPeerAddress() const {
  if (!SocksServer.empty()) return "";
  std::string address;
  int port = 0;
  if (!controlSocket_->GetPeerName(address, port)) return "";
  return address;
}

// A hostile or confused server must not send the client's data elsewhere: the data connection
// goes where the control connection goes. Through SOCKS the proxy connects onwards to the
// host the user named.
std::string TCustomFtpCli::PassiveDataAddress(const std::string& announced) {
  const std::string server = SocksServer.empty() ? ControlPeerAddress() : hostName_;
  if (announced.empty()) return server.empty() ? hostName_ : server;  // EPSV names no address
  if (followPasvAddress_) return announced;
  if (server.empty() || server == announced) return announced;
  ShowLine("! PASV names " + announced + ", connecting to the server at " + server);
  return server;
}

// In active mode a connection from any other machine is not the server's: it is closed
// unread, and the listener waits on.
int TCustomFtpCli::AcceptServerDataConnection() {
  const std::string server = ControlPeerAddress();
  for (;;) {
    const int handle = dataSocket_->Accept();
    if (handle < 0) return -1;
    std::string from;
    int port = 0;
    TWSocket::HandleAddress(handle, true, from, port);
    if (server.empty() || from == server) return handle;
    ShowLine("! Data connection from " + from + " refused: not the server " + server);
    ::close(handle);
  }
}

// ---- size and rest steps ----

// Only a resumed download asks, and only when the caller does not know the size: what arrives
// is then checked against it.
void TCustomFtpCli::StepSize() {
  sizeReplied_ = -1;
  std::int64_t resumeAt = resumeAt_;
  if ((options_ & ftpNoAutoResumeAt) == 0) resumeAt = FileSizeOf(localFileName_);
  if (resumeAt <= 0 || expectedSize_ >= 0 || typeLetter_ != 'I') {
    doneSignalled_ = false;
    FinishRequest(0);
    return;
  }
  ExecCommand(rqRest, "SIZE " + hostFileName_, &TCustomFtpCli::AfterSizeReply, {},
              TFtpPhase::AwaitingSizeReply);
}

void TCustomFtpCli::AfterSizeReply() {
  // A server without SIZE is no failure; the transfer just goes unchecked.
  sizeReplied_ = SizeOfReply(lastReply_);
  requestResult_ = 0;
  errorMessage_.clear();
  FinishRequest(0);
}

void TCustomFtpCli::StepRest() {
  if ((options_ & ftpNoAutoResumeAt) == 0) resumeAt_ = FileSizeOf(localFileName_);
  if (resumeAt_ <= 0) {
    doneSignalled_ = false;
    FinishRequest(0);
    return;
  }
  ExecCommand(rqRest, "REST " + std::to_string(resumeAt_), nullptr, {},
              TFtpPhase::AwaitingRestReply);
}

// ---- receiving ----

void TCustomFtpCli::StepRetr() {
  StartReceive("RETR", rqRetr);
}
void TCustomFtpCli::StepList() {
  StartReceive("LIST", rqList);
}
void TCustomFtpCli::StepNlst() {
  StartReceive("NLST", rqNlst);
}
void TCustomFtpCli::StepMlsd() {
  StartReceive("MLSD", rqMlsd);
}

std::string TCustomFtpCli::DataCommand() const {
  if (dataVerb_ == "RETR") return "RETR " + hostFileName_;
  return hostFileName_.empty() ? dataVerb_ : dataVerb_ + " " + hostFileName_;
}

void TCustomFtpCli::StartReceive(const char* verb, TFtpRequest rq) {
  ShowLine("! DoGetAsync");
  if (!connected_) return Refuse(dataVerb_ + ": not connected");
  if (localFileName_.empty()) return Refuse("LocalFileName empty");
  if (RefusedAsUnsafe(hostFileName_)) return;
  if (!inSequence_) rqType_ = rq;
  dataVerb_ = verb;
  bool restAccepted = inSequence_ && previousStep_ == stepRest && replyCode_ == 350;
  if (!restAccepted) resumeAt_ = 0;
  serverSaidDone_ = dataClosed_ = doneSignalled_ = cutBackResume_ = crPending_ = false;
  byteCount_ = 0;
  announcedSize_ = -1;
  dataCloseError_ = transferError_ = 0;
  lastProgressTick_ = NowMs() - 300;

  FreeLocalFile();
  if (!OpenReceiveFile()) {
    FailDataRequest(
        550, "550 Unable to open local file " + localFileName_ + ": " + std::strerror(errno));
    return;
  }
  dataSocket_->OnSessionConnected = [this](TWSocket*, int error) { ReceiveConnected(error); };
  dataSocket_->OnSessionAvailable = [this](TWSocket*, int) { ReceiveAccept(); };
  dataSocket_->OnDataAvailable = [this](TWSocket*, int) { ReceiveData(); };
  dataSocket_->OnDataSent = nullptr;
  dataSocket_->OnSessionClosed = [this](TWSocket*, int error) {
    DataClosed(error);
    CheckReceiveEnd();
  };
  if (passive_ && !StartPassiveConnect(550)) return;
  if (!passive_ && acceptPending_) ReceiveAccept();
  SetState(fsAwaitingReply);
  SetPhase(TFtpPhase::AwaitingDataReply);
  WriteCommand(DataCommand());
}

bool TCustomFtpCli::OpenReceiveFile() {
  int err = 0;
  localStream_ = receiveTarget_.Open(localFileName_, resumeAt_, shareFlags_, err);
  errno = err;
  return localStream_ != nullptr;
}

int TCustomFtpCli::EndReceiveFile(int error) {
  FreeLocalFile();
  if (error != 0) {
    receiveTarget_.Discard(byteCount_, cutBackResume_);
    return error;
  }
  int err = 0;
  if (receiveTarget_.Commit(err)) return 0;
  errorMessage_ = "550 Cannot replace local file " + localFileName_ + ": " + std::strerror(err);
  ShowLine("! " + errorMessage_);
  return 550;
}

int TCustomFtpCli::DataCloseFailure() {
  if (dataCloseError_ == 0) return 0;
  const std::string what =
      IsTlsError(dataCloseError_) ? TlsErrorText(dataCloseError_) : ErrorText(dataCloseError_);
  if (errorMessage_.empty())
    errorMessage_ =
        "426 Data connection failed: " + what + " (error #" + std::to_string(dataCloseError_) + ")";
  return dataCloseError_;
}

// ---- TLS of data connections ----

void TCustomFtpCli::StartDataTls() {
  dataSocket_->OnTlsDone = [this](TWSocket*, int error) { DataTlsDone(error); };
  try {
    dataSocket_->StartTls(*tlsContext_, hostName_, true);
  } catch (const ESocketException&) {
    DataTlsDone(kTlsHandshakeFailed);
  }
}

void TCustomFtpCli::DataTlsDone(int error) {
  const TTlsStream* tls = dataSocket_->Tls();
  std::string why = tls ? tls->ErrorText() : std::string();
  // Resumed or not, the data must come from the server the user accepted.
  if (error == 0 && tls && tls->PeerInfo().Fingerprint != peer_.Fingerprint) {
    error = kTlsPeerChanged;
    why = tls->PeerInfo().Fingerprint;
  }
  if (error != 0 || tls == nullptr) {
    if (error == 0) error = kTlsHandshakeFailed;
    const std::string message = std::string("425 Data connection: ") + TlsErrorText(error) +
                                (why.empty() ? "" : ": " + why);
    ShowLine("! " + message);
    FailTransfer(error, message);
    ResetDataConnection();
    return;
  }
  ShowLine(std::string("! Data connection TLS ") +
           (tls->SessionReused() ? "resumed the control session" : "made a new session"));
  if (rqType_ != rqStor && rqType_ != rqAppe) return;
  dataReady_ = true;
  if (storeAccepted_) {
    sendingStarted_ = true;
    PostGuarded([this] { StartSending(); });
  }
}

// A download that ends cleanly with fewer bytes than the server announced, or a resumed one
// whose server sent the file from the start, is no complete file.
int TCustomFtpCli::CheckReceivedSize() {
  if (dataVerb_ != "RETR" || typeLetter_ != 'I') return 0;
  const std::string got = std::to_string(byteCount_);
  if (resumeAt_ == 0) {
    if (announcedSize_ < 0 || byteCount_ >= announcedSize_) return 0;
    errorMessage_ = "426 Transfer incomplete: " + got + " of " + std::to_string(announcedSize_) +
                    " bytes arrived";
  } else {
    const std::int64_t whole = expectedSize_ >= 0 ? expectedSize_ : sizeReplied_;
    if (whole < 0 || resumeAt_ + byteCount_ == whole) return 0;
    const std::string total = std::to_string(resumeAt_ + byteCount_);
    if (resumeAt_ + byteCount_ > whole) {
      cutBackResume_ = true;
      errorMessage_ = "426 The server did not resume at byte " + std::to_string(resumeAt_) +
                      ": the file would hold " + total + " of " + std::to_string(whole) +
                      " bytes; the local part is kept as it was";
    } else {
      errorMessage_ =
          "426 Transfer incomplete: " + total + " of " + std::to_string(whole) + " bytes arrived";
    }
  }
  ShowLine("! " + errorMessage_);
  return 426;
}

void TCustomFtpCli::ReceiveConnected(int error) {
  if (error != 0) {
    FailDataRequest(550, "Unable to establish data connection, error #" + std::to_string(error));
    return;
  }
  dataStartTick_ = NowMs();
  if (protP_) StartDataTls();
}

void TCustomFtpCli::ReceiveAccept() {
  acceptPending_ = false;
  int handle = AcceptServerDataConnection();
  if (handle < 0) return;
  dataSocket_->Close();  // the listening socket; only one connection is taken
  dataSocket_->Dup(handle);
  dataStartTick_ = NowMs();
  if (protP_) StartDataTls();
}

void TCustomFtpCli::ReceiveData() {
  if (!ReportProgress()) return;
  char* buffer = IoBuffer();
  std::size_t filled = 0;
  std::int64_t n = 0;
  while (filled < kIoChunk) {
    n = dataSocket_->Receive(buffer + filled, kIoChunk - filled);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > 0) {
    byteCount_ += static_cast<std::int64_t>(filled);
    if (typeLetter_ == 'A') filled = ToLocalLineEnds(buffer, filled);
    if (transferError_ == 0 && (!localStream_ || localStream_->Write(buffer, filled) !=
                                                     static_cast<std::int64_t>(filled))) {
      int err = localStream_ ? localStream_->LastError() : EBADF;
      ShowLine("! Error writing local file");
      FailTransfer(550,
                   "550 Error writing local file " + localFileName_ + ": " + std::strerror(err));
      ResetDataConnection();
      return;
    }
  }
  if (n < 0 && dataSocket_->LastError() != WSAEWOULDBLOCK && dataSocket_->State() == wsConnected) {
    ShowLine("! Data: Receive error " + std::to_string(dataSocket_->LastError()));
    dataSocket_->ShutDown(2);
  }
}

// Text mode: CR LF on the wire is LF in a local text file. A CR that ends one read waits for
// the next; a CR not followed by LF stays.
std::size_t TCustomFtpCli::ToLocalLineEnds(char* buffer, std::size_t n) {
  if (crPending_ && n > 0 && buffer[0] != '\n' && localStream_) localStream_->Write("\r", 1);
  crPending_ = false;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (buffer[i] == '\r') {
      if (i + 1 == n) {
        crPending_ = true;
        continue;
      }
      if (buffer[i + 1] == '\n') continue;
    }
    buffer[out++] = buffer[i];
  }
  return out;
}

// Text mode: a local LF goes out as CR LF; a CR LF already there goes as it is.
std::size_t TCustomFtpCli::ToWireLineEnds(const char* in, std::size_t n, char* out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (in[i] == '\n' && !lastSentCr_) out[o++] = '\r';
    out[o++] = in[i];
    lastSentCr_ = in[i] == '\r';
  }
  return o;
}

// Ends the data connection with a reset: the server's side fails at once (a plain shutdown
// could leave a server blocked on a full window until its own time-out), and a store cut short
// is not taken for a whole file.
void TCustomFtpCli::ResetDataConnection() {
  dataSocket_->SetLingerOnOff(wsLingerOn);
  dataSocket_->SetLingerTimeout(0);
  dataSocket_->SetLingerOption();
  dataSocket_->Close();
}

void TCustomFtpCli::FailTransfer(int code, const std::string& message) {
  if (transferError_ != 0) return;
  transferError_ = code;
  if (errorMessage_.empty()) errorMessage_ = message;
}

void TCustomFtpCli::DataClosed(int error) {
  // A text file that ends in a lone CR keeps it.
  if (crPending_ && localStream_) localStream_->Write("\r", 1);
  crPending_ = false;
  FreeLocalFile();
  dataClosed_ = true;
  dataCloseError_ = error;
}

void TCustomFtpCli::ReceiveReply() {
  ShowLine("< " + lastReply_);
  int code = replyCode_;
  if (code == 125 || code == 150) {
    announcedSize_ = AnnouncedSize(lastReply_);
    SetPhase(TFtpPhase::Receiving);
    return;
  }
  resumeAt_ = 0;
  FreeLocalFile();
  CloseDataRequest(code);
}

void TCustomFtpCli::TransferReply() {
  ShowLine("< " + lastReply_);
  int code = replyCode_;
  if (code == 150 && dataClosed_) {
    // Once the data connection has closed there is nothing left to announce: a preliminary
    // code is the server's last word on a transfer it did not confirm (Pure-FTPd answers a
    // reset data connection so). Waited past, it would hold the request for ever.
    FailTransfer(426, "426 Transfer not confirmed by the server: " + lastReply_);
    serverSaidDone_ = true;
    CheckReceiveEnd();
    return;
  }
  if (code == 150) return;
  if (code == 125 || code == 226 || code == 250) {
    serverSaidDone_ = true;
    CheckReceiveEnd();
    return;
  }
  FreeLocalFile();
  ShowLine("! RETR/LIST/NLST Failed");
  // A local failure that made the server give up is what the request failed of.
  CloseDataRequest(transferError_ != 0 ? transferError_ : code);
}

void TCustomFtpCli::CheckReceiveEnd() {
  ShowLine("! Next3GetAsync");
  if (serverSaidDone_ && dataClosed_) {
    lastProgressTick_ -= 500;
    ReportProgress();
    ShowTransferStats();
    int error = transferError_ != 0 ? transferError_ : DataCloseFailure();
    if (error == 0) error = CheckReceivedSize();
    resumeAt_ = 0;
    FinishRequest(error);
    return;
  }
  ShowLine(serverSaidDone_ ? "! not file yet" : "! not ServerSaidDone");
  if (phase_ == TFtpPhase::Receiving) SetPhase(TFtpPhase::AwaitingTransferEnd);
}

// ---- storing ----

void TCustomFtpCli::StepStor() {
  StartStore(false);
}
void TCustomFtpCli::StepAppe() {
  StartStore(true);
}

void TCustomFtpCli::StartStore(bool append) {
  appendMode_ = append;
  rqType_ = append ? rqAppe : rqStor;
  if (!connected_) return Refuse("STOR/APPE: not connected");
  if (localFileName_.empty()) return Refuse("LocalFileName empty");
  if (RefusedAsUnsafe(hostFileName_)) return;
  serverSaidDone_ = dataClosed_ = doneSignalled_ = dataReady_ = storeAccepted_ = false;
  storeTlsWaiting_ = false;
  stopSending_ = sendingStarted_ = false;
  dataStartTick_ = 0;
  byteCount_ = 0;
  dataCloseError_ = transferError_ = 0;
  lastProgressTick_ = NowMs() - 300;

  FreeLocalFile();
  int err = 0;
  localStream_ = TLocalFile::Open(localFileName_, TFileAccess::Read, shareFlags_, err);
  storeEof_ = lastSentCr_ = false;
  if (localStream_ && resumeAt_ > 0 && localStream_->Seek(resumeAt_, SEEK_SET) != resumeAt_)
    localStream_.reset();
  storeExpected_ = localStream_ ? localStream_->Size() - (resumeAt_ > 0 ? resumeAt_ : 0) : -1;
  if (!localStream_) {
    errorMessage_ = "426 Unable to open local file " + localFileName_;
    replyCode_ = 426;
    ShowLine("! " + errorMessage_);
    FinishRequest(426);
    return;
  }
  dataSocket_->OnSessionConnected = [this](TWSocket*, int error) { StoreConnected(error); };
  dataSocket_->OnSessionAvailable = [this](TWSocket*, int) { StoreAccept(); };
  dataSocket_->OnDataAvailable = [this](TWSocket*, int) { StoreDiscard(); };
  dataSocket_->OnDataSent = [this](TWSocket*, int error) { SendChunk(error); };
  dataSocket_->OnSessionClosed = [this](TWSocket*, int error) {
    DataClosed(error);
    CheckStoreEnd();
  };
  // Held busy while the data connection is made, so no other request slips in before STOR.
  SetState(fsAwaitingReply);
  if (passive_) {
    SetPhase(TFtpPhase::ConnectingData);
    StartPassiveConnect(426);
    return;
  }
  if (acceptPending_) StoreAccept();
  SetPhase(TFtpPhase::AwaitingStoreReply);
  WriteCommand((append ? "APPE " : "STOR ") + hostFileName_);
}

void TCustomFtpCli::StoreConnected(int error) {
  if (error != 0) {
    FailDataRequest(550, "Unable to establish data connection, error #" + std::to_string(error));
    return;
  }
  // Over TLS the data may go only once the handshake is through, and the handshake waits for
  // the server's 150 (vsftpd drops an upload whose handshake came before it).
  dataReady_ = !protP_;
  storeTlsWaiting_ = protP_;
  dataStartTick_ = NowMs();
  SetState(fsAwaitingReply);
  SetPhase(TFtpPhase::AwaitingStoreReply);
  WriteCommand((appendMode_ ? "APPE " : "STOR ") + hostFileName_);
}

void TCustomFtpCli::StoreAccept() {
  acceptPending_ = false;
  int handle = AcceptServerDataConnection();
  if (handle < 0) return;
  dataSocket_->Close();
  dataSocket_->SetLingerOnOff(wsLingerOff);
  dataSocket_->SetLingerTimeout(10);
  dataSocket_->Dup(handle);
  if (protP_) {
    storeTlsWaiting_ = !storeAccepted_;
    if (storeAccepted_) StartDataTls();
    return;
  }
  dataReady_ = true;
  if (storeAccepted_ && !sendingStarted_) {
    sendingStarted_ = true;
    PostGuarded([this] { StartSending(); });
  }
}

void TCustomFtpCli::StoreDiscard() {
  char scratch[2048];
  dataSocket_->Receive(scratch, sizeof scratch);
}

void TCustomFtpCli::StoreReply() {
  ShowLine("< " + lastReply_);
  int code = replyCode_;
  if (code == 125 || code == 150) {
    storeAccepted_ = true;
    SetPhase(TFtpPhase::Sending);
    if (storeTlsWaiting_) {
      storeTlsWaiting_ = false;
      StartDataTls();
    }
    if (passive_) {
      if (!sendingStarted_) {
        sendingStarted_ = true;
        SendChunk(0);
      }
    } else if (dataReady_ && !sendingStarted_) {
      sendingStarted_ = true;
      PostGuarded([this] { StartSending(); });
    }
    return;
  }
  resumeAt_ = 0;
  FreeLocalFile();
  CloseDataRequest(code);
}

void TCustomFtpCli::StartSending() {
  if (doneSignalled_ || !localStream_) return;
  dataStartTick_ = NowMs();
  SendChunk(0);
}

void TCustomFtpCli::SendChunk(int error) {
  if (!localStream_) return;
  if (!ReportProgress()) return;
  if (stopSending_) return;
  if (error != 0) {
    ShowLine("! Error #" + std::to_string(error) + " sending data");
    if (transferError_ == 0) transferError_ = error;
    dataSocket_->Close();
    return;
  }
  if (storeEof_ || !storeAccepted_ || !dataReady_) return;
  char* buffer = IoBuffer();
  for (int chunk = 0; chunk < kStoreChunksPerEvent; ++chunk) {
    if (dataSocket_->BufferedBytes() > 0) return;  // the data-sent event brings us back
    std::int64_t n = localStream_->Read(buffer, kStoreChunk);
    if (n < 0) {
      ShowLine("! Error reading file");
      FailTransfer(426, "426 Error reading local file " + localFileName_ + ": " +
                            std::strerror(localStream_->LastError()));
      ResetDataConnection();
      return;
    }
    if (n == 0) {
      if (storeExpected_ >= 0 && byteCount_ < storeExpected_) {
        ShowLine("! Local file shrank while it was sent");
        FailTransfer(426, "426 Local file " + localFileName_ +
                              " shrank while it was sent: " + std::to_string(byteCount_) + " of " +
                              std::to_string(storeExpected_) + " bytes");
        ResetDataConnection();
        return;
      }
      storeEof_ = true;
      dataSocket_->Close();
      return;
    }
    byteCount_ += n;  // the local file's bytes, which the shrink check compares
    const char* wire = buffer;
    std::size_t size = static_cast<std::size_t>(n);
    if (typeLetter_ == 'A') {
      size = ToWireLineEnds(buffer, size, buffer + kStoreChunk);
      wire = buffer + kStoreChunk;
    }
    if (dataSocket_->Send(wire, size) < 0) return;  // the close follows
  }
}

void TCustomFtpCli::StoreEndReply() {
  ShowLine("< " + lastReply_);
  int code = replyCode_;
  if (code == 226 || code == 250) {
    serverSaidDone_ = true;
    CheckStoreEnd();
    return;
  }
  FreeLocalFile();
  ShowLine("! STOR Failed");
  CloseDataRequest(code);
}

void TCustomFtpCli::CheckStoreEnd() {
  if (!serverSaidDone_ || !dataClosed_) {
    if (phase_ == TFtpPhase::Sending && (serverSaidDone_ || dataClosed_))
      SetPhase(TFtpPhase::AwaitingStoreEnd);
    return;
  }
  lastProgressTick_ -= 500;
  ReportProgress();
  ShowTransferStats();
  resumeAt_ = 0;
  int error = transferError_ != 0 ? transferError_ : DataCloseFailure();
  // A connection that closed before the whole file went out leaves a cut file on the server.
  if (error == 0 && !storeEof_) {
    error = 426;
    if (errorMessage_.empty())
      errorMessage_ = "426 Data connection closed before the whole file was sent";
  }
  FinishRequest(error);
}

// ---- progress and statistics ----

bool TCustomFtpCli::ReportProgress() {
  if (!OnProgress) return true;
  std::int64_t now = NowMs();
  if (now - lastProgressTick_ <= 200) return true;
  lastProgressTick_ = now;
  bool abort = false;
  OnProgress(this, byteCount_ + resumeAt_, abort);
  if (!abort) return true;
  ShowLine("! Abort requested");
  // Unless all of it had come, a download given up is no complete file, whatever the server
  // says next.
  if (IsReceive(rqType_) && !dataClosed_) FailTransfer(426, kAbortedMessage);
  dataSocket_->Close();
  return false;
}

void TCustomFtpCli::ShowTransferStats() {
  dataEndTick_ = NowMs();
  std::int64_t elapsed = dataEndTick_ - dataStartTick_;
  std::string line = std::to_string(byteCount_) + " in " + std::to_string(elapsed / 1000) + " sec";
  if (elapsed != 0) {
    std::int64_t rate =
        byteCount_ < 32768 ? byteCount_ * 1000 / elapsed : byteCount_ / elapsed * 1000;
    line += " (" + std::to_string(rate) + " Bytes/s)";
  }
  ShowLine(line);
}

}  // namespace kaminex
