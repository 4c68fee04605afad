// A scripted FTP server for the engine and session tests. Each incoming connection plays its
// own transcript, a table of steps (replies to send, commands expected, data-connection
// actions), on loopback in the server's own thread, so tests can produce the exact sequences
// real servers never do. A transcript may also hand its connection over to a real server and
// relay both ways, which makes the server a scripted firewall proxy.
//
//   ScriptedFtpServer server({R("220 hi"), E("USER u"), R("230 in"), {Step::Hang}});
//   ScriptedFtpServer twice({first, second});          // one transcript per connection
//   ScriptedFtpServer proxy({handOver}, realServerPort);  // Upstream and Relay go there
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kaminex::test {

struct Step {
  enum Kind {
    Reply,         // send text + CR LF
    Raw,           // send text as it is
    RawBytewise,   // send text one byte per write, with a pause between bytes
    Expect,        // read one command line and compare it with text ("*" matches any)
    Close,         // close the control connection (later steps find it closed)
    WaitClose,     // read the control connection until the client closes it
    Hang,          // stay silent until the client closes the connection or the server stops
    Sleep,         // pause arg milliseconds
    Passive,       // open a data listener and reply "227 ... (127,0,0,1,p1,p2)"; a text such as
                   // "127,0,0,2" names another address in the reply (the listener stays)
    AcceptData,    // accept the client's data connection (after Passive)
    ConnectData,   // connect to the address of the last PORT command; a text names the source
                   // address to connect from (another loopback address)
    SendData,      // send text on the data connection
    SendDataSize,  // send arg bytes of Pattern on the data connection
    ReadData,      // read the data connection to its end (kept in ReceivedData)
    CloseData,     // close the data connection
    ResetData,     // close the data connection with a reset
    Upstream,      // connect to the real server and swallow its greeting
    Forward,       // send text + CR LF to the real server
    Relay,         // relay both ways until one side closes
  };
  Step(Kind k, std::string t = {}, long long a = 0) : kind(k), text(std::move(t)), arg(a) {}
  Kind kind;
  std::string text;
  long long arg;
};

// What one connection plays.
using Transcript = std::vector<Step>;

inline Step R(std::string text) {
  return {Step::Reply, std::move(text)};
}
inline Step E(std::string text) {
  return {Step::Expect, std::move(text)};
}

class ScriptedFtpServer {
 public:
  // One transcript per incoming connection, in order; connections beyond them are closed at
  // once. A connection is closed when its transcript ends. upstreamPort is the real server's
  // port for Upstream steps.
  // A list rather than a vector, so that server({{...}}) is one transcript, not an
  // ambiguous call.
  explicit ScriptedFtpServer(std::initializer_list<Transcript> transcripts, int upstreamPort = 0)
      : transcripts_(transcripts), upstreamPort_(upstreamPort) {
    listenFd_ = ListenLoopback(port_);
    thread_ = std::thread([this] { Run(); });
  }
  // A server for one connection.
  explicit ScriptedFtpServer(Transcript transcript)
      : ScriptedFtpServer({std::move(transcript)}, 0) {}
  ~ScriptedFtpServer() { Stop(); }
  ScriptedFtpServer(const ScriptedFtpServer&) = delete;
  ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

  int Port() const { return port_; }
  // Stops the server wherever its transcripts are.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    CloseFd(listenFd_);
  }
  // Waits at most ms until every transcript has been played to its end.
  bool WaitFinished(int ms = 5000) {
    for (int waited = 0; !finished_ && waited < ms; waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return finished_;
  }
  // Every line the client sent, over all connections, relayed ones included (but not those
  // a Hang or WaitClose let pass unread).
  std::vector<std::string> Commands() { return Locked(commands_); }
  // Every difference from the transcripts; a transcript stops at its first.
  std::vector<std::string> Mismatches() { return Locked(mismatches_); }
  // What ReadData steps received, over all connections.
  std::string ReceivedData() { return Locked(received_); }
  int Connections() const { return connections_; }

  // The bytes SendDataSize sends.
  static std::string Pattern(long long size) {
    std::string s(static_cast<std::size_t>(size), '\0');
    for (long long i = 0; i < size; ++i)
      s[static_cast<std::size_t>(i)] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
  }

 private:
  static constexpr int kStepTimeoutMs = 10000;

  // One connection's sockets, all closed when its transcript ends.
  struct Conn {
    int fd = -1;
    int upstream = -1;
    int dataListen = -1;
    int data = -1;
    std::string pending;   // read behind the last line
    std::string lastPort;  // the argument of the last PORT command
    ~Conn() {
      for (int* f : {&data, &dataListen, &upstream, &fd})
        CloseFd(*f);
    }
  };

  template <typename T>
  T Locked(const T& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    return value;
  }

  void Note(const std::string& mismatch) {
    std::lock_guard<std::mutex> lock(mutex_);
    mismatches_.push_back(mismatch);
  }
  void Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(line);
  }

  void Run() {
    for (const Transcript& transcript : transcripts_) {
      if (!WaitReadable(listenFd_, kStepTimeoutMs)) {
        if (!stop_) Note("no connection for a transcript");
        break;
      }
      Conn c;
      c.fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      ++connections_;
      for (const Step& step : transcript) {
        if (stop_) break;
        const std::size_t before = Mismatches().size();
        Play(c, step);
        if (Mismatches().size() != before) break;
      }
    }
    finished_ = true;
    // Later connections are refused by closing them.
    while (!stop_) {
      if (!WaitReadable(listenFd_, 50)) continue;
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      ++connections_;
      CloseFd(fd);
    }
  }

  void Play(Conn& c, const Step& step) {
    switch (step.kind) {
      case Step::Reply:
        SendAll(c.fd, step.text + "\r\n");
        return;
      case Step::Raw:
        SendAll(c.fd, step.text);
        return;
      case Step::RawBytewise:
        for (char ch : step.text) {
          SendAll(c.fd, std::string(1, ch));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return;
      case Step::Expect: {
        std::string line;
        if (!ReadLine(c.fd, c.pending, line))
          return Note("expected '" + step.text + "', got nothing");
        Record(line);
        if (line.rfind("PORT ", 0) == 0) c.lastPort = line.substr(5);
        if (step.text != "*" && line != step.text)
          Note("expected '" + step.text + "', got '" + line + "'");
        return;
      }
      case Step::Close:
        CloseFd(c.fd);
        return;
      case Step::WaitClose:
        if (!Drain(c.fd, kStepTimeoutMs)) Note("client did not close the control connection");
        return;
      case Step::Hang:
        while (!stop_ && !Drain(c.fd, 50)) {
        }
        return;
      case Step::Sleep:
        std::this_thread::sleep_for(std::chrono::milliseconds(step.arg));
        return;
      case Step::Passive: {
        int port = 0;
        CloseFd(c.dataListen);
        c.dataListen = ListenLoopback(port);
        const std::string announced = step.text.empty() ? "127,0,0,1" : step.text;
        SendAll(c.fd, "227 Entering Passive Mode (" + announced + "," + std::to_string(port >> 8) +
                          "," + std::to_string(port & 0xff) + ")\r\n");
        return;
      }
      case Step::AcceptData:
        CloseFd(c.data);
        if (c.dataListen >= 0 && WaitReadable(c.dataListen, kStepTimeoutMs))
          c.data = ::accept4(c.dataListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (c.data < 0) Note("no data connection");
        return;
      case Step::ConnectData:
        return ConnectData(c, step.text);
      case Step::SendData:
        SendAll(c.data, step.text);
        return;
      case Step::SendDataSize:
        SendAll(c.data, Pattern(step.arg));
        return;
      case Step::ReadData:
        return ReadData(c);
      case Step::CloseData:
        CloseFd(c.data);
        return;
      case Step::ResetData: {
        linger l{1, 0};
        ::setsockopt(c.data, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        CloseFd(c.data);
        return;
      }
      case Step::Upstream:
        return Upstream(c);
      case Step::Forward:
        SendAll(c.upstream, step.text + "\r\n");
        return;
      case Step::Relay:
        return Relay(c);
    }
  }

  void ConnectData(Conn& c, const std::string& from) {
    unsigned h1, h2, h3, h4, p1, p2;
    if (std::sscanf(c.lastPort.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
      return Note("no PORT to connect to");
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl((h1 << 24) | (h2 << 16) | (h3 << 8) | h4);
    sa.sin_port = htons(static_cast<std::uint16_t>(p1 * 256 + p2));
    CloseFd(c.data);
    c.data = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
      if (::bind(c.data, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)
        return Note("cannot connect from " + from);
    }
    if (::connect(c.data, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
      Note("active connect failed");
  }

  void ReadData(Conn& c) {
    char buf[65536];
    for (;;) {
      if (!WaitReadable(c.data, kStepTimeoutMs)) return Note("data connection did not end");
      const ssize_t n = ::recv(c.data, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(buf, static_cast<std::size_t>(n));
    }
    CloseFd(c.data);
  }

  void Upstream(Conn& c) {
    c.upstream = ConnectLoopback(upstreamPort_);
    if (c.upstream < 0) return Note("cannot reach the real server");
    std::string pending, line;
    do {
      if (!ReadLine(c.upstream, pending, line)) return Note("no greeting upstream");
    } while (line.size() < 4 || line.compare(0, 3, "220") != 0 || line[3] != ' ');
  }

  void Relay(Conn& c) {
    if (c.upstream < 0) return Note("relay without a real server");
    // What the client sent before the relay began goes first.
    std::string fromClient = std::exchange(c.pending, {});
    const auto takeLines = [&] {
      std::size_t lf;
      while ((lf = fromClient.find('\n')) != std::string::npos) {
        std::string line = fromClient.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Record(line);
        fromClient.erase(0, lf + 1);
      }
    };
    if (!fromClient.empty()) {
      SendAll(c.upstream, fromClient);
      takeLines();
    }
    while (!stop_) {
      pollfd p[2] = {{c.fd, POLLIN, 0}, {c.upstream, POLLIN, 0}};
      if (::poll(p, 2, 50) <= 0) continue;
      char buf[8192];
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        const std::string bytes(buf, static_cast<std::size_t>(n));
        if (i == 0) {
          SendAll(c.upstream, bytes);
          fromClient += bytes;
          takeLines();
        } else {
          SendAll(c.fd, bytes);
        }
      }
    }
  }

  // Reads one line from fd into line, keeping what came behind it in pending.
  bool ReadLine(int fd, std::string& pending, std::string& line) {
    for (;;) {
      const std::size_t lf = pending.find('\n');
      if (lf != std::string::npos) {
        line = pending.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pending.erase(0, lf + 1);
        return true;
      }
      if (!WaitReadable(fd, kStepTimeoutMs)) return false;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      pending.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Reads and drops what the client sends; true once it has closed the connection, false
  // when ms pass first or the server stops.
  bool Drain(int fd, int ms) {
    char buf[512];
    while (WaitReadable(fd, ms)) {
      if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
    }
    return false;
  }

  // False when ms pass first or the server stops; a closed descriptor never becomes readable.
  bool WaitReadable(int fd, int ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) return true;
    }
    return false;
  }

  static int ListenLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 8) != 0) {
      ::close(fd);
      return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
  }

  static int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  static bool SendAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  static void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  std::vector<Transcript> transcripts_;
  int upstreamPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<std::string> mismatches_;
  std::string received_;
  std::thread thread_;
};

}  // namespace kaminex::test
