// libFuzzer target: any bytes as what an FTP server says on the control connection.
//
// The input is split at each 0x1E byte into pieces: the first is the greeting, each further
// piece answers the next command the engine sends (or goes out unasked when the engine has
// been quiet for a few rounds, as a transfer's final reply does). Each piece is written in up
// to three parts with loop rounds between them, so replies also arrive split across reads.
// After the last piece the server closes its sending side and only reads.
//
// The engine runs open, USER, PASS, PWD, CWD, TYPE, a passive LIST, a rename and QUIT, one
// after the other. A passive reply is only ever followed to this target's own data listener
// on 127.0.0.1: the address the engine parsed is checked and replaced before it connects.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/TFtpClient.h"
#include "platform/PollEventLoop.h"

namespace {

using namespace kaminex;
using Clock = std::chrono::steady_clock;

constexpr char kPieceSeparator = '\x1e';
constexpr int kQuietRoundsBeforeNextPiece = 4;
// More pieces than the requests can take only cost time; the rest joins the last piece.
constexpr std::size_t kMaxPieces = 48;
// Once the server has said everything and closed, every request must end within this time;
// more is a hang.
constexpr auto kEndAfterCloseLimit = std::chrono::milliseconds(2000);
constexpr auto kInputLimit = std::chrono::milliseconds(4000);
const std::string kListing = "-rw-r--r-- 1 u g 5 Jan  2 12:00 a.txt\r\n";

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_ftp_replies: %s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

int CountOpenFds() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the directory's own descriptor
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A non-blocking listener on 127.0.0.1 with a kernel-chosen port.
int LoopbackListener(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  Check(fd >= 0, "socket");
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  Check(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0, "bind");
  Check(::listen(fd, 16) == 0, "listen");
  Check(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0, "getsockname");
  port = ntohs(sa.sin_port);
  return fd;
}

int AcceptPending(int listenFd) {
  return ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

void DropPendingConnections(int listenFd) {
  for (int fd = AcceptPending(listenFd); fd >= 0; fd = AcceptPending(listenFd))
    ::close(fd);
}

// Listeners and the temp folder live as long as the process; everything else per input.
struct ProcessState {
  int controlListen = -1;
  int controlPort = 0;
  int dataListen = -1;
  int dataPort = 0;
  std::filesystem::path dir;

  ProcessState() {
    controlListen = LoopbackListener(controlPort);
    dataListen = LoopbackListener(dataPort);
    dir = std::filesystem::temp_directory_path() / ("kx-enginefuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  ~ProcessState() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

// KX_FUZZ_TRACE=1 shows how each request ended, for reading a reproducer.
bool Trace() {
  static const bool on = std::getenv("KX_FUZZ_TRACE") != nullptr;
  return on;
}

std::vector<std::string> SplitPieces(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == static_cast<std::uint8_t>(kPieceSeparator) && pieces.size() < kMaxPieces)
      pieces.emplace_back();
    else
      pieces.back().push_back(static_cast<char>(data[i]));
  }
  return pieces;
}

// The server side: one control connection paced by the engine's commands, and a data
// listener that serves a short listing to whoever connects.
class FakeServer {
 public:
  explicit FakeServer(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  ~FakeServer() {
    CloseFd(control_);
    DropPendingConnections(Process().controlListen);
    DropPendingConnections(Process().dataListen);
  }

  // One round of server work; true when it did something. engineWaiting says the engine
  // waits for a reply: only then does quiet make the next piece go out unasked.
  bool Serve(bool engineWaiting) {
    bool busy = AcceptControl();
    busy |= ServeData();
    if (control_ < 0) return busy;
    int commands = ReadCommands();
    busy |= commands != 0;
    for (; commands > 0; --commands)
      QueueNextPiece();
    if (!engineWaiting || !queue_.empty())
      quietRounds_ = 0;
    else if (nextPiece_ < pieces_.size() && ++quietRounds_ >= kQuietRoundsBeforeNextPiece)
      QueueNextPiece();
    busy |= WriteOnePart();
    if (queue_.empty() && nextPiece_ >= pieces_.size() && !shutDown_) {
      ::shutdown(control_, SHUT_WR);
      shutDown_ = true;
      shutDownAt_ = Clock::now();
    }
    return busy;
  }

  bool SaidEverything() const { return shutDown_; }
  Clock::time_point ShutDownAt() const { return shutDownAt_; }

 private:
  bool AcceptControl() {
    if (control_ >= 0) return false;
    control_ = AcceptPending(Process().controlListen);
    if (control_ < 0) return false;
    // Without it, a small part written right behind another waits for the peer's delayed ACK.
    int on = 1;
    ::setsockopt(control_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    QueueNextPiece();  // the greeting
    return true;
  }

  bool ServeData() {
    int fd = AcceptPending(Process().dataListen);
    if (fd < 0) return false;
    // The listing is tiny against the socket buffer, so one write takes it all.
    (void)!::write(fd, kListing.data(), kListing.size());
    ::close(fd);
    return true;
  }

  // Reads what the engine sent and returns how many command lines ended in it.
  int ReadCommands() {
    int lines = 0;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(control_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i)
        lines += buffer[i] == '\n';
      if (Trace()) std::fprintf(stderr, "got %.*s", static_cast<int>(n), buffer);
    }
    return lines;
  }

  void QueueNextPiece() {
    quietRounds_ = 0;
    if (nextPiece_ >= pieces_.size()) return;
    const std::string& piece = pieces_[nextPiece_++];
    if (Trace()) std::fprintf(stderr, "piece %zu: %.40s\n", nextPiece_ - 1, piece.c_str());
    // Cut points follow the piece's length, so the fuzzer moves them by growing the piece.
    std::size_t cuts[] = {0, piece.size() / 3, piece.size() * 2 / 3, piece.size()};
    for (int i = 0; i < 3; ++i) {
      if (cuts[i + 1] > cuts[i]) queue_.push_back(piece.substr(cuts[i], cuts[i + 1] - cuts[i]));
    }
  }

  bool WriteOnePart() {
    if (queue_.empty()) return false;
    std::string& part = queue_.front();
    ssize_t n = ::send(control_, part.data(), part.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
      queue_.clear();  // the engine went away: nothing more to say
      nextPiece_ = pieces_.size();
      return true;
    }
    part.erase(0, static_cast<std::size_t>(n));
    if (part.empty()) queue_.pop_front();
    return true;
  }

  std::vector<std::string> pieces_;
  std::size_t nextPiece_ = 0;
  std::deque<std::string> queue_;
  int control_ = -1;
  int quietRounds_ = 0;
  bool shutDown_ = false;
  Clock::time_point shutDownAt_;
};

std::string WithLfLineEnds(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

// The engine, with the passive address it parsed held to this target's data listener.
class GuardedClient : public TFtpClient {
 public:
  using TFtpClient::TFtpClient;

  void StepList() override {
    KeepPassiveOnLoopback();
    TFtpClient::StepList();
    const std::string& addr = DataSocket().Addr();
    Check(addr == "127.0.0.1" || addr == "0.0.0.0", "data connection off loopback");
  }

 private:
  // 0.0.0.0 is left as parsed: the engine refuses it as a destination by itself.
  void KeepPassiveOnLoopback() {
    std::string address, port;
    if (!passive_ || !ParsePasvReply(address, port) || address == "0.0.0.0") return;
    int p = Process().dataPort;
    pasvReply_ = "227 Entering Passive Mode (127,0,0,1," + std::to_string(p >> 8) + "," +
                 std::to_string(p & 0xff) + ")";
  }
};

struct Request {
  TFtpRequest rq;
  std::function<void(GuardedClient&)> start;
};

const std::vector<Request>& Requests() {
  static const std::vector<Request> requests = {
      {rqOpen, [](GuardedClient& f) { f.StartOpen(); }},
      {rqUser, [](GuardedClient& f) { f.StartUser(); }},
      {rqPass, [](GuardedClient& f) { f.StartPass(); }},
      {rqPwd, [](GuardedClient& f) { f.StartPwd(); }},
      {rqCwd, [](GuardedClient& f) { f.StartCwd(); }},
      {rqType, [](GuardedClient& f) { f.StartTypeAscii(); }},
      {rqList, [](GuardedClient& f) { f.StartPortList(); }},
      {rqRename, [](GuardedClient& f) { f.StartRename(); }},
      {rqQuit, [](GuardedClient& f) { f.StartQuit(); }},
  };
  return requests;
}

// Drives the request list and checks how each request ends.
class Session {
 public:
  Session(PollEventLoop& loop, const std::string& listFile) : ftp_(loop), listFile_(listFile) {
    ftp_.SetHostName("127.0.0.1");
    ftp_.SetPort(std::to_string(Process().controlPort));
    ftp_.SetUserName("anonymous");
    ftp_.SetPassWord("guest@");
    ftp_.SetHostDirName("pub");
    ftp_.SetHostFileName("old");
    ftp_.SetLocalFileName(listFile);
    ftp_.SetPassive(true);
    ftp_.OnRequestDone = [this](TCustomFtpCli*, TFtpRequest rq, int error) { Done(rq, error); };
    ftp_.OnDisplay = [](TCustomFtpCli*, std::string& m) {
      if (Trace()) std::fprintf(stderr, "  %s\n", m.c_str());
    };
    ftp_.OnRequestError = [this](TCustomFtpCli*, std::string&) { refused_ = true; };
    ftp_.OnStateChange = [this](TCustomFtpCli* f) {
      if (f->State() == fsReady) ended_ = true;
    };
    ftp_.OnSessionClosed = [this](TCustomFtpCli*, int) {
      if (running_ && !ended_ && Requests()[current_].rq != rqQuit) lostMidRequest_ = true;
    };
    ftp_.OnBgException = [](TCustomFtpCli*, const std::exception&, bool&) {
      Fail("exception inside the engine");
    };
    ftp_.ControlSocket().OnError = [](TWSocket*) { Fail("exception in a control handler"); };
    ftp_.DataSocket().OnError = [](TWSocket*) { Fail("exception in a data handler"); };
  }

  bool EngineWaiting() const {
    return ftp_.State() == fsAwaitingReply || ftp_.State() == fsAwaitingGreeting;
  }

  // Starts the next request when none runs; false when the list is through.
  bool Advance() {
    while (!running_ && next_ < Requests().size()) {
      current_ = next_++;
      // A refusal comes back inside the start call or a step of it; such a request never ends.
      if (current_ == Requests().size() - 2) ftp_.SetLocalFileName("new");  // RNTO's name
      running_ = true;
      ended_ = lostMidRequest_ = refused_ = false;
      Requests()[current_].start(ftp_);
      if (refused_) running_ = false;
    }
    if (running_ && refused_ && ftp_.State() == fsReady) running_ = false;
    return running_ || next_ < Requests().size();
  }

 private:
  void Done(TFtpRequest rq, int error) {
    if (Trace())
      std::fprintf(stderr, "done rq=%d error=%d %s\n", rq, error, ftp_.ErrorMessage().c_str());
    Check(running_, "request end delivered twice or without a request");
    Check(rq == Requests()[current_].rq, "request end names another request");
    // A request cut off by the close before its final reply cannot have succeeded.
    if (lostMidRequest_) Check(error != 0, "request reported success without a final reply");
    // A listing reported complete holds every byte the data connection carried (in text
    // mode with CR LF stored as LF).
    if (rq == rqList && error == 0) {
      const std::string got = ReadFile(listFile_);
      Check(got == (ftp_.Binary() ? kListing : WithLfLineEnds(kListing)), "listing lost data");
    }
    running_ = false;
  }

  GuardedClient ftp_;
  std::string listFile_;
  std::size_t next_ = 0;
  std::size_t current_ = 0;
  bool running_ = false;
  bool ended_ = false;
  bool lostMidRequest_ = false;
  bool refused_ = false;
};

void RunInput(const std::uint8_t* data, std::size_t size, const std::string& listFile) {
  PollEventLoop loop;
  FakeServer server(SplitPieces(data, size));
  Session session(loop, listFile);
  const auto start = Clock::now();
  for (;;) {
    bool more = session.Advance();
    bool serverBusy = server.Serve(session.EngineWaiting());
    if (!more) break;
    auto now = Clock::now();
    if (server.SaidEverything() && now - server.ShutDownAt() > kEndAfterCloseLimit)
      Fail("a request did not end after the server closed");
    if (now - start > kInputLimit) Fail("input took too long");
    loop.ProcessPending(serverBusy ? 0 : 1);
  }
  // Let the engine take in what is still on its way before it goes.
  for (int i = 0; i < 3; ++i) {
    server.Serve(false);
    loop.ProcessPending(0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ProcessState& process = Process();
  const int fdsBefore = CountOpenFds();
  const std::string listFile = (process.dir / "list.txt").string();
  RunInput(data, size, listFile);
  std::error_code ec;
  std::filesystem::remove(listFile, ec);
#ifndef NDEBUG
  Check(CountOpenFds() == fdsBefore, "descriptor leak");
#else
  (void)fdsBefore;
#endif
  return 0;
}
