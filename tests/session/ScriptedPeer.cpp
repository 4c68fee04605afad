/*
 * Serves scripted FTP conversations on loopback from a thread of their own. The constructor binds
 * a listener on a port the kernel picks and starts Run, which accepts one connection per script in
 * order and plays its steps, ending a script at its first mismatch. After the last script it sets
 * finished_, then accepts and closes every further connection until Stop. Blocking waits poll in
 * short slices and check stop_ between them. commands_ and mismatches_ are filled on that thread
 * and read by the test under mutex_. Upstream, Forward and Relay steps work with a real server on
 * upstreamPort_.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kaminex::test {
namespace {

// The limit for each wait on a line, a connection or a data connection; going past it records a
// mismatch that ends the script.
constexpr int kStepTimeoutMs = 10000;

// Binding port 0 lets the kernel choose a free port, which is returned through port; on failure
// the result is -1 and port is left unchanged.
int ListenLoopback(int& port) {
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

int ConnectLoopback(int port) {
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

// Polls in 20 ms slices until fd is readable, the deadline passes or stop is set. A hangup also
// counts as readable, so the recv that follows is what reports the closure.
bool WaitReadable(int fd, int ms, const std::atomic<bool>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!stop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) return true;
  }
  return false;
}

// send may write only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Resetting through the reference to -1 makes a repeated close a no-op.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads one line from fd into line, keeping what came behind it in pending.
bool ReadLineFrom(int fd, std::string& pending, std::string& line, const std::atomic<bool>& stop) {
  // For example, pending "USER u\r\nPA" yields the line "USER u" and keeps "PA". The result is
  // false on timeout, on stop, or when recv returns zero or fails.
  for (;;) {
    const std::size_t lf = pending.find('\n');
    if (lf != std::string::npos) {
      line = pending.substr(0, lf);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending.erase(0, lf + 1);
      return true;
    }
    if (!WaitReadable(fd, kStepTimeoutMs, stop)) return false;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::vector<std::vector<PeerStep>> scripts, int upstreamPort)
    : scripts_(std::move(scripts)), upstreamPort_(upstreamPort) {
  // The listener exists before the thread starts, so Port() is valid as soon as construction
  // returns.
  listenFd_ = ListenLoopback(port_);
  thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
  Stop();
}

// The joinable check makes a second Stop, or the destructor after Stop, do nothing. The listener
// is closed only after the join because Run still uses it.
void ScriptedPeer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  CloseFd(listenFd_);
}

// Returns finished_ as it stands when ms runs out, checking it every 5 ms.
bool ScriptedPeer::WaitFinished(int ms) {
  for (int waited = 0; !finished_ && waited < ms; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return finished_;
}

std::vector<std::string> ScriptedPeer::Commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> ScriptedPeer::Mismatches() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mismatches_;
}

void ScriptedPeer::Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(line);
}

void ScriptedPeer::Note(const std::string& mismatch) {
  std::lock_guard<std::mutex> lock(mutex_);
  mismatches_.push_back(mismatch);
}

void ScriptedPeer::Run() {
  // A script whose connection never arrives ends every remaining script; the note is dropped when
  // the wait ended because of a stop.
  for (const auto& script : scripts_) {
    if (!WaitReadable(listenFd_, kStepTimeoutMs, stop_)) {
      if (!stop_) Note("no connection for a script");
      break;
    }
    Conn c;
    c.fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    ++connections_;
    for (const PeerStep& step : script) {
      if (stop_ || c.fd < 0) break;
      // Any step that records a mismatch ends its script, so later steps never run against a
      // conversation that has fallen out of step.
      const std::size_t before = Mismatches().size();
      Play(c, step);
      if (Mismatches().size() != before) break;
    }
    CloseFd(c.data);
    CloseFd(c.dataListen);
    CloseFd(c.upstream);
    CloseFd(c.fd);
  }
  // This is set even when scripts broke off early, so a true WaitFinished does not mean success;
  // the test still has to check Mismatches.
  finished_ = true;
  // Later connections are refused by closing them.
  while (!stop_) {
    if (!WaitReadable(listenFd_, 50, stop_)) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    ++connections_;
    CloseFd(fd);
  }
}

bool ScriptedPeer::ReadLine(Conn& c, std::string& line) {
  if (!ReadLineFrom(c.fd, c.pending, line, stop_)) return false;
  Record(line);
  return true;
}

void ScriptedPeer::Play(Conn& c, const PeerStep& step) {
  switch (step.kind) {
    case PeerStep::Reply:
      SendAll(c.fd, step.text + "\r\n");
      return;
    case PeerStep::Expect: {
      std::string line;
      // The line is recorded by ReadLine before it is compared, so Commands also holds lines that
      // did not match.
      if (!ReadLine(c, line)) return Note("expected '" + step.text + "', got nothing");
      if (step.text != "*" && line != step.text)
        Note("expected '" + step.text + "', got '" + line + "'");
      return;
    }
    // Close leaves c.fd at -1, which makes Run skip the rest of this script.
    case PeerStep::Close:
      CloseFd(c.fd);
      return;
    case PeerStep::Hang:
      // Until the client gives up on the connection.
      while (!stop_) {
        if (!WaitReadable(c.fd, 50, stop_)) continue;
        char buf[512];
        if (::recv(c.fd, buf, sizeof buf, 0) <= 0) return;
      }
      return;
    case PeerStep::Upstream: {
      // Reads greeting lines until the final reply: "220-..." continuation lines are skipped, and
      // "220 ready" ends the loop.
      c.upstream = ConnectLoopback(upstreamPort_);
      if (c.upstream < 0) return Note("cannot reach the real server");
      std::string pending, line;
      do {
        if (!ReadLineFrom(c.upstream, pending, line, stop_)) return Note("no greeting upstream");
      } while (line.size() < 4 || line.compare(0, 3, "220") != 0 || line[3] != ' ');
      return;
    }
    case PeerStep::Forward:
      SendAll(c.upstream, step.text + "\r\n");
      return;
    case PeerStep::Relay:
      return Relay(c);
    case PeerStep::Passive: {
      int port = 0;
      CloseFd(c.dataListen);
      c.dataListen = ListenLoopback(port);
      // The port is split into its high and low byte, so 40000 is sent as 156,64 (156*256+64).
      SendAll(c.fd, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port >> 8) + "," +
                        std::to_string(port & 0xff) + ")\r\n");
      return;
    }
    case PeerStep::AcceptData:
      CloseFd(c.data);
      if (WaitReadable(c.dataListen, kStepTimeoutMs, stop_))
        c.data = ::accept4(c.dataListen, nullptr, nullptr, SOCK_CLOEXEC);
      // A data connection that never came becomes a mismatch and ends the script.
      if (c.data < 0) Note("no data connection");
      return;
    case PeerStep::SendData:
      // The text goes out raw, without the CR LF that Reply adds.
      SendAll(c.data, step.text);
      return;
    case PeerStep::CloseData:
      CloseFd(c.data);
      return;
    case PeerStep::Sleep:
      std::this_thread::sleep_for(std::chrono::milliseconds(step.arg));
      return;
  }
}

// Client bytes that arrived after the last Expect are still in pending and are forwarded first.
// Lines are recorded once complete, and a partial line waits in fromClient for the rest. The relay
// ends on stop or when either side closes or fails.
void ScriptedPeer::Relay(Conn& c) {
  if (c.upstream < 0) return Note("relay without a real server");
  // What the client sent before the relay began goes first.
  std::string fromClient = c.pending;
  c.pending.clear();
  auto takeLines = [&] {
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
      // POLLHUP and POLLERR are read too, so recv returning zero or less ends the relay.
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

}  // namespace kaminex::test
