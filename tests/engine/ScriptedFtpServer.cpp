/*
 * A loopback FTP server that plays a fixed script on its own thread. The constructor opens a
 * listener on a free port and starts Run, which accepts one control connection and plays the steps
 * in order through Play, ending at the first step that records a mismatch. Commands, mismatches
 * and uploaded data are kept under a mutex so the test thread can read them while the script runs.
 * The socket descriptors are used by the server thread until Stop joins it and closes them.
 */
#include "engine/ScriptedFtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace kaminex::test {

namespace {

// Upper bound on each wait for a connection, a command line or the end of a data connection.
constexpr int kStepTimeoutMs = 10000;

int ListenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return -1;
  }
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  port = ntohs(sa.sin_port);
  return fd;
}

// Polls in 20 ms slices up to ms, so a Stop is noticed within about 20 ms; false means timeout or
// stop. poll also reports a closed peer as ready, and the recv that follows then returns 0.
bool WaitReadable(int fd, int ms, const std::atomic<bool>& stop) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

}  // namespace

// The listener exists before the thread starts, so Port() is valid once the constructor returns; a
// failed listen leaves listenFd_ at -1, and Run then notes the missing control connection at once.
ScriptedFtpServer::ScriptedFtpServer(std::vector<Step> script) : script_(std::move(script)) {
  listenFd_ = ListenLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
  Stop();
}

// stop_ ends the thread's polls and Hang; the descriptors are closed only after the join, so the
// thread never uses a closed one, and a second call returns at once because the thread is no
// longer joinable.
void ScriptedFtpServer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  CloseFd(dataFd_);
  CloseFd(dataListenFd_);
  CloseFd(controlFd_);
  CloseFd(listenFd_);
}

// Byte i is 'a' + (7i + i/251) mod 26: i = 0 gives 'a', i = 1 gives 'h', i = 4 gives 28 mod 26 =
// 2, that is 'c'. Being static, it lets tests compute the expected content.
std::string ScriptedFtpServer::Pattern(long long size) {
  std::string s(static_cast<std::size_t>(size), '\0');
  for (long long i = 0; i < size; ++i)
    s[static_cast<std::size_t>(i)] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// Polls every 5 ms; a script ending in Hang finishes only after Stop.
bool ScriptedFtpServer::WaitFinished(int ms) {
  for (int waited = 0; !finished_ && waited < ms; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return finished_;
}

// Returns a copy taken under the lock, so the test thread can read while the server thread
// appends.
std::vector<std::string> ScriptedFtpServer::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> ScriptedFtpServer::Mismatches() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mismatches_;
}

std::string ScriptedFtpServer::ReceivedData() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

void ScriptedFtpServer::Note(const std::string& mismatch) {
  std::lock_guard<std::mutex> lock(mutex_);
  mismatches_.push_back(mismatch);
}

void ScriptedFtpServer::CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int ScriptedFtpServer::AcceptWithin(int listenFd, int ms) {
  if (listenFd < 0 || !WaitReadable(listenFd, ms, stop_)) return -1;
  return ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
}

// The mismatch count is taken before each step and the script ends at the first step that adds
// one, so one wrong command is not followed by a cascade of later mismatches; finished_ is set on
// every path.
void ScriptedFtpServer::Run() {
  controlFd_ = AcceptWithin(listenFd_, kStepTimeoutMs);
  if (controlFd_ < 0) {
    Note("no control connection");
  } else {
    for (const Step& step : script_) {
      if (stop_) break;
      std::size_t before = Mismatches().size();
      Play(step);
      if (Mismatches().size() != before) break;
    }
  }
  finished_ = true;
}

// Loops over partial sends; MSG_NOSIGNAL turns a write to a closed peer into an error return
// instead of SIGPIPE. Play ignores the result.
bool ScriptedFtpServer::SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Bytes past the first LF stay in pending_ for the next Expect, so "USER a\r\nPASS b\r\n" received
// at once yields "USER a" now and "PASS b" later without another recv; one trailing CR is
// stripped.
bool ScriptedFtpServer::ReadLine(std::string& line) {
  for (;;) {
    std::size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      line = pending_.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, lf + 1);
      return true;
    }
    if (!WaitReadable(controlFd_, kStepTimeoutMs, stop_)) return false;
    char buf[4096];
    ssize_t n = ::recv(controlFd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

void ScriptedFtpServer::Play(const Step& step) {
  switch (step.kind) {
    case Step::Reply: {
      std::string text = step.text + "\r\n";
      SendAll(controlFd_, text.data(), text.size());
      return;
    }
    case Step::Raw:
      SendAll(controlFd_, step.text.data(), step.text.size());
      return;
    case Step::RawBytewise:
      for (char c : step.text) {
        SendAll(controlFd_, &c, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      return;
    // Every line read is recorded, matching or not; a PORT argument is kept for ConnectData, and
    // "*" accepts any command.
    case Step::Expect: {
      std::string line;
      if (!ReadLine(line)) return Note("expected '" + step.text + "', got nothing");
      {
        std::lock_guard<std::mutex> lock(mutex_);
        commands_.push_back(line);
      }
      if (line.rfind("PORT ", 0) == 0) lastPort_ = line.substr(5);
      if (step.text != "*" && line != step.text)
        Note("expected '" + step.text + "', got '" + line + "'");
      return;
    }
    // The port goes out as high and low byte: 40000 is announced as 156,64. Another announced
    // address changes only the text; the listener stays on 127.0.0.1.
    case Step::Passive: {
      int port = 0;
      CloseFd(dataListenFd_);
      dataListenFd_ = ListenLoopback(port);
      const std::string announced = step.text.empty() ? "127,0,0,1" : step.text;
      std::string text = "227 Entering Passive Mode (" + announced + "," +
                         std::to_string(port >> 8) + "," + std::to_string(port & 0xff) + ")\r\n";
      SendAll(controlFd_, text.data(), text.size());
      return;
    }
    case Step::AcceptData:
      CloseFd(dataFd_);
      dataFd_ = AcceptWithin(dataListenFd_, kStepTimeoutMs);
      if (dataFd_ < 0) Note("no data connection");
      return;
    case Step::ConnectData: {
      unsigned h1, h2, h3, h4, p1, p2;
      if (std::sscanf(lastPort_.c_str(), "%u,%u,%u,%u,%u,%u", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
        return Note("no PORT to connect to");
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl((h1 << 24) | (h2 << 16) | (h3 << 8) | h4);
      sa.sin_port = htons(static_cast<std::uint16_t>(p1 * 256 + p2));
      CloseFd(dataFd_);
      dataFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (!step.text.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, step.text.c_str(), &from.sin_addr);
        if (::bind(dataFd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
          return Note("cannot connect from " + step.text);
      }
      if (::connect(dataFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        Note("active connect failed");
      return;
    }
    case Step::SendData:
      SendAll(dataFd_, step.text.data(), step.text.size());
      return;
    case Step::SendDataSize: {
      std::string data = Pattern(step.arg);
      SendAll(dataFd_, data.data(), data.size());
      return;
    }
    // Reads until the client closes (recv returns 0) or an error; ten seconds without data count
    // as a mismatch.
    case Step::ReadData: {
      char buf[65536];
      for (;;) {
        if (!WaitReadable(dataFd_, kStepTimeoutMs, stop_))
          return Note("data connection did not end");
        ssize_t n = ::recv(dataFd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buf, static_cast<std::size_t>(n));
      }
      CloseFd(dataFd_);
      return;
    }
    case Step::CloseData:
      CloseFd(dataFd_);
      return;
    // A zero linger time makes close send a reset rather than a normal FIN.
    case Step::ResetData: {
      linger l{1, 0};
      setsockopt(dataFd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      CloseFd(dataFd_);
      return;
    }
    case Step::Close:
      CloseFd(controlFd_);
      return;
    case Step::Sleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.arg));
      return;
    // Discards whatever the client sends and returns at end of stream; a timeout or a Stop records
    // the mismatch.
    case Step::WaitClose: {
      char buf[512];
      while (WaitReadable(controlFd_, kStepTimeoutMs, stop_)) {
        if (::recv(controlFd_, buf, sizeof buf, 0) <= 0) return;
      }
      return Note("client did not close the control connection");
    }
    case Step::Hang:
      while (!stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
  }
}

}  // namespace kaminex::test
